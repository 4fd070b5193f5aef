#pragma once

#include "Types.h"

#include <QString>

#include <functional>

namespace sayo {

/// A mouse-button press or release seen by the global mouse hook.
struct MouseButtonEvent {
    enum Button { Left, Right, Middle } button = Left;
    bool down = true;
    Point position; // screen pixels
};

/// Global hooks that see the user's mouse buttons and typing anywhere on
/// the desktop.
///
/// Threading: GUI thread only; handlers are delivered on the GUI thread from
/// the event loop and may change the hooks while they run. Nothing throws;
/// where the desktop cannot hook, the hooks stay silent.
class InputHooks {
public:
    virtual ~InputHooks() = default;

    /// Every mouse-button press and release anywhere; an empty handler removes it.
    virtual void setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler) = 0;
    /// Every key the user types anywhere: one character, or a name in
    /// braces such as "{Backspace}" or "{Enter}"; empty handler removes it.
    virtual void setKeyMonitor(std::function<void(const QString&)> handler) = 0;
};

} // namespace sayo
