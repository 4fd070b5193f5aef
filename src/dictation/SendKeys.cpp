#include "SendKeys.h"

#include "KeySequence.h"

namespace sayo {

bool SendKeySequence(KeyOutput& out, Trace& trace, const QString& keys)
{
    trace(QStringLiteral("sendkeys ") + Trace::quote(keys));
    const KeyParseResult parsed = parseKeySequence(
        keys, [&out](QChar c) { return out.keyScan(c); }, [&out](int vk) { return out.keyChar(vk); });
    if (!parsed.ok)
        return false;
    bool allInjected = true;
    for (const KeyEvent& e : parsed.events) {
        // Carry on after a refused event: stopping half-way could leave a modifier held.
        if (!out.injectKey(e))
            allInjected = false;
    }
    out.waitForInputProcessed();
    return allInjected;
}

} // namespace sayo
