#pragma once

#include "platform/Types.h"

#include <QString>

#include <map>
#include <vector>

namespace sayo {

class X11Connection;

/// The top-level client windows of every application, read through EWMH and
/// ICCCM properties, and the changes Sayo makes to them (title, state,
/// activation). WindowId is the X id of the client window.
///
/// GUI thread only. Every query is safe on a window that has vanished: it
/// answers false / 0 / "" then. Construct after the connection; the
/// connection must outlive this object.
class X11Windows {
public:
    explicit X11Windows(X11Connection& x);
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    /// Client windows, topmost first, without docks and desktop windows.
    std::vector<WindowId> clients();
    bool exists(WindowId w);
    /// Mapped, or managed and not withdrawn (a minimized window is visible).
    bool isVisible(WindowId w);
    /// WM_TRANSIENT_FOR when it names another existing window; else 0.
    WindowId owner(WindowId w);
    /// Utility, toolbar, menu and similar types, or kept off the task bar.
    bool isToolWindow(WindowId w);
    /// A normal window that shows in the task bar.
    bool isAppWindow(WindowId w);
    /// A dialog: dialog type, or a modal transient.
    bool isDialog(WindowId w);
    QString windowClass(WindowId w);
    /// _NET_WM_NAME, else WM_NAME.
    QString title(WindowId w);
    /// Writes _NET_WM_NAME and WM_NAME. When title is a prefix plus the
    /// application's own title, the prefix is kept in front of every title
    /// the application sets later, until a setTitle that is not of that form.
    bool setTitle(WindowId w, const QString& title);
    bool isMinimized(WindowId w);
    /// _NET_WM_PID; 0 when unknown.
    qint64 pid(WindowId w);
    /// _NET_ACTIVE_WINDOW; 0 when none.
    WindowId active();
    /// Whether the input focus is on w or inside it.
    bool hasFocus(WindowId w);

    /// Asks the window manager to activate w (restoring it when minimized)
    /// and waits up to timeoutMs until w is active and has the focus.
    bool activate(WindowId w, int timeoutMs);
    /// Iconifies w and waits (bounded) until the window manager did so and w is no longer active.
    bool minimize(WindowId w);
    bool isMaximized(WindowId w);
    /// Asks the window manager to maximize w in both directions (or to undo it)
    /// and waits until it has.
    bool setMaximized(WindowId w, bool maximized);
    bool withdraw(WindowId w);
    bool map(WindowId w);
    bool showDesktop();

    Rect screenRect();
    Rect workArea();
    Point cursorPosition();

private:
    struct Mark {
        QString prefix;
        QString appTitle; // the title the application itself set last
    };

    std::vector<unsigned long> windowTypes(WindowId w);
    std::vector<unsigned long> states(WindowId w);
    bool hasState(WindowId w, const char* state);
    long wmState(WindowId w); // ICCCM WM_STATE: 0 withdrawn, 1 normal, 3 iconic; -1 when absent
    QString netName(WindowId w, bool* present);
    QString wmName(WindowId w, bool* present);
    bool writeTitle(WindowId w, const QString& title);
    void startMark(WindowId w, const QString& prefix, const QString& appTitle);
    void endMark(WindowId w);
    void onTitleChanged(WindowId w, bool netName);

    X11Connection& m_x;
    std::map<WindowId, Mark> m_marks;
    int m_listener = 0;
};

} // namespace sayo
