#pragma once

#include <functional>

namespace sayo {

/// Global hot keys: keys that reach Sayo whichever window has the focus.
///
/// Threading: GUI thread only; the handler is delivered on the GUI thread
/// from the event loop, never inside a call of this interface.
/// Errors: methods return false on failure and never throw. Key codes are
/// virtual keys (VirtualKeys.h).
class HotKeys {
public:
    virtual ~HotKeys() = default;

    /// Registers modifiers (vk::ModAlt ...) + vk under id; false when the
    /// key is taken by another program.
    virtual bool registerHotKey(int id, int modifiers, int vk) = 0;
    virtual bool unregisterHotKey(int id) = 0;
    /// Called with the id of a registered key when the user presses it; an
    /// empty handler removes it.
    virtual void setHotKeyHandler(std::function<void(int id)> handler) = 0;
};

} // namespace sayo
