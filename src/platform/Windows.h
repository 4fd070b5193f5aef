#pragma once

#include "Types.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace sayo {

/// Restore brings a minimized window back and returns a maximized one to its
/// normal size; Maximize fills the work area.
enum class ShowCommand { Hide, Normal, Minimize, Restore, Show, Maximize };

/// The top-level windows of every application on the desktop, and the screen
/// facts that placing windows needs.
///
/// Threading: every method is called on the GUI thread; the foreground
/// handler is delivered on the GUI thread from the event loop.
/// Errors: methods return false / empty / 0 on failure (a window can vanish
/// at any time) and never throw; callers decide whether a failure matters.
class Windows {
public:
    virtual ~Windows() = default;

    /// Top-level windows in stacking order, topmost first.
    virtual std::vector<WindowId> topLevelWindows() = 0;
    virtual bool isWindow(WindowId w) = 0;
    virtual bool isVisible(WindowId w) = 0;
    virtual WindowId parent(WindowId w) = 0;
    virtual WindowId owner(WindowId w) = 0;
    virtual bool isToolWindow(WindowId w) = 0;
    virtual bool isAppWindow(WindowId w) = 0;
    virtual QString windowClass(WindowId w) = 0;
    virtual QString title(WindowId w) = 0;
    /// Sets the title as other programs see it; true when it was set.
    virtual bool setTitle(WindowId w, const QString& title) = 0;
    virtual bool isMinimized(WindowId w) = 0;
    virtual bool showWindow(WindowId w, ShowCommand how) = 0;
    /// The window's thread (on X11 the owning process); 0 when unknown.
    virtual qint64 windowThread(WindowId w) = 0;
    virtual WindowId foreground() = 0;
    /// The id under which one of Sayo's own windows appears on this desktop
    /// (0 when it does not appear there at all).
    virtual WindowId windowIdOf(const QWidget& widget);
    /// Activates w and returns once it has the focus (false on time-out).
    virtual bool setForeground(WindowId w) = 0;
    virtual bool minimizeAllWindows() = 0;
    /// Called from the event loop after the foreground window changed, with
    /// the new one (0 for none); an empty handler removes it. The keyboard
    /// lock's watcher re-checks on it as well as on its timer.
    virtual void setForegroundHandler(std::function<void(WindowId)> handler) = 0;

    // ---- Screen and input facts ----
    virtual Point cursorPosition() = 0;
    virtual Rect screenRect() = 0;
    virtual Rect workArea() = 0;
    virtual int doubleClickTime() = 0;
    /// Kept for callers that freeze drawing; a no-op where the desktop has none.
    virtual bool lockWindowUpdate(WindowId w) = 0;
};

} // namespace sayo
