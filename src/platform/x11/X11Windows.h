#pragma once

#include "platform/Trace.h"
#include "platform/Windows.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QObject;

namespace sayo {

class X11Connection;

/// The top-level client windows of every application, read through EWMH and
/// ICCCM properties, and the changes Sayo makes to them (title, state,
/// activation). WindowId is the X id of the client window.
///
/// GUI thread only. Every query is safe on a window that has vanished: it
/// answers false / 0 / "" then. Construct after the connection; the
/// connection must outlive this object. Sayo's own changes (title,
/// activation, minimize-all) write the same trace lines as the simulated
/// desktop. The foreground handler follows _NET_ACTIVE_WINDOW on the root.
class X11Windows : public Windows {
public:
    X11Windows(X11Connection& x, Trace& trace);
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    /// Client windows, topmost first, without docks and desktop windows.
    std::vector<WindowId> topLevelWindows() override;
    bool isWindow(WindowId w) override;
    /// Mapped, or managed and not withdrawn (a minimized window is visible).
    bool isVisible(WindowId w) override;
    /// Always 0 for an existing window: only top-level client windows are known.
    WindowId parent(WindowId) override { return 0; }
    /// WM_TRANSIENT_FOR when it names another existing window; else 0.
    WindowId owner(WindowId w) override;
    /// Utility, toolbar, menu and similar types, or kept off the task bar.
    bool isToolWindow(WindowId w) override;
    /// A normal window that shows in the task bar.
    bool isAppWindow(WindowId w) override;
    /// A dialog: dialog type, or a modal transient.
    bool isDialog(WindowId w);
    QString windowClass(WindowId w) override;
    /// _NET_WM_NAME, else WM_NAME.
    QString title(WindowId w) override;
    /// Writes _NET_WM_NAME and WM_NAME. When title is a prefix plus the
    /// application's own title, the prefix is kept in front of every title
    /// the application sets later, until a setTitle that is not of that form.
    bool setTitle(WindowId w, const QString& title) override;
    bool isMinimized(WindowId w) override;
    bool showWindow(WindowId w, ShowCommand how) override;
    /// The owning process (_NET_WM_PID); 0 when unknown.
    qint64 windowThread(WindowId w) override { return pid(w); }
    /// _NET_WM_PID; 0 when unknown.
    qint64 pid(WindowId w);
    /// _NET_ACTIVE_WINDOW; 0 when none.
    WindowId foreground() override;
    /// Activates w and waits (up to a second) until it has the focus.
    bool setForeground(WindowId w) override;
    bool minimizeAllWindows() override;
    void setForegroundHandler(std::function<void(WindowId)> handler) override;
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

    Rect screenRect() override;
    Rect workArea() override;
    Point cursorPosition() override;
    /// The toolkit's setting (Qt's style hints).
    int doubleClickTime() override;
    /// X11 has nothing to freeze: true for 0 or an existing window.
    bool lockWindowUpdate(WindowId w) override;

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
    void onActiveWindowChanged();
    bool writeTitleMarked(WindowId w, const QString& title);

    X11Connection& m_x;
    Trace& m_trace;
    std::function<void(WindowId)> m_foregroundHandler;
    WindowId m_lastForeground = 0;
    std::unique_ptr<QObject> m_context;
    std::map<WindowId, Mark> m_marks;
    int m_listener = 0;
};

} // namespace sayo
