#pragma once

#include "core/KeyboardLockState.h"
#include "platform/KeyboardLock.h"
#include "platform/Types.h"
#include "platform/Windows.h"

namespace sayo {

/// Blocks the user's typing while the dictation target is in front and lets it through elsewhere. Keys that Sayo
/// injects itself always pass. GUI thread only; desktop failures are ignored and nothing throws.
namespace mHookKeyboard {

/// Installs the hook (keys pass until SetKeyboardLock decides). Does nothing while a hook is installed.
void HookDictationKeyboard(KeyboardLock& lock, KeyboardLockState& s);
/// Removes the installed hook; KeyboardHookHandle keeps its value.
void UnhookDictationKeyboard(KeyboardLock& lock, KeyboardLockState& s);
/// lockOn: resume the watcher and block keys. Otherwise pass keys, and suspend the watcher unless keepWatching.
/// Without an installed hook only the flags change.
void SetKeyboardLock(KeyboardLock& lock, KeyboardLockState& s, bool lockOn, bool keepWatching);
/// One tick of the 300 ms lock watcher; target is the dictation target window.
/// Unless suspended: locks while target is the foreground window, unlocks (still watching) otherwise.
void LockWatcherTick(Windows& windows, KeyboardLock& lock, KeyboardLockState& s, WindowId target);

} // namespace mHookKeyboard
} // namespace sayo
