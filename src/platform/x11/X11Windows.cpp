#include "X11Windows.h"

#include "X11Connection.h"

#include <QByteArrayList>
#include <QGuiApplication>
#include <QObject>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sayo {
namespace {

constexpr int ActivateTimeoutMs = 1000;
constexpr long WithdrawnState_ = 0;
constexpr long IconicState_ = 3;

// Window types that behave like Windows tool windows (not switched to).
constexpr const char* ToolTypes[] = {"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_WINDOW_TYPE_DOCK"};

} // namespace

X11Windows::X11Windows(X11Connection& x, Trace& trace)
    : m_x(x)
    , m_trace(trace)
    , m_context(std::make_unique<QObject>())
{
    m_x.addEventMask(m_x.root(), PropertyChangeMask);
    m_lastForeground = foreground();
    m_listener = m_x.addListener([this](const XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.window == m_x.root()) {
            if (e.xproperty.atom == m_x.atom("_NET_ACTIVE_WINDOW"))
                onActiveWindowChanged();
        } else if (e.type == DestroyNotify) {
            m_marks.erase(e.xdestroywindow.window);
        } else if (e.type == PropertyNotify && e.xproperty.state == PropertyNewValue
            && m_marks.count(e.xproperty.window)) {
            if (e.xproperty.atom == m_x.atom("_NET_WM_NAME"))
                onTitleChanged(e.xproperty.window, true);
            else if (e.xproperty.atom == XA_WM_NAME)
                onTitleChanged(e.xproperty.window, false);
        }
    });
}

X11Windows::~X11Windows()
{
    m_x.removeListener(m_listener);
    m_x.removeEventMask(m_x.root(), PropertyChangeMask);
    while (!m_marks.empty())
        endMark(m_marks.begin()->first);
}

std::vector<WindowId> X11Windows::topLevelWindows()
{
    std::vector<unsigned long> list = m_x.longs(m_x.root(), m_x.atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (list.empty())
        list = m_x.longs(m_x.root(), m_x.atom("_NET_CLIENT_LIST"), XA_WINDOW);
    else
        std::reverse(list.begin(), list.end()); // the stacking list runs bottom to top
    const unsigned long dock = m_x.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const unsigned long desktop = m_x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    std::vector<WindowId> result;
    for (unsigned long w : list) {
        const auto types = windowTypes(w);
        if (std::find(types.begin(), types.end(), dock) == types.end()
            && std::find(types.begin(), types.end(), desktop) == types.end())
            result.push_back(w);
    }
    return result;
}

bool X11Windows::isWindow(WindowId w)
{
    return m_x.windowExists(w);
}

bool X11Windows::isVisible(WindowId w)
{
    const long state = wmState(w);
    if (state >= 0)
        return state != WithdrawnState_;
    XWindowAttributes attributes;
    X11Connection::ErrorTrap trap(m_x);
    return w != 0 && XGetWindowAttributes(m_x.display(), w, &attributes) != 0 && attributes.map_state != IsUnmapped;
}

WindowId X11Windows::owner(WindowId w)
{
    if (w == 0)
        return 0;
    Window transientFor = None;
    X11Connection::ErrorTrap trap(m_x);
    if (!XGetTransientForHint(m_x.display(), w, &transientFor) || transientFor == None || transientFor == m_x.root()
        || transientFor == w)
        return 0;
    // Qt points its dialogs at a hidden leader window: still an owner, as on Windows.
    return m_x.windowExists(transientFor) ? transientFor : 0;
}

bool X11Windows::isToolWindow(WindowId w)
{
    if (!isWindow(w))
        return false;
    const auto types = windowTypes(w);
    for (const char* name : ToolTypes) {
        if (std::find(types.begin(), types.end(), m_x.atom(name)) != types.end())
            return true;
    }
    return hasState(w, "_NET_WM_STATE_SKIP_TASKBAR");
}

bool X11Windows::isAppWindow(WindowId w)
{
    if (!isWindow(w) || hasState(w, "_NET_WM_STATE_SKIP_TASKBAR"))
        return false;
    const auto types = windowTypes(w);
    if (types.empty())
        return owner(w) == 0; // EWMH: untyped windows are normal unless transient
    return types.front() == m_x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
}

bool X11Windows::isDialog(WindowId w)
{
    if (!isWindow(w))
        return false;
    const auto types = windowTypes(w);
    if (!types.empty())
        return types.front() == m_x.atom("_NET_WM_WINDOW_TYPE_DIALOG")
            || (owner(w) != 0 && hasState(w, "_NET_WM_STATE_MODAL"));
    return owner(w) != 0; // EWMH: an untyped transient is a dialog
}

QString X11Windows::windowClass(WindowId w)
{
    const auto raw = m_x.bytes(w, XA_WM_CLASS, XA_STRING);
    if (!raw)
        return {};
    // Two NUL-terminated strings: instance, then class.
    const QList<QByteArray> parts = raw->split('\0');
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts[1]) : QString();
}

QString X11Windows::title(WindowId w)
{
    bool present = false;
    const QString net = netName(w, &present);
    if (present)
        return net;
    return wmName(w, &present);
}

bool X11Windows::writeTitleMarked(WindowId w, const QString& title)
{
    if (!isWindow(w))
        return false;
    const auto mark = m_marks.find(w);
    const QString appTitle = mark != m_marks.end() ? mark->second.appTitle : this->title(w);
    if (title.size() > appTitle.size() && title.endsWith(appTitle))
        startMark(w, title.left(title.size() - appTitle.size()), appTitle);
    else
        endMark(w);
    return writeTitle(w, title);
}

bool X11Windows::isMinimized(WindowId w)
{
    return wmState(w) == IconicState_ || hasState(w, "_NET_WM_STATE_HIDDEN");
}

qint64 X11Windows::pid(WindowId w)
{
    const auto items = m_x.longs(w, m_x.atom("_NET_WM_PID"), XA_CARDINAL);
    return items.empty() ? 0 : static_cast<qint64>(items.front());
}

WindowId X11Windows::foreground()
{
    const auto items = m_x.longs(m_x.root(), m_x.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return items.empty() ? 0 : items.front();
}

bool X11Windows::hasFocus(WindowId w)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_x.display(), &focus, &revert);
    X11Connection::ErrorTrap trap(m_x);
    // The focus may sit on a child of the client window.
    for (int depth = 0; depth < 32 && focus != None && focus != PointerRoot && focus != m_x.root(); ++depth) {
        if (focus == w)
            return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_x.display(), focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

bool X11Windows::activate(WindowId w, int timeoutMs)
{
    if (!isWindow(w))
        return false;
    if (foreground() == w && hasFocus(w) && !isMinimized(w))
        return true;
    const long time = static_cast<long>(m_x.serverTime());
    // Source 2: a pager acting for the user, which window managers do not refuse.
    if (!m_x.sendClientMessage(m_x.root(), w, m_x.atom("_NET_ACTIVE_WINDOW"),
            {2, time, static_cast<long>(foreground())}, SubstructureRedirectMask | SubstructureNotifyMask))
        return false;
    return m_x.waitUntil([&] { return foreground() == w && hasFocus(w); }, timeoutMs);
}

bool X11Windows::minimize(WindowId w)
{
    if (!isWindow(w))
        return false;
    X11Connection::ErrorTrap trap(m_x);
    if (!XIconifyWindow(m_x.display(), w, m_x.screen()) || trap.finish() != 0)
        return false;
    // Done once the window manager has iconified it and passed the activation on.
    m_x.waitUntil([&] { return (isMinimized(w) && foreground() != w) || !isWindow(w); }, 1000);
    return isMinimized(w);
}

bool X11Windows::isMaximized(WindowId w)
{
    return hasState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && hasState(w, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

bool X11Windows::setMaximized(WindowId w, bool maximized)
{
    if (!isWindow(w))
        return false;
    // _NET_WM_STATE: action 1 adds, 0 removes; source 2 as for activation.
    if (!m_x.sendClientMessage(m_x.root(), w, m_x.atom("_NET_WM_STATE"),
            {maximized ? 1L : 0L, static_cast<long>(m_x.atom("_NET_WM_STATE_MAXIMIZED_VERT")),
                static_cast<long>(m_x.atom("_NET_WM_STATE_MAXIMIZED_HORZ")), 2},
            SubstructureRedirectMask | SubstructureNotifyMask))
        return false;
    return m_x.waitUntil([&] { return isMaximized(w) == maximized || !isWindow(w); }, 1000);
}

bool X11Windows::withdraw(WindowId w)
{
    if (!isWindow(w))
        return false;
    X11Connection::ErrorTrap trap(m_x);
    return XWithdrawWindow(m_x.display(), w, m_x.screen()) && trap.finish() == 0;
}

bool X11Windows::map(WindowId w)
{
    X11Connection::ErrorTrap trap(m_x);
    XMapWindow(m_x.display(), w);
    return trap.finish() == 0;
}

bool X11Windows::showDesktop()
{
    return m_x.sendClientMessage(m_x.root(), m_x.root(), m_x.atom("_NET_SHOWING_DESKTOP"), {1},
        SubstructureRedirectMask | SubstructureNotifyMask);
}

Rect X11Windows::screenRect()
{
    Display* d = m_x.display();
    return Rect{0, 0, DisplayWidth(d, m_x.screen()), DisplayHeight(d, m_x.screen())};
}

Rect X11Windows::workArea()
{
    const auto areas = m_x.longs(m_x.root(), m_x.atom("_NET_WORKAREA"), XA_CARDINAL);
    const auto current = m_x.longs(m_x.root(), m_x.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    const size_t desktop = current.empty() ? 0 : current.front();
    if (areas.size() < (desktop + 1) * 4)
        return screenRect();
    const auto* a = &areas[desktop * 4];
    const int x = static_cast<int>(a[0]), y = static_cast<int>(a[1]);
    return Rect{x, y, x + static_cast<int>(a[2]), y + static_cast<int>(a[3])};
}

Point X11Windows::cursorPosition()
{
    Window root = None, child = None;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(m_x.display(), m_x.root(), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
        return {};
    return Point{rootX, rootY};
}

// ---- Internals ----

std::vector<unsigned long> X11Windows::windowTypes(WindowId w)
{
    return m_x.longs(w, m_x.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
}

std::vector<unsigned long> X11Windows::states(WindowId w)
{
    return m_x.longs(w, m_x.atom("_NET_WM_STATE"), XA_ATOM);
}

bool X11Windows::hasState(WindowId w, const char* state)
{
    const auto items = states(w);
    return std::find(items.begin(), items.end(), m_x.atom(state)) != items.end();
}

long X11Windows::wmState(WindowId w)
{
    const unsigned long atom = m_x.atom("WM_STATE");
    const auto items = m_x.longs(w, atom, atom);
    return items.empty() ? -1 : static_cast<long>(items.front());
}

QString X11Windows::netName(WindowId w, bool* present)
{
    const auto raw = m_x.bytes(w, m_x.atom("_NET_WM_NAME"), m_x.atom("UTF8_STRING"));
    *present = raw.has_value();
    return raw ? QString::fromUtf8(*raw) : QString();
}

QString X11Windows::wmName(WindowId w, bool* present)
{
    *present = false;
    XTextProperty property{};
    X11Connection::ErrorTrap trap(m_x);
    if (w == 0 || !XGetTextProperty(m_x.display(), w, &property, XA_WM_NAME) || !property.value)
        return {};
    *present = true;
    QString result;
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(m_x.display(), &property, &list, &count) >= Success && list && count > 0)
        result = QString::fromUtf8(list[0]);
    else
        result = QString::fromLatin1(reinterpret_cast<const char*>(property.value), property.nitems);
    if (list)
        XFreeStringList(list);
    XFree(property.value);
    return result;
}

bool X11Windows::writeTitle(WindowId w, const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    Display* d = m_x.display();
    X11Connection::ErrorTrap trap(m_x);
    XChangeProperty(d, w, m_x.atom("_NET_WM_NAME"), m_x.atom("UTF8_STRING"), 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<int>(utf8.size()));
    char* list[] = {const_cast<char*>(utf8.constData())};
    XTextProperty property{};
    if (Xutf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &property) >= Success) {
        XSetWMName(d, w, &property);
        XFree(property.value);
    }
    return trap.finish() == 0;
}

void X11Windows::startMark(WindowId w, const QString& prefix, const QString& appTitle)
{
    if (!m_marks.count(w))
        m_x.addEventMask(w, PropertyChangeMask | StructureNotifyMask);
    m_marks[w] = Mark{prefix, appTitle};
}

void X11Windows::endMark(WindowId w)
{
    if (m_marks.erase(w))
        m_x.removeEventMask(w, PropertyChangeMask | StructureNotifyMask);
}

void X11Windows::onTitleChanged(WindowId w, bool net)
{
    bool present = false;
    const QString now = net ? netName(w, &present) : wmName(w, &present);
    auto mark = m_marks.find(w);
    if (!present || mark == m_marks.end() || now.startsWith(mark->second.prefix))
        return;
    // The application set a title of its own: keep the mark in front of it.
    mark->second.appTitle = now;
    writeTitle(w, mark->second.prefix + now);
}

// ---- The Windows role: Sayo's own changes are traced ----

bool X11Windows::setTitle(WindowId w, const QString& title)
{
    if (!writeTitleMarked(w, title))
        return false;
    m_trace(QStringLiteral("title %1 %2").arg(w).arg(Trace::quote(title)));
    return true;
}

bool X11Windows::showWindow(WindowId w, ShowCommand how)
{
    if (!isWindow(w))
        return false;
    switch (how) {
    case ShowCommand::Hide: return withdraw(w);
    case ShowCommand::Minimize: return minimize(w);
    case ShowCommand::Maximize: return setMaximized(w, true);
    case ShowCommand::Restore:
        // A minimized window comes back as it was; a shown one leaves its maximized state.
        if (isVisible(w) && !isMinimized(w) && isMaximized(w))
            return setMaximized(w, false);
        [[fallthrough]];
    case ShowCommand::Normal:
        if (!isVisible(w))
            map(w);
        activate(w, ActivateTimeoutMs);
        return true;
    case ShowCommand::Show:
        // Shows the window in its current state: a minimized window stays minimized.
        if (!isVisible(w))
            map(w);
        if (!isMinimized(w))
            activate(w, ActivateTimeoutMs);
        return true;
    }
    return false;
}

bool X11Windows::setForeground(WindowId w)
{
    if (!isWindow(w))
        return false;
    m_trace(QStringLiteral("activate %1").arg(w));
    return activate(w, ActivateTimeoutMs);
}

bool X11Windows::minimizeAllWindows()
{
    m_trace(QStringLiteral("minimize-all"));
    return showDesktop();
}

void X11Windows::setForegroundHandler(std::function<void(WindowId)> handler)
{
    m_foregroundHandler = std::move(handler);
}

void X11Windows::onActiveWindowChanged()
{
    const WindowId now = foreground();
    if (now == m_lastForeground)
        return;
    m_lastForeground = now;
    // Events are also read inside Sayo's own waits; the handler runs from the event loop instead.
    QTimer::singleShot(0, m_context.get(), [this, now] {
        if (m_foregroundHandler)
            m_foregroundHandler(now);
    });
}

int X11Windows::doubleClickTime()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool X11Windows::lockWindowUpdate(WindowId w)
{
    return w == 0 || isWindow(w);
}

} // namespace sayo
