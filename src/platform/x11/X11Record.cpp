#include "X11Record.h"

#include "X11ErrorTrap.h"
#include "platform/Guard.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>

#include <poll.h>

// X11 headers come last: their macros clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

namespace sayo {

namespace {

// Bound on waiting for the server to confirm that recording stopped.
constexpr int DisableTimeoutMs = 1000;

QString functionKeyName(unsigned long keysym)
{
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return QStringLiteral("{F%1}").arg(keysym - XK_F1 + 1);
    return {};
}

/// Names of the keys that type no character, as the key monitor reports them.
QString namedKey(unsigned long keysym)
{
    switch (keysym) {
    case XK_BackSpace: return QStringLiteral("{Backspace}");
    case XK_Return:
    case XK_KP_Enter: return QStringLiteral("{Enter}");
    case XK_Tab:
    case XK_KP_Tab:
    case XK_ISO_Left_Tab: return QStringLiteral("{Tab}");
    case XK_Delete:
    case XK_KP_Delete: return QStringLiteral("{Delete}");
    case XK_Insert:
    case XK_KP_Insert: return QStringLiteral("{Insert}");
    case XK_Left:
    case XK_KP_Left: return QStringLiteral("{Left}");
    case XK_Right:
    case XK_KP_Right: return QStringLiteral("{Right}");
    case XK_Up:
    case XK_KP_Up: return QStringLiteral("{Up}");
    case XK_Down:
    case XK_KP_Down: return QStringLiteral("{Down}");
    case XK_Home:
    case XK_KP_Home: return QStringLiteral("{Home}");
    case XK_End:
    case XK_KP_End: return QStringLiteral("{End}");
    case XK_Prior:
    case XK_KP_Prior: return QStringLiteral("{PageUp}");
    case XK_Next:
    case XK_KP_Next: return QStringLiteral("{PageDown}");
    case XK_Escape: return QStringLiteral("{Escape}");
    case XK_KP_Begin: return QStringLiteral("{Clear}");
    case XK_Print: return QStringLiteral("{PrintScreen}");
    case XK_Pause: return QStringLiteral("{Pause}");
    case XK_Menu: return QStringLiteral("{Menu}");
    default: return functionKeyName(keysym);
    }
}

bool isModifierKeysym(unsigned long keysym)
{
    return IsModifierKey(keysym) || (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Last_Group_Lock)
        || keysym == XK_Scroll_Lock;
}

/// The character of a keysym that types one; 0 for the others.
char32_t keysymCharacter(unsigned long keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return char32_t(keysym); // Latin-1 keysyms are their code points
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        return char32_t(keysym - 0x01000000); // the Unicode keysym range
    if (keysym == XK_KP_Space)
        return U' ';
    if ((keysym >= XK_KP_Multiply && keysym <= XK_KP_9) || keysym == XK_KP_Equal)
        return char32_t(keysym - 0xff80); // keypad keysyms mirror ASCII 0x2a-0x39 and '='
    if (keysym == XK_EuroSign)
        return U'\u20ac';
    return 0;
}

} // namespace

/// Xlib's C callbacks, with access to the private members.
struct X11RecordCallbacks {
    static void recorded(XPointer closure, XRecordInterceptData* data)
    {
        auto* self = reinterpret_cast<X11Record*>(closure);
        // Called from C: nothing may unwind through Xlib's frames (a failed push loses one event).
        runGuarded(nullptr, "record", [&] {
            if (data->category == XRecordFromServer && data->data && data->data_len * 4 >= sizeof(xEvent)) {
                const auto* event = reinterpret_cast<const xEvent*>(data->data);
                const int type = event->u.u.type & 0x7f;
                if (type >= KeyPress && type <= ButtonRelease)
                    self->m_pending.push_back({type, event->u.u.detail, event->u.keyButtonPointer.state,
                        Point{event->u.keyButtonPointer.rootX, event->u.keyButtonPointer.rootY}});
            } else if (data->category == XRecordEndOfData) {
                self->m_streamOpen = false;
            }
        });
        XRecordFreeData(data);
    }

    static void connectionLost(Display*, void* self) { static_cast<X11Record*>(self)->connectionLost(); }
};

std::unique_ptr<X11Record> X11Record::start(const QByteArray& displayName, QString* error)
{
    try {
        return open(displayName, error);
    } catch (...) {
        if (error)
            *error = QStringLiteral("cannot start the global hooks");
        return nullptr;
    }
}

std::unique_ptr<X11Record> X11Record::open(const QByteArray& displayName, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<X11Record>();
    };
    const char* name = displayName.isEmpty() ? nullptr : displayName.constData();
    Display* control = XOpenDisplay(name);
    Display* data = control ? XOpenDisplay(name) : nullptr;
    if (!control || !data) {
        if (control)
            XCloseDisplay(control);
        return fail(QStringLiteral("cannot open the X display %1").arg(QString::fromLocal8Bit(XDisplayName(name))));
    }
    auto closeBoth = [control, data] {
        XCloseDisplay(data);
        XCloseDisplay(control);
    };
    int major = 0;
    int minor = 0;
    if (!XRecordQueryVersion(control, &major, &minor)) {
        closeBoth();
        return fail(QStringLiteral("the X server has no RECORD extension"));
    }
    XRecordRange* range = XRecordAllocRange();
    if (!range) {
        closeBoth();
        return fail(QStringLiteral("out of memory for the RECORD range"));
    }
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext context = 0;
    int code = 0;
    {
        X11ErrorTrap trap(control);
        context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        code = trap.finish();
    }
    XFree(range);
    if (!context || code != 0) {
        closeBoth();
        return fail(QStringLiteral("the X server refused a RECORD context (error %1)").arg(code));
    }

    // Keyboard-map changes arrive on the control connection.
    int opcode = 0;
    int xkbEventBase = -1;
    int xkbErrorBase = 0;
    int xkbMajor = XkbMajorVersion;
    int xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(control, &opcode, &xkbEventBase, &xkbErrorBase, &xkbMajor, &xkbMinor)) {
        const unsigned long mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(control, XkbUseCoreKbd, mask, mask);
    } else {
        xkbEventBase = -1;
    }
    XFlush(control);
    return std::unique_ptr<X11Record>(new X11Record(control, data, context, xkbEventBase));
}

X11Record::X11Record(Display* control, Display* data, unsigned long context, int xkbEventBase)
    : m_control(control)
    , m_data(data)
    , m_context(context)
    , m_xkbEventBase(xkbEventBase)
{
    // Our connections only serve the hooks: losing them must not end Sayo. The exit handlers mark the hooks lost.
    x11errors::adopt(m_control, x11errors::OnLoss::Survive);
    x11errors::adopt(m_data, x11errors::OnLoss::Survive);
    XSetIOErrorExitHandler(m_control, &X11RecordCallbacks::connectionLost, this);
    XSetIOErrorExitHandler(m_data, &X11RecordCallbacks::connectionLost, this);

    m_dataNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_data), QSocketNotifier::Read);
    m_dataNotifier->setEnabled(false);
    QObject::connect(m_dataNotifier.get(), &QSocketNotifier::activated, [this] { serviceData(); });
    m_controlNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_control), QSocketNotifier::Read);
    QObject::connect(m_controlNotifier.get(), &QSocketNotifier::activated, [this] { serviceControl(); });
}

X11Record::~X11Record()
{
    m_mouseHandler = nullptr;
    m_keyHandler = nullptr;
    disable();
    m_dataNotifier.reset();
    m_controlNotifier.reset();
    if (m_keymap)
        XkbFreeKeyboard(m_keymap, 0, True);
    if (!m_lost) {
        X11ErrorTrap trap(m_control);
        XRecordFreeContext(m_control, m_context);
        trap.finish();
    }
    x11errors::release(m_data);
    x11errors::release(m_control);
    XCloseDisplay(m_data);
    XCloseDisplay(m_control);
}

void X11Record::setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler)
{
    m_mouseHandler = std::move(handler);
    updateRecording();
}

void X11Record::setKeyMonitor(std::function<void(const QString&)> handler)
{
    m_keyHandler = std::move(handler);
    updateRecording();
}

void X11Record::updateRecording()
{
    const bool wanted = m_mouseHandler || m_keyHandler;
    if (wanted && !m_enabled)
        enable();
    else if (!wanted && m_enabled)
        disable();
}

bool X11Record::enable()
{
    if (m_lost)
        return false;
    // A stream that did not end in time is waited for once more: the server
    // refuses to enable a context that is still recording.
    if (m_streamOpen && !waitForEndOfData())
        return false;
    m_pending.clear();
    m_keymapStale = true; // the map may have changed while nobody listened
    if (!XRecordEnableContextAsync(m_data, m_context, &X11RecordCallbacks::recorded, reinterpret_cast<XPointer>(this)))
        return false;
    XFlush(m_data);
    m_streamOpen = true;
    m_enabled = !m_lost;
    if (m_enabled)
        m_dataNotifier->setEnabled(true);
    return m_enabled;
}

void X11Record::disable()
{
    if (!m_enabled)
        return;
    m_enabled = false;
    if (m_dataNotifier)
        m_dataNotifier->setEnabled(false);
    if (m_lost)
        return;
    {
        X11ErrorTrap trap(m_control);
        XRecordDisableContext(m_control, m_context);
        trap.finish();
    }
    waitForEndOfData();
}

bool X11Record::waitForEndOfData()
{
    const QDeadlineTimer deadline(DisableTimeoutMs);
    while (m_streamOpen && !m_lost && !deadline.hasExpired()) {
        pollfd fd{ConnectionNumber(m_data), POLLIN, 0};
        const int ready = poll(&fd, 1, int(std::max<qint64>(deadline.remainingTime(), 1)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            X11ErrorTrap trap(m_data);
            XRecordProcessReplies(m_data);
        }
    }
    m_pending.clear(); // recorded while nobody listened
    return !m_streamOpen && !m_lost;
}

void X11Record::serviceControl()
{
    if (m_lost)
        return;
    X11ErrorTrap trap(m_control);
    while (!m_lost && XPending(m_control) > 0) {
        XEvent event;
        XNextEvent(m_control, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            m_keymapStale = true;
        } else if (m_xkbEventBase >= 0 && event.type == m_xkbEventBase) {
            m_keymapStale = true; // XkbMapNotify or XkbNewKeyboardNotify
        }
    }
}

void X11Record::serviceData()
{
    if (m_lost || !m_enabled)
        return;
    // A keyboard-map change sent before these key events is read first.
    serviceControl();
    {
        X11ErrorTrap trap(m_data);
        XRecordProcessReplies(m_data);
    }
    std::vector<Recorded> events;
    events.swap(m_pending);
    deliver(events);
}

void X11Record::deliver(const std::vector<Recorded>& events)
{
    for (const Recorded& e : events) {
        if (!m_enabled)
            return;
        if (e.type == ButtonPress || e.type == ButtonRelease) {
            if (!m_mouseHandler || e.detail < 1 || e.detail > 3)
                continue;
            MouseButtonEvent event;
            event.button = e.detail == 1 ? MouseButtonEvent::Left
                                         : (e.detail == 2 ? MouseButtonEvent::Middle : MouseButtonEvent::Right);
            event.down = e.type == ButtonPress;
            event.position = e.root;
            auto handler = m_mouseHandler; // the handler may replace itself
            handler(event);
        } else if (e.type == KeyPress && m_keyHandler) {
            const QString text = keyTextFor(e.detail, e.state);
            if (text.isEmpty())
                continue;
            auto handler = m_keyHandler;
            handler(text);
        }
    }
}

QString X11Record::keyTextFor(int keycode, unsigned state)
{
    if (m_keymapStale || !m_keymap) {
        if (m_keymap)
            XkbFreeKeyboard(m_keymap, 0, True);
        X11ErrorTrap trap(m_control);
        m_keymap = XkbGetMap(m_control, XkbAllClientInfoMask, XkbUseCoreKbd);
        if (trap.finish() != 0 && m_keymap) {
            XkbFreeKeyboard(m_keymap, 0, True);
            m_keymap = nullptr;
        }
        m_keymapStale = false;
    }
    KeySym keysym = NoSymbol;
    unsigned int consumed = 0;
    if (!m_keymap || !XkbTranslateKeyCode(m_keymap, KeyCode(keycode), state, &consumed, &keysym) || keysym == NoSymbol)
        return {};
    // Caps Lock on a key whose type ignores it still types the capital letter.
    if ((state & LockMask) && !(consumed & LockMask)) {
        KeySym lower = NoSymbol;
        KeySym upper = NoSymbol;
        XConvertCase(keysym, &lower, &upper);
        keysym = upper;
    }
    if (isModifierKeysym(keysym))
        return {};
    const QString text = keyText(keysym);
    return text.isEmpty() ? legacyKeyText(keysym) : text;
}

QString X11Record::keyText(unsigned long keysym)
{
    if (keysym == NoSymbol || isModifierKeysym(keysym))
        return {};
    if (const char32_t c = keysymCharacter(keysym))
        return QString::fromUcs4(&c, 1);
    return namedKey(keysym);
}

QString X11Record::legacyKeyText(unsigned long keysym)
{
    // Older keysym sets (Cyrillic, Greek, Latin-2 ...) convert through the locale.
    char buffer[16] = {};
    int extra = 0;
    KeySym sym = keysym;
    const int length = XkbTranslateKeySym(m_control, &sym, 0, buffer, sizeof buffer - 1, &extra);
    if (length > 0 && static_cast<unsigned char>(buffer[0]) >= 0x20) {
        const QString text = QString::fromLocal8Bit(buffer, length);
        if (!text.isEmpty() && !text.contains(QChar::ReplacementCharacter))
            return text;
    }
    const char* name = XKeysymToString(keysym);
    return name ? QStringLiteral("{%1}").arg(QString::fromLatin1(name)) : QString();
}

void X11Record::connectionLost()
{
    // Called by Xlib from inside a call on the broken connection: only mark it.
    m_lost = true;
    m_enabled = false;
    if (m_dataNotifier)
        m_dataNotifier->setEnabled(false);
    if (m_controlNotifier)
        m_controlNotifier->setEnabled(false);
}

} // namespace sayo
