#pragma once

namespace sayo {

/// The keyboard lock of a dictation session. One instance, owned with the dictation session state.
struct KeyboardLockState {
    int KeyboardHookHandle = 0;      ///< handle of the last hook; kept after unhooking, 0 until the first hook
    bool KeyboardLocked = false;     ///< the user's keys are blocked
    bool LockTimerSuspended = false; ///< the lock watcher does nothing
    bool hooked = false;             ///< a hook is installed now; without one the lock calls change only the flags
};

} // namespace sayo
