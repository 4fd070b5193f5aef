#include "mHookKeyboard.h"

namespace sayo::mHookKeyboard {

void HookDictationKeyboard(KeyboardLock& lock, KeyboardLockState& s)
{
    if (s.hooked)
        return; // a second hook would orphan the first one's handle
    s.KeyboardHookHandle = lock.hookKeyboard();
    s.hooked = s.KeyboardHookHandle != 0;
}

void UnhookDictationKeyboard(KeyboardLock& lock, KeyboardLockState& s)
{
    if (!s.hooked)
        return;
    s.hooked = false;
    // A refused unhook leaves nothing for us to retry with; the desktop drops the grab when Sayo exits.
    static_cast<void>(lock.unhookKeyboard(s.KeyboardHookHandle));
}

void SetKeyboardLock(KeyboardLock& lock, KeyboardLockState& s, bool lockOn, bool keepWatching)
{
    if (lockOn) {
        s.LockTimerSuspended = false;
        if (s.hooked)
            static_cast<void>(lock.setKeyboardPassthru(s.KeyboardHookHandle, false));
        s.KeyboardLocked = true;
    } else {
        if (!keepWatching)
            s.LockTimerSuspended = true;
        if (s.hooked)
            static_cast<void>(lock.setKeyboardPassthru(s.KeyboardHookHandle, true));
        s.KeyboardLocked = false;
    }
}

void LockWatcherTick(Windows& windows, KeyboardLock& lock, KeyboardLockState& s, WindowId target)
{
    if (s.LockTimerSuspended)
        return;
    const WindowId fg = windows.foreground();
    if (target != 0 && fg == target) {
        if (!s.KeyboardLocked)
            SetKeyboardLock(lock, s, true, true);
    } else if (s.KeyboardLocked) {
        SetKeyboardLock(lock, s, false, true);
    }
}

} // namespace sayo::mHookKeyboard
