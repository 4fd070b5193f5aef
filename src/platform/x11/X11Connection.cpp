/*
 * Wraps one Xlib display connection for the GUI thread, made by open() once the application object
 * exists. The constructor hooks the socket into the Qt event loop, so pending events are read and
 * handed to every registered listener. Listeners, per-window event-mask counts and an atom cache
 * are the shared state. waitUntil and serverTime pump the same queue themselves, so listeners also
 * run during those waits. Property reads, window checks and client messages each run under an
 * error trap.
 */
#include "X11Connection.h"

#include "platform/Guard.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <poll.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayo {

// ---- Error trap ----

X11Connection::ErrorTrap::ErrorTrap(X11Connection& connection)
    : X11ErrorTrap(connection.display())
{
}

// ---- Connection ----

std::unique_ptr<X11Connection> X11Connection::open(const QByteArray& name, QString* error)
{
    // Stores the reason only when the caller passed somewhere for it, and returns a null
    // connection.
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<X11Connection>();
    };
    if (!QCoreApplication::instance())
        return fail(QStringLiteral("the X11 desktop needs the application object to exist first"));
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        // With no name Xlib used DISPLAY, so the message shows that value instead of an empty
        // name.
        const QByteArray shown = name.isEmpty() ? qgetenv("DISPLAY") : name;
        return fail(QStringLiteral("cannot open the X display \"%1\"").arg(QString::fromLocal8Bit(shown)));
    }
    // The display is registered with x11errors before the object is built; the destructor releases
    // it just before XCloseDisplay.
    x11errors::adopt(display, x11errors::OnLoss::Exit);
    return std::unique_ptr<X11Connection>(new X11Connection(display, QByteArray(DisplayString(display))));
}

X11Connection::X11Connection(_XDisplay* display, QByteArray name)
    : m_display(display)
    , m_name(std::move(name))
    , m_context(std::make_unique<QObject>())
{
    m_screen = DefaultScreen(m_display);
    m_root = RootWindow(m_display, m_screen);

    // Override-redirect and InputOnly keep the window manager away from this window;
    // PropertyChangeMask makes serverTime's property append come back as a PropertyNotify that
    // carries the server's time.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    m_timeWindow = XCreateWindow(m_display, m_root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
        CWOverrideRedirect | CWEventMask, &attributes);

    // Fires when the socket has data; the handler drains the whole queue under the failure guard.
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context.get(),
        [this] { runGuarded(m_failures, "x11 event", [this] { processPending(); }); });
    // Replies can pull events into Xlib's queue without the socket becoming
    // readable again, so the queue is also drained before the loop sleeps.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        // Not an event Qt delivers, so not under the application's guard: this handler guards itself.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_context.get(), [this] {
            runGuarded(m_failures, "x11 event", [this] {
                XFlush(m_display);
                if (XEventsQueued(m_display, QueuedAlready) > 0)
                    processPending();
            });
        });
    }
    // Sends the window creation now rather than with the next request.
    XFlush(m_display);
}

X11Connection::~X11Connection()
{
    // The notifier and the context object that receives the Qt connections go first, so no handler
    // can run processPending on a display that is closing.
    m_notifier.reset();
    m_context.reset();
    if (m_timeWindow)
        XDestroyWindow(m_display, m_timeWindow);
    // Waits for the destroy to reach the server while x11errors still has the display.
    XSync(m_display, False);
    x11errors::release(m_display);
    XCloseDisplay(m_display);
}

X11Connection::XId X11Connection::atom(const char* name)
{
    const QByteArray key(name);
    const auto it = m_atoms.find(key);
    if (it != m_atoms.end())
        return it->second;
    // None is not cached, so a failed lookup is tried again next time.
    const Atom a = XInternAtom(m_display, name, False);
    if (a != None)
        m_atoms.emplace(key, a);
    return a;
}

// ---- Events ----

int X11Connection::addListener(Listener listener)
{
    // Ids only grow, so removing a stale id can never drop a newer listener.
    const int id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    return id;
}

void X11Connection::removeListener(int id)
{
    m_listeners.erase(id);
}

void X11Connection::addEventMask(XId window, long mask)
{
    // Counts users per bit: two callers adding PropertyChangeMask give a count of 2, and one
    // removal keeps the bit selected. Bits 0 to 24 cover X's event masks.
    auto& bits = m_masks[window];
    long combined = 0;
    for (int bit = 0; bit < 25; ++bit) {
        if (mask & (1L << bit))
            ++bits[1L << bit];
    }
    for (const auto& [bit, users] : bits)
        combined |= bit;
    ErrorTrap trap(*this);
    XSelectInput(m_display, window, combined);
    // When XSelectInput fails, the whole record goes, including counts from earlier callers.
    if (trap.finish() != 0)
        m_masks.erase(window);
}

void X11Connection::removeEventMask(XId window, long mask)
{
    const auto found = m_masks.find(window);
    if (found == m_masks.end())
        return;
    auto& bits = found->second;
    for (int bit = 0; bit < 25; ++bit) {
        const long b = 1L << bit;
        if ((mask & b) && bits.count(b) && --bits[b] == 0)
            bits.erase(b);
    }
    long combined = 0;
    for (const auto& [bit, users] : bits)
        combined |= bit;
    // With no bits left the record is erased and the window selects no events.
    if (bits.empty())
        m_masks.erase(found);
    ErrorTrap trap(*this);
    XSelectInput(m_display, window, combined);
    trap.finish();
}

void X11Connection::processPending()
{
    // XPending flushes and reads the socket, so the loop drains everything available now.
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        dispatch(event);
    }
}

void X11Connection::dispatch(_XEvent& event)
{
    noteTime(event);
    // A destroyed window's id can be reused later, so its counts must not carry over.
    if (event.type == DestroyNotify)
        m_masks.erase(event.xdestroywindow.window);
    std::vector<int> ids;
    ids.reserve(m_listeners.size());
    for (const auto& [id, listener] : m_listeners)
        ids.push_back(id);
    // A listener may add or remove listeners while it runs.
    for (int id : ids) {
        const auto it = m_listeners.find(id);
        if (it == m_listeners.end())
            continue;
        // A copy, so the listener stays alive even if it removes itself while running.
        Listener listener = it->second;
        listener(event);
    }
}

void X11Connection::noteTime(const _XEvent& event)
{
    unsigned long time = 0;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: time = event.xkey.time; break;
    case ButtonPress:
    case ButtonRelease: time = event.xbutton.time; break;
    case MotionNotify: time = event.xmotion.time; break;
    case PropertyNotify: time = event.xproperty.time; break;
    case SelectionClear: time = event.xselectionclear.time; break;
    default: break;
    }
    // Events without a time field, or with time 0, leave the last time unchanged.
    if (time != 0)
        m_lastEventTime = time;
}

bool X11Connection::waitForSocket(int timeoutMs)
{
    pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
    return ::poll(&fd, 1, std::max(0, timeoutMs)) > 0;
}

bool X11Connection::waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        processPending();
        if (done())
            return true;
        // With timeoutMs 50 and 35 ms elapsed, left is 15. Each sleep lasts at most 20 ms, so
        // done() is checked again even without socket data. A timeout of 0 processes once and
        // returns.
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (left <= 0)
            return false;
        waitForSocket(static_cast<int>(std::min<qint64>(left, 20)));
    }
}

unsigned long X11Connection::serverTime()
{
    const Atom property = atom("_SAYO_TIMESTAMP");
    bool seen = false;
    unsigned long time = 0;
    const int id = addListener([&](const XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.window == m_timeWindow && e.xproperty.atom == property) {
            seen = true;
            time = e.xproperty.time;
        }
    });
    // Appending zero bytes changes nothing, yet the server still sends a PropertyNotify stamped
    // with its current time.
    XChangeProperty(m_display, m_timeWindow, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(m_display);
    waitUntil([&] { return seen; }, 500);
    removeListener(id);
    // After 500 ms without the event it falls back on the latest event time seen, which is 0 if
    // none had one.
    return seen ? time : m_lastEventTime;
}

// ---- Properties ----

namespace {

// Reads a property of the given format and type (AnyPropertyType: any) and hands its items to take.
template <typename Take>
void readProperty(Display* display, Window window, Atom property, Atom type, int wantedFormat, Take take)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(
        display, window, property, 0, 1 << 16, False, type, &actualType, &format, &count, &after, &data);
    // The length is counted in 32-bit units, so up to 256 KB is read. Data of another format or
    // type is ignored.
    if (status == Success && data && format == wantedFormat && (type == AnyPropertyType || actualType == type))
        take(data, count);
    if (data)
        XFree(data);
}

} // namespace

std::vector<X11Connection::XId> X11Connection::longs(XId window, XId property, XId type)
{
    std::vector<XId> result;
    ErrorTrap trap(*this);
    readProperty(m_display, window, property, type, 32, [&](unsigned char* data, unsigned long count) {
        // Xlib hands format-32 items back as unsigned long, whatever the platform's long size.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        result.assign(items, items + count);
    });
    return result;
}

std::optional<QByteArray> X11Connection::bytes(XId window, XId property, XId type)
{
    std::optional<QByteArray> result;
    ErrorTrap trap(*this);
    readProperty(m_display, window, property, type, 8, [&](unsigned char* data, unsigned long count) {
        result = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    });
    return result;
}

bool X11Connection::windowExists(XId window)
{
    if (window == 0)
        return false;
    XWindowAttributes attributes;
    ErrorTrap trap(*this);
    // A missing window makes this return zero; the trap absorbs the BadWindow error.
    return XGetWindowAttributes(m_display, window, &attributes) != 0;
}

bool X11Connection::sendClientMessage(XId target, XId window, XId type, const std::vector<long>& data, long eventMask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    // A client message holds five longs: extra items are dropped, and missing ones stay zero from
    // the value-initialised event.
    for (size_t i = 0; i < data.size() && i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    ErrorTrap trap(*this);
    const Status sent = XSendEvent(m_display, target, False, eventMask, &event);
    // A nonzero status only means the request was queued; trap.finish() reports errors the server
    // returns, such as a bad target window.
    return sent != 0 && trap.finish() == 0;
}

} // namespace sayo
