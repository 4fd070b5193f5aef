#include "mHookKeyboard.h"

namespace sayo::mHookKeyboard {

void HookDictationKeyboard(Desktop& desktop, KeyboardLockState& s)
{
    try {
        if (s.hooked)
            return; // a second hook would orphan the first one's handle
        s.KeyboardHookHandle = desktop.hookKeyboard();
        s.hooked = s.KeyboardHookHandle != 0;
    } catch (...) {
    }
}

void UnhookDictationKeyboard(Desktop& desktop, KeyboardLockState& s)
{
    try {
        if (!s.hooked)
            return;
        s.hooked = false;
        // A refused unhook leaves nothing for us to retry with; the desktop drops the grab when Sayo exits.
        static_cast<void>(desktop.unhookKeyboard(s.KeyboardHookHandle));
    } catch (...) {
    }
}

void SetKeyboardLock(Desktop& desktop, KeyboardLockState& s, bool lockOn, bool keepWatching)
{
    try {
        if (lockOn) {
            s.LockTimerSuspended = false;
            if (s.hooked)
                static_cast<void>(desktop.setKeyboardPassthru(s.KeyboardHookHandle, false));
            s.KeyboardLocked = true;
        } else {
            if (!keepWatching)
                s.LockTimerSuspended = true;
            if (s.hooked)
                static_cast<void>(desktop.setKeyboardPassthru(s.KeyboardHookHandle, true));
            s.KeyboardLocked = false;
        }
    } catch (...) {
    }
}

void LockWatcherTick(Desktop& desktop, KeyboardLockState& s, WindowId target)
{
    try {
        if (s.LockTimerSuspended)
            return;
        const WindowId fg = desktop.foreground();
        if (target != 0 && fg == target) {
            if (!s.KeyboardLocked)
                SetKeyboardLock(desktop, s, true, true);
        } else if (s.KeyboardLocked) {
            SetKeyboardLock(desktop, s, false, true);
        }
    } catch (...) {
    }
}

} // namespace sayo::mHookKeyboard
