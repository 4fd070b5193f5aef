#pragma once

#include "platform/Clipboard.h"
#include "platform/Drives.h"
#include "platform/HotKeys.h"
#include "platform/InputHooks.h"
#include "platform/KeyOutput.h"
#include "platform/KeyboardLock.h"
#include "platform/sim/SimState.h"

namespace sayo {

/// Keys into the simulated desktop: they reach the foreground window's
/// editor as they would reach a standard edit control, in a US layout. Keys
/// that Sayo injects always arrive, even while the keyboard lock blocks: the
/// real backend releases its grab around Sayo's own keys.
///
/// As the X11 backend does, the first key-down of a batch (until
/// waitForInputProcessed) first waits up to 2 s for the user to let go of the
/// modifiers; the user's held modifiers (SimDesktop::holdModifier) combine
/// with Sayo's keys, and a focus change the test queued for a wait
/// (SimDesktop::stealFocusAtWait) happens inside it.
class SimKeyOutput : public KeyOutput {
public:
    explicit SimKeyOutput(SimState& state)
        : m_s(state)
    {
    }
    int keyScan(QChar c) override;
    QChar keyChar(int vk) override;
    int scanCode(int vk) override;
    bool waitForModifiersReleased() override;
    bool injectKey(const KeyEvent& e) override;
    /// False while the program in front is busy (SimDesktop::setBusyWaits).
    bool waitForInputProcessed() override;
    bool isKeyToggled(int vk) override;

private:
    void deliverKeyDown(int vk);

    SimState& m_s;
};

/// The simulated clipboard; it reads empty while the program in front is busy. Its text is the format
/// "text/plain;charset=utf-8"; other formats are kept byte for byte. A paste is fetched while its Control+V is
/// handled (or, with a paste delay, once waitForClipboardFetch has waited that long), unless pastes are refused.
class SimClipboard : public Clipboard {
public:
    explicit SimClipboard(SimState& state)
        : m_s(state)
    {
    }
    bool clipboardHasText() override { return m_s.busyWaits == 0 && m_s.clipboard.hasText; }
    QString clipboardText() override;
    bool setClipboardText(const QString& text) override;
    bool clearClipboard() override;
    ClipboardContent saveClipboard() override;
    bool restoreClipboard(const ClipboardContent& content) override;
    bool waitForClipboardFetch(WindowId target, int timeoutMs) override;
    /// With a clipboard manager, it takes what Sayo holds (traced as on X11).
    bool handOverAtExit() override;

private:
    /// Sayo takes the clipboard with content; a clipboard manager reads it at once.
    void take(SimClipboardContent content);

    SimState& m_s;
};

/// Hot keys of the simulated desktop; SimDesktop::pressHotKey delivers them.
class SimHotKeys : public HotKeys {
public:
    explicit SimHotKeys(SimState& state)
        : m_s(state)
    {
    }
    bool registerHotKey(int id, int modifiers, int vk) override;
    bool unregisterHotKey(int id) override;
    void setHotKeyHandler(std::function<void(int id)> handler) override { m_s.hotKeyHandler = std::move(handler); }

private:
    SimState& m_s;
};

/// The simulated keyboard lock: while it blocks, SimDesktop drops the user's typing.
class SimKeyboardLock : public KeyboardLock {
public:
    explicit SimKeyboardLock(SimState& state)
        : m_s(state)
    {
    }
    int hookKeyboard() override;
    bool setKeyboardPassthru(int handle, bool pass) override;
    bool unhookKeyboard(int handle) override;

private:
    SimState& m_s;
};

/// The simulated hooks; SimDesktop's user actions call them synchronously.
class SimInputHooks : public InputHooks {
public:
    explicit SimInputHooks(SimState& state)
        : m_s(state)
    {
    }
    void setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler) override
    {
        m_s.mouseHook = std::move(handler);
    }
    void setKeyMonitor(std::function<void(const QString&)> handler) override { m_s.keyMonitor = std::move(handler); }

private:
    SimState& m_s;
};

/// The drive letters the test added (SimDesktop::addDrive).
class SimDrives : public Drives {
public:
    explicit SimDrives(SimState& state)
        : m_s(state)
    {
    }
    DriveType driveType(QChar letter) override;
    /// "/" for C, "/media/X" for any other drive added, "" for the rest.
    QString driveRoot(QChar letter) override;

private:
    SimState& m_s;
};

} // namespace sayo
