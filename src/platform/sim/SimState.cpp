/*
 * Keeps the simulated desktop's window bookkeeping consistent: lookups by id into the window map,
 * a z-order list with the topmost window first, and the foreground window. Every focus change
 * funnels through setForegroundWindow so that foregroundHandler hears of it; activate,
 * focusNextWindow and removeWindow build on it.
 */
#include "SimState.h"

#include "platform/Guard.h"

#include <algorithm>

namespace sayo {

SimState::Window* SimState::find(WindowId id)
{
    const auto it = windows.find(id);
    return it == windows.end() ? nullptr : &it->second;
}

const SimState::Window* SimState::find(WindowId id) const
{
    const auto it = windows.find(id);
    return it == windows.end() ? nullptr : &it->second;
}

SimEditor* SimState::editor(WindowId id)
{
    Window* w = find(id);
    return w ? w->editor.get() : nullptr;
}

void SimState::raise(WindowId id)
{
    // Erasing before inserting keeps each id in zOrder exactly once, even when it is already on
    // top.
    std::erase(zOrder, id);
    zOrder.insert(zOrder.begin(), id);
}

void SimState::activate(WindowId id)
{
    if (Window* win = find(id)) {
        win->spec.minimized = false;
        raise(id);
        setForegroundWindow(id);
    }
}

void SimState::setForegroundWindow(WindowId id)
{
    // Setting the same window again is a no-op, so the handler hears only real changes.
    if (foreground == id)
        return;
    foreground = id;
    callHandler(foregroundHandler, id);
}

void SimState::focusNextWindow()
{
    for (WindowId id : zOrder) {
        const Window* win = find(id);
        // Hidden, minimized and child windows are passed over; with none left the foreground
        // becomes 0.
        if (win && win->spec.visible && !win->spec.minimized && win->spec.parent == 0) {
            setForegroundWindow(id);
            return;
        }
    }
    setForegroundWindow(0);
}

void SimState::removeWindow(WindowId id)
{
    // An unknown id changes nothing; erasing a known one also destroys its editor.
    if (windows.erase(id) == 0)
        return;
    std::erase(zOrder, id);
    if (foreground == id)
        focusNextWindow();
}

} // namespace sayo
