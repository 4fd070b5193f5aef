#pragma once

namespace sayo {

/// The keyboard lock: blocks or passes every key the user types, so that
/// the user cannot type into a window while Sayo works in it.
///
/// Threading: GUI thread only. Call order: hookKeyboard, then any number of
/// setKeyboardPassthru, then unhookKeyboard with the same handle.
/// Errors: false / 0 on failure; nothing throws.
class KeyboardLock {
public:
    virtual ~KeyboardLock() = default;

    /// Installs the lock (passing keys); returns a non-zero handle or 0.
    virtual int hookKeyboard() = 0;
    /// pass true lets the user's keys through, false blocks them all.
    /// Keys that Sayo injects itself always reach the foreground window.
    virtual bool setKeyboardPassthru(int handle, bool pass) = 0;
    virtual bool unhookKeyboard(int handle) = 0;
};

} // namespace sayo
