/*
 * Implements the guard's operation scope and the guarded key sender. Each Operation counts nesting
 * depth on the guard: only the outermost one clears an earlier abort and installs the in-front
 * check, and the check is dropped when that outermost scope ends. SendKeySequence parses the whole
 * sequence first. It then checks the guard's abort state, waits for the modifiers to be released
 * and checks the window, and only after all of that injects the keys.
 */
#include "SendKeys.h"

#include "KeySequence.h"

namespace sayo {

KeyGuard::Operation::Operation(KeyGuard& guard, std::function<bool()> inFront)
    : m_guard(guard)
{
    // Inner operations keep the outer check and any abort it has already recorded.
    if (m_guard.m_depth++ == 0) {
        m_guard.m_abort = Abort::None;
        m_guard.m_inFront = std::move(inFront);
    }
}

KeyGuard::Operation::~Operation()
{
    // The abort is not cleared here, so the caller can still read aborted() after the scope ends.
    if (--m_guard.m_depth == 0)
        m_guard.m_inFront = {};
}

QString KeyGuard::reason(Abort abort)
{
    switch (abort) {
    case Abort::ModifierHeld: return QStringLiteral("modifier held");
    case Abort::ForegroundChanged: return QStringLiteral("foreground changed");
    case Abort::None: break;
    }
    return {};
}

bool SendKeySequence(KeyOutput& out, Trace& trace, const QString& keys, KeyGuard* guard)
{
    trace(QStringLiteral("sendkeys ") + Trace::quote(keys));
    const KeyParseResult parsed = parseKeySequence(
        keys, [&out](QChar c) { return out.keyScan(c); }, [&out](int vk) { return out.keyChar(vk); });
    // A malformed sequence returns before any wait, and leaves the guard unchanged.
    if (!parsed.ok)
        return false;
    // An earlier abort skips both the modifier wait and the window check.
    KeyGuard::Abort abort = guard ? guard->m_abort : KeyGuard::Abort::None;
    // The window check comes after the wait, which may take seconds, and right before the first key.
    if (abort == KeyGuard::Abort::None && !out.waitForModifiersReleased())
        abort = KeyGuard::Abort::ModifierHeld;
    else if (abort == KeyGuard::Abort::None && guard && guard->m_inFront && !guard->m_inFront())
        abort = KeyGuard::Abort::ForegroundChanged;
    if (abort != KeyGuard::Abort::None) {
        if (guard)
            guard->m_abort = abort;
        trace(QStringLiteral("keys aborted %1: %2").arg(Trace::quote(keys), KeyGuard::reason(abort)));
        return false;
    }
    bool allInjected = true;
    for (const KeyEvent& e : parsed.events) {
        // Carry on after a refused event: stopping half-way could leave a modifier held.
        if (!out.injectKey(e))
            allInjected = false;
    }
    // The wait's result is ignored; the return value reflects only whether every event was
    // injected.
    out.waitForInputProcessed();
    return allInjected;
}

} // namespace sayo
