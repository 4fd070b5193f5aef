#pragma once

#include "X11ErrorTrap.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;
union _XEvent;
class QSocketNotifier;
class QObject;

namespace sayo {

class Trace;

/// Sayo's own Xlib connection to the X server: the Display, interned atoms,
/// the error trap, the event pump and bounded waits.
///
/// Threading: GUI thread only. open() needs the QCoreApplication to exist;
/// events are read through a QSocketNotifier on the connection's socket and
/// before the event loop blocks, and handed to the listeners in order.
///
/// Errors: an X error on this connection never ends the process. Inside an
/// ErrorTrap it is recorded for the caller; outside one it is dropped.
/// When the connection to the server is lost, the process prints
/// "sayo: the X display was closed" and exits with status 1: nothing can be
/// released on a server that is gone, and Qt cannot run without it either.
/// What lives off the display is put back first (x11errors::setBeforeExit).
class X11Connection {
public:
    using XId = unsigned long; // Window, Atom, KeySym and Time are all this wide in Xlib
    using Listener = std::function<void(const _XEvent&)>;

    /// Opens the display named (empty: $DISPLAY). Null with a one-line reason when no X server answers.
    static std::unique_ptr<X11Connection> open(const QByteArray& name, QString* error);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* display() const { return m_display; }
    QByteArray displayName() const { return m_name; }
    XId root() const { return m_root; }
    int screen() const { return m_screen; }
    /// The atom of name, interned once and cached; 0 when the server refuses.
    XId atom(const char* name);

    /// Records X errors of the requests made on this connection while it
    /// lives (the shared X11ErrorTrap). finish() waits for the server (XSync)
    /// and returns the first error code, 0 for none.
    class ErrorTrap : public X11ErrorTrap {
    public:
        explicit ErrorTrap(X11Connection& connection);
    };

    /// Where a listener's failure is reported: reading events is an entry point from the event loop (see
    /// runGuarded). Set once, right after open().
    void setFailureTrace(const Trace* trace) { m_failures = trace; }

    // ---- Events ----
    /// Every event read from the server reaches every listener, in the order
    /// they were added. Returns an id for removeListener.
    int addListener(Listener listener);
    void removeListener(int id);
    /// Adds event-mask bits on a window (ours or another client's) without
    /// dropping the bits selected before; removeEventMask drops them again.
    void addEventMask(XId window, long mask);
    void removeEventMask(XId window, long mask);
    /// Reads and dispatches every event already sent by the server.
    void processPending();
    /// Dispatches events until done() holds or timeoutMs has passed; done is
    /// checked after each batch of events and at least every 20 ms. Does not
    /// run the Qt event loop.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);

    // ---- Time ----
    /// The server time of the latest event that carried one (0 before any).
    unsigned long lastEventTime() const { return m_lastEventTime; }
    /// A fresh server timestamp, from a property change on a window of ours.
    unsigned long serverTime();

    // ---- Properties ----
    /// The 32-bit items of a property (CARDINAL, WINDOW, ATOM ...); empty when absent or of another type.
    std::vector<XId> longs(XId window, XId property, XId type);
    /// The bytes of an 8-bit property of that type; nullopt when absent or of another type.
    std::optional<QByteArray> bytes(XId window, XId property, XId type);
    /// Whether the window exists (a window can vanish at any time).
    bool windowExists(XId window);
    /// Sends a 32-bit client message to target, with the event mask given.
    bool sendClientMessage(XId target, XId window, XId type, const std::vector<long>& data, long eventMask);

private:
    X11Connection(_XDisplay* display, QByteArray name);
    void dispatch(_XEvent& event);
    void noteTime(const _XEvent& event);
    bool waitForSocket(int timeoutMs);

    _XDisplay* m_display = nullptr;
    QByteArray m_name;
    XId m_root = 0;
    int m_screen = 0;
    XId m_timeWindow = 0; // unmapped window of ours whose property changes give timestamps
    std::map<QByteArray, XId> m_atoms;
    std::map<int, Listener> m_listeners;
    int m_nextListener = 1;
    std::map<XId, std::map<long, int>> m_masks; // per window: mask bit -> number of users
    unsigned long m_lastEventTime = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QObject> m_context; // owns the connection to the event dispatcher
    const Trace* m_failures = nullptr;
};

} // namespace sayo
