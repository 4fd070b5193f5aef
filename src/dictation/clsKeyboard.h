#pragma once

#include "platform/Clock.h"
#include "platform/KeyOutput.h"

#include <QString>

namespace sayo {

/// Single key-down and key-up events, for the few places where a key must stay held across other keys.
/// No state of its own: a key left held by one call is released by a later call with bRelease.
/// Events go to the foreground window without waiting for it to process them; the first key-down of a batch waits
/// for the user to let go of the modifiers, and while one is still held the backend refuses the key-downs (releases
/// of keys held here still go out: KeyOutput::injectKey). GUI thread only; platform failures are skipped and the
/// next step runs; nothing throws.
class clsKeyboard {
public:
    clsKeyboard(KeyOutput& keys, Clock& clock);

    /// Presses the key of sKey's first character with the Shift/Ctrl/Alt it needs (pressed and released in that
    /// order). bHold leaves key and modifiers down; bRelease (without bHold) sends only the releases. A character
    /// with no key, or an empty sKey, sends nothing.
    void PressKey(const QString& sKey, bool bHold, bool bRelease);
    /// PressKey for each character, then a 20 ms pause, then one turn of the message loop when bDoEvents.
    void PressString(const QString& sString, bool bDoEvents);
    /// Presses a virtual key without modifiers. Keys with no character are extended unless bCompatible.
    /// Unless bRelease: key down; unless bHold: key up. Codes outside 1..254 send nothing.
    void PressKeyVK(int keyPress, bool bHold, bool bRelease, bool bCompatible);
    /// Whether Caps Lock, Num Lock and Scroll Lock are toggled on (or held).
    void GetLockStatus(bool& bCapsLock, bool& bNumLock, bool& bScrollLock);

private:
    void inject(int vk, bool down, bool extended, int scan);

    KeyOutput& m_keys;
    Clock& m_clock;
};

/// Waits until the tick count has passed its value at entry plus seconds, letting the message loop run meanwhile
/// unless noEvents (then it sleeps 1 ms per turn). Wait(clock, 0, false) returns once the tick moves.
/// GUI thread; handlers may run inside it.
void Wait(Clock& clock, int seconds, bool noEvents);

/// Wait 0 with the message loop running, then whether the program's own copy keystroke is in progress.
/// copyInProgress is read after the wait, so a handler that ran meanwhile is seen.
bool IsProgramCopy(Clock& clock, const bool& copyInProgress);

/// Copies the selection with Ctrl+C while a Shift-held selection extension is in progress, and leaves Shift held
/// afterwards. copyInProgress is true only while the keys are being sent.
void CopyKeepingShift(clsKeyboard& keyboard, bool& copyInProgress);

} // namespace sayo
