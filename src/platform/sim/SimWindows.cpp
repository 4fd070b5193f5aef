/*
 * Answers the Windows role from the shared SimState, reading each window's spec by id. Queries
 * about an unknown id answer false, 0 or an empty string and trace nothing. Changes made by Sayo
 * (title, show state, activation, minimize-all) update the spec, move focus through SimState's
 * activate and focusNextWindow, and write one trace line each.
 */
#include "SimWindows.h"

namespace sayo {

bool SimWindows::isVisible(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win && win->spec.visible;
}

WindowId SimWindows::parent(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win ? win->spec.parent : 0;
}

WindowId SimWindows::owner(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win ? win->spec.owner : 0;
}

bool SimWindows::isToolWindow(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win && win->spec.tool;
}

bool SimWindows::isAppWindow(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win && win->spec.appWindow;
}

QString SimWindows::windowClass(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win ? win->spec.className : QString();
}

QString SimWindows::title(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win ? win->spec.title : QString();
}

bool SimWindows::setTitle(WindowId w, const QString& title)
{
    SimState::Window* win = m_s.find(w);
    if (!win)
        return false;
    win->spec.title = title;
    // The trace line carries the window id and the title as Trace::quote renders it.
    m_s.trace(QStringLiteral("title %1 %2").arg(w).arg(Trace::quote(title)));
    return true;
}

bool SimWindows::isMinimized(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win && win->spec.minimized;
}

void SimWindows::traceWindowState(WindowId w, ShowCommand how)
{
    // Only Maximize, Minimize and Restore get a window-state line; Hide, Normal and Show write
    // none.
    const char* name = how == ShowCommand::Maximize ? "maximize"
        : how == ShowCommand::Minimize              ? "minimize"
        : how == ShowCommand::Restore               ? "restore"
                                                    : nullptr;
    if (name)
        m_s.trace(QStringLiteral("window-state %1 %2").arg(w).arg(QLatin1String(name)));
}

bool SimWindows::showWindow(WindowId w, ShowCommand how)
{
    SimState::Window* win = m_s.find(w);
    if (!win)
        return false;
    // The line is written before the switch, so a Restore that only clears maximized is traced all
    // the same.
    traceWindowState(w, how);
    switch (how) {
    case ShowCommand::Maximize: win->spec.maximized = true; break;
    case ShowCommand::Hide:
        win->spec.visible = false;
        // Hiding or minimizing the foreground window passes the focus on; the window stays in
        // zOrder.
        if (m_s.foreground == w)
            m_s.focusNextWindow();
        break;
    case ShowCommand::Minimize:
        win->spec.minimized = true;
        if (m_s.foreground == w)
            m_s.focusNextWindow();
        break;
    case ShowCommand::Restore:
        // Restore on a window already shown only clears maximized and does not activate; a hidden
        // or minimized window falls through to Normal, which shows and activates it, while
        // activate leaves maximized as it was, so a minimized maximized window stays maximized.
        if (win->spec.visible && !win->spec.minimized) {
            win->spec.maximized = false; // a shown window leaves its maximized state
            break;
        }
        [[fallthrough]];
    case ShowCommand::Normal:
        win->spec.visible = true;
        m_s.activate(w);
        break;
    case ShowCommand::Show:
        // Shows in its current state: a minimized window stays minimized.
        win->spec.visible = true;
        if (!win->spec.minimized)
            m_s.activate(w);
        break;
    }
    return true;
}

qint64 SimWindows::windowThread(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    return win ? win->spec.thread : 0;
}

bool SimWindows::setForeground(WindowId w)
{
    // An unknown window fails without a trace line.
    if (!m_s.find(w))
        return false;
    m_s.activate(w);
    // activate has already run the foreground handler before this line is traced.
    m_s.trace(QStringLiteral("activate %1").arg(w));
    return true;
}

bool SimWindows::minimizeAllWindows()
{
    // Every window, hidden and child ones too, is marked minimized; visibility and zOrder stay as
    // they were.
    for (auto& [id, win] : m_s.windows)
        win.spec.minimized = true;
    // The foreground becomes 0, so the handler hears 0 unless nothing had the focus before.
    m_s.setForegroundWindow(0);
    m_s.trace(QStringLiteral("minimize-all"));
    return true;
}

void SimWindows::setForegroundHandler(std::function<void(WindowId)> handler)
{
    // Kept in the shared state, where SimState::setForegroundWindow calls it on each focus change.
    m_s.foregroundHandler = std::move(handler);
}

std::optional<QStringList> SimDialogs::dialogTexts(WindowId w)
{
    const SimState::Window* win = m_s.find(w);
    // An unknown window or one not marked as a dialog gives nullopt; a dialog without texts gives
    // an empty list.
    if (!win || !win->spec.dialog)
        return std::nullopt;
    return win->spec.dialogTexts;
}

} // namespace sayo
