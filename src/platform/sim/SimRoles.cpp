/*
 * Implements the simulated roles over one shared SimState: keys, clipboard, hot keys, keyboard
 * lock and drives, each reading and writing the state and tracing Sayo's changes. An injected key
 * down opens a batch whose first down runs the modifier wait and any scheduled focus steal;
 * waitForInputProcessed closes it. Key downs reach the foreground editor with Sayo's and the
 * user's modifiers combined, and Ctrl+V records a clipboard fetch or a delayed paste that
 * waitForClipboardFetch later completes. Every clipboard write goes through take, which records
 * Sayo's content so that handOverAtExit can tell whether the clipboard is still Sayo's.
 */
#include "SimRoles.h"

#include "platform/VirtualKeys.h"
#include "platform/sim/UsKeyboardLayout.h"

#include <algorithm>

namespace sayo {
namespace {

// Keys in this set change state only and never reach the editor.
bool isModifierOrLock(int vk)
{
    return vk == vk::Shift || vk == vk::Control || vk == vk::Menu || vk == vk::LWin || vk == vk::Capital
        || vk == vk::NumLock || vk == vk::Scroll;
}

bool isToggleKey(int vk)
{
    return vk == vk::Capital || vk == vk::NumLock || vk == vk::Scroll;
}

constexpr int VkF4 = vk::F1 + 3;
// The target under which saveClipboard stores the text and restoreClipboard recognizes it.
constexpr const char* SimTextFormat = "text/plain;charset=utf-8";
// As long as the X11 backend waits for the user to let go of the modifiers.
constexpr int ModifierWaitMs = 2000;

} // namespace

// ---- Keys ----

int SimKeyOutput::keyScan(QChar c)
{
    return uslayout::keyScan(c);
}

QChar SimKeyOutput::keyChar(int vk)
{
    return uslayout::keyChar(vk);
}

int SimKeyOutput::scanCode(int vk)
{
    return uslayout::scanCode(vk);
}

bool SimKeyOutput::injectKey(const KeyEvent& e)
{
    // Only the first down of a batch waits; waitForInputProcessed reopens the batch for the next
    // one.
    if (e.down && !m_s.batchOpen)
        waitForModifiersReleased();
    // As the X11 backend: a batch refused for a held modifier sends only releases of keys Sayo holds.
    if (m_s.batchRefused && (e.down || m_s.keysDown.count(e.vk) == 0))
        return false;
    m_s.injected.push_back(e);
    m_s.trace(QStringLiteral("key %1 %2").arg(e.down ? QLatin1String("down") : QLatin1String("up")).arg(e.vk));
    if (!e.down) {
        m_s.keysDown.erase(e.vk);
        return true;
    }
    m_s.keysDown.insert(e.vk);
    // Toggle keys flip on each down: erase returns 1 when the key was on, which turns it off, and
    // otherwise it is inserted. Two Caps Lock downs give on, then off.
    if (isToggleKey(e.vk) && !m_s.toggledOn.erase(e.vk))
        m_s.toggledOn.insert(e.vk);
    deliverKeyDown(e.vk);
    return true;
}

bool SimKeyOutput::waitForModifiersReleased()
{
    m_s.batchOpen = true;
    // The steal counts batches: with stealAtWait 2 it happens in the second batch's wait, before
    // that batch's keys.
    if (m_s.stealAtWait > 0 && --m_s.stealAtWait == 0) {
        m_s.trace(QStringLiteral("user focuses %1").arg(m_s.stealTo));
        m_s.activate(m_s.stealTo);
    }
    bool held = false;
    // Each wait uses up to ModifierWaitMs of every held modifier. A hold of 3000 leaves 1000 after
    // the first wait, which refuses the batch; the next wait releases the modifier.
    for (auto it = m_s.userModifiers.begin(); it != m_s.userModifiers.end();) {
        if (it->second <= ModifierWaitMs) {
            m_s.trace(QStringLiteral("user releases %1").arg(it->first));
            it = m_s.userModifiers.erase(it);
            continue;
        }
        it->second -= ModifierWaitMs;
        held = true;
        ++it;
    }
    m_s.batchRefused = held;
    return !held;
}

bool SimKeyOutput::waitForInputProcessed()
{
    m_s.batchOpen = false;
    // A pending paste keeps the editor reported busy until waitForClipboardFetch completes it.
    if (m_s.pendingPaste)
        return false; // a slow editor still working on its paste
    if (m_s.busyWaits == 0)
        return true;
    --m_s.busyWaits;
    return false;
}

bool SimKeyOutput::isKeyToggled(int vk)
{
    // A key held down counts as toggled as well.
    return m_s.toggledOn.count(vk) != 0 || m_s.keysDown.count(vk) != 0;
}

void SimKeyOutput::deliverKeyDown(int vk)
{
    if (isModifierOrLock(vk))
        return;
    // The user's own modifiers count as much as Sayo's.
    const auto down = [this](int key) { return m_s.keysDown.count(key) != 0 || m_s.userModifiers.count(key) != 0; };
    const SimEditor::Modifiers mods{down(vk::Shift), down(vk::Control), down(vk::Menu)};
    // Alt+F4 closes the foreground window before any editor sees the key.
    if (mods.alt && vk == VkF4) {
        m_s.removeWindow(m_s.foreground);
        return;
    }
    if (mods.ctrl && vk == 'V' && !mods.alt) {
        if (m_s.pasteRefused)
            return;
        if (m_s.pasteDelayMs > 0) {
            m_s.pendingPaste = SimState::PendingPaste{m_s.foreground, m_s.pasteDelayMs};
            return;
        }
        // The fetch is recorded and the key still goes on to the editor, which pastes it.
        m_s.clipboardFetches.push_back(m_s.foreground);
    }
    if (SimEditor* e = m_s.editor(m_s.foreground)) {
        const bool isLetter = vk >= 'A' && vk <= 'Z';
        // Caps Lock flips the shift level for letters only, so Shift with Caps Lock types a
        // lowercase letter.
        const bool capsLock = m_s.toggledOn.count(vk::Capital) != 0;
        e->keyDown(vk, mods, mods.shift != (isLetter && capsLock), m_s.clipboard);
    }
}

// ---- Clipboard ----

QString SimClipboard::clipboardText()
{
    // Late reads are used up before the busy check, one read each.
    if (m_s.lateReads > 0) {
        --m_s.lateReads;
        return QString();
    }
    return m_s.busyWaits == 0 ? m_s.clipboard.text : QString();
}

bool SimClipboard::setClipboardText(const QString& text)
{
    m_s.trace(QStringLiteral("clipboard %1").arg(Trace::quote(text)));
    // Sayo's own copy carries the hint format described for SimClipboardContent alongside the
    // text.
    take({true, text, {{"x-kde-passwordManagerHint", "x-kde-passwordManagerHint", 8, "secret"}}});
    return true;
}

bool SimClipboard::clearClipboard()
{
    m_s.trace(QStringLiteral("clipboard \"\""));
    take({});
    return true;
}

ClipboardContent SimClipboard::saveClipboard()
{
    ClipboardContent content;
    // Its text is read as clipboardText() reads it: nothing while the editor is busy, nothing yet for a late cut.
    if (clipboardHasText())
        content.formats.push_back({SimTextFormat, SimTextFormat, 8, clipboardText().toUtf8()});
    // Other formats follow the text so that restoreClipboard, splitting by target, puts each back
    // where it was.
    content.formats.insert(content.formats.end(), m_s.clipboard.other.begin(), m_s.clipboard.other.end());
    return content;
}

bool SimClipboard::restoreClipboard(const ClipboardContent& content)
{
    m_s.trace(QStringLiteral("clipboard %1").arg(Trace::quote(content.text())));
    SimClipboardContent restored;
    for (const ClipboardFormat& f : content.formats) {
        if (f.target == SimTextFormat) {
            restored.hasText = true;
            restored.text = QString::fromUtf8(f.data);
        } else {
            restored.other.push_back(f);
        }
    }
    take(restored);
    return true;
}

void SimClipboard::take(SimClipboardContent content)
{
    m_s.clipboard = std::move(content);
    // Saved so handOverAtExit can compare later content with what Sayo wrote.
    m_s.sayoClipboard = m_s.clipboard;
    // Clearing the fetches means waitForClipboardFetch only sees fetches of this content.
    m_s.clipboardFetches.clear();
    if (m_s.clipboardManager && (m_s.clipboard.hasText || !m_s.clipboard.other.empty()))
        m_s.clipboardFetches.push_back(SimClipboardManagerWindow);
}

bool SimClipboard::waitForClipboardFetch(WindowId target, int timeoutMs)
{
    if (m_s.pendingPaste) {
        // Each wait counts its timeout toward the paste delay; once it is used up the editor
        // pastes and the fetch is recorded.
        m_s.pendingPaste->leftMs -= timeoutMs;
        if (m_s.pendingPaste->leftMs <= 0) {
            const WindowId window = m_s.pendingPaste->window;
            m_s.pendingPaste.reset();
            if (SimEditor* e = m_s.editor(window))
                e->pressKey('V', {false, true, false}, m_s.clipboard);
            m_s.clipboardFetches.push_back(window);
        }
    }
    // Target 0 matches a fetch by any window.
    return std::any_of(m_s.clipboardFetches.begin(), m_s.clipboardFetches.end(),
        [&](WindowId w) { return target == 0 || w == target; });
}

bool SimClipboard::handOverAtExit()
{
    // The clipboard is Sayo's when it still equals what take last stored and is not empty. The
    // result is true when it is not Sayo's or the manager took it, and false when it is Sayo's and
    // no manager is present.
    const bool ours = m_s.sayoClipboard && *m_s.sayoClipboard == m_s.clipboard
        && (m_s.clipboard.hasText || !m_s.clipboard.other.empty());
    if (!ours || !m_s.clipboardManager)
        return !ours;
    m_s.managerClipboard = m_s.clipboard;
    m_s.trace(QStringLiteral("clipboard hand-over taken"));
    return true;
}

// ---- Hot keys ----

bool SimHotKeys::registerHotKey(int id, int modifiers, int vk)
{
    const SimState::HotKey key{modifiers, vk};
    // A key held by another program, or by a different id of Sayo's, is taken; registering the
    // same id again with its own key succeeds.
    bool taken = m_s.takenHotKeys.count(key) != 0;
    for (const auto& [otherId, otherKey] : m_s.hotKeys)
        taken = taken || (otherId != id && otherKey == key);
    const QString line = QStringLiteral("hotkey register %1 %2 %3").arg(id).arg(modifiers).arg(vk);
    if (taken) {
        m_s.trace(line + QLatin1String(" -> failed"));
        return false;
    }
    m_s.hotKeys[id] = key;
    m_s.trace(line);
    return true;
}

bool SimHotKeys::unregisterHotKey(int id)
{
    if (m_s.hotKeys.erase(id) == 0)
        return false;
    m_s.trace(QStringLiteral("hotkey unregister %1").arg(id));
    return true;
}

// ---- Keyboard lock ----

int SimKeyboardLock::hookKeyboard()
{
    // Each hook gets a new handle and starts passing keys through.
    m_s.hookHandle = ++m_s.lastHookHandle;
    m_s.passing = true;
    return m_s.hookHandle;
}

bool SimKeyboardLock::setKeyboardPassthru(int handle, bool pass)
{
    // A zero or stale handle is rejected and leaves the state as it was.
    if (handle == 0 || handle != m_s.hookHandle)
        return false;
    m_s.passing = pass;
    return true;
}

bool SimKeyboardLock::unhookKeyboard(int handle)
{
    if (handle == 0 || handle != m_s.hookHandle)
        return false;
    m_s.hookHandle = 0;
    m_s.passing = true;
    return true;
}

// ---- Drives ----

DriveType SimDrives::driveType(QChar letter)
{
    const auto it = m_s.drives.find(letter.toUpper());
    return it == m_s.drives.end() ? DriveType::NoRootDir : it->second;
}

QString SimDrives::driveRoot(QChar letter)
{
    const QChar upper = letter.toUpper();
    if (driveType(upper) == DriveType::NoRootDir)
        return {};
    // C maps to "/", any other drive that exists to "/media/" plus its letter.
    return upper == u'C' ? QStringLiteral("/") : QStringLiteral("/media/") + upper;
}

} // namespace sayo
