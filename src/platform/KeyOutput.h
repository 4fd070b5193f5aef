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
    /// Injects one event into the foreground window; does not wait.
    virtual bool injectKey(const KeyEvent& e) = 0;
    /// Returns once the foreground application has processed every key
    /// injected so far (or after a bounded time-out for hung windows).
    /// False when the window was still busy at the time-out; true when it
    /// answered or cannot be asked.
    virtual bool waitForInputProcessed() = 0;
    /// Whether a lock key (Caps, Num, Scroll) is toggled on or held.
    virtual bool isKeyToggled(int vk) = 0;
};

} // namespace sayo
