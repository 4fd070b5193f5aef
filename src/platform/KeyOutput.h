#pragma once

#include <QChar>

namespace sayo {

/// One injected key event, in virtual-key codes.
struct KeyEvent {
    int vk = 0;
    bool down = true;
    bool extended = false;
    int scan = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

/// Simulated keys sent to the foreground window, and the keyboard layout
/// that turns characters into keys.
///
/// Threading: GUI thread only. Errors: methods return false / 0 on failure
/// and never throw. Key codes are the program's virtual-key numbers
/// (VirtualKeys.h); the backend translates them to its own.
class KeyOutput {
public:
    virtual ~KeyOutput() = default;

    /// Key-scan of a character in the current layout: low byte the virtual
    /// key, high byte the ScanShift/ScanControl/ScanAlt bits; 0 when no key
    /// produces the character.
    virtual int keyScan(QChar c) = 0;
    /// The character a key produces without modifiers (0 for keys such as
    /// arrows and function keys, which marks them as extended keys).
    virtual QChar keyChar(int vk) = 0;
    virtual int scanCode(int vk) = 0;
    /// Waits (a bounded time: 2 s) until the user has let go of Shift, Ctrl,
    /// Alt and Super (not counting keys Sayo holds itself), and opens a batch
    /// of keys. False when one is still held at the end: keys sent then would
    /// reach the window as shortcuts (Backspace as Ctrl+Backspace), so the
    /// caller sends none, and the backend refuses the batch's key-downs too.
    /// Refused rather than sent between a faked release and press of the
    /// user's modifier: that would leave the desktop's key state disagreeing
    /// with the key the user still holds, and break the user's own shortcut.
    virtual bool waitForModifiersReleased() = 0;
    /// Injects one event into the foreground window; does not wait, except
    /// that the first key-down of a batch runs waitForModifiersReleased()
    /// when the caller did not. False, with nothing sent, when the desktop
    /// refused the event, or for a key-down in a batch refused for a held
    /// modifier (the release of a key Sayo holds still goes out).
    virtual bool injectKey(const KeyEvent& e) = 0;
    /// Returns once the foreground application has processed every key
    /// injected so far (or after a bounded time-out for hung windows); ends
    /// the batch.
    /// False when the window was still busy at the time-out; true when it
    /// answered or cannot be asked.
    virtual bool waitForInputProcessed() = 0;
    /// Whether a lock key (Caps, Num, Scroll) is toggled on or held.
    virtual bool isKeyToggled(int vk) = 0;
};

} // namespace sayo
