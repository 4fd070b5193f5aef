#include "X11Desktop.h"

#include "AtspiDialogs.h"
#include "X11Clipboard.h"
#include "X11Connection.h"
#include "X11Grab.h"
#include "X11KeyMap.h"
#include "X11Record.h"
#include "X11Windows.h"
#include "platform/VirtualKeys.h"
#include "platform/linux/LinuxDrives.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTimer>

namespace sayo {
namespace {

constexpr int ActivateTimeoutMs = 1000;
constexpr int PingTimeoutMs = 500;
constexpr int ModifierReleaseTimeoutMs = 2000;

template <typename Handler, typename... Args> void callSafely(const Handler& handler, Args... args)
{
    if (!handler)
        return;
    Handler copy = handler;
    try {
        copy(args...);
    } catch (...) {
    }
}

// The tray icon, drawn here so that it needs no file: a microphone.
QIcon microphoneIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2a, 0x6f, 0xb8));
    p.drawRoundedRect(QRectF(22, 4, 20, 36), 10, 10);
    QPen stand(QColor(0x1d, 0x3d, 0x63), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(stand);
    p.setBrush(Qt::NoBrush);
    QPainterPath cradle;
    cradle.moveTo(14, 26);
    cradle.cubicTo(14, 52, 50, 52, 50, 26);
    p.drawPath(cradle);
    p.drawLine(QPointF(32, 47), QPointF(32, 58));
    p.drawLine(QPointF(22, 59), QPointF(42, 59));
    return QIcon(pixmap);
}

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Exclamation: return QMessageBox::Warning;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

std::vector<std::pair<QMessageBox::StandardButton, MsgButton>> buttonSet(MsgButtons buttons)
{
    using B = QMessageBox;
    switch (buttons) {
    case MsgButtons::OK: return {{B::Ok, MsgButton::OK}};
    case MsgButtons::OKCancel: return {{B::Ok, MsgButton::OK}, {B::Cancel, MsgButton::Cancel}};
    case MsgButtons::YesNo: return {{B::Yes, MsgButton::Yes}, {B::No, MsgButton::No}};
    case MsgButtons::YesNoCancel:
        return {{B::Yes, MsgButton::Yes}, {B::No, MsgButton::No}, {B::Cancel, MsgButton::Cancel}};
    case MsgButtons::RetryCancel: return {{B::Retry, MsgButton::Retry}, {B::Cancel, MsgButton::Cancel}};
    }
    return {{B::Ok, MsgButton::OK}};
}

} // namespace
} // namespace sayo

// Xlib's macros (None, Bool, Status ...) clash with names above: its headers come last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sayo {

std::unique_ptr<X11Desktop> X11Desktop::connect(Trace& trace, QString* error)
{
    try {
        std::unique_ptr<X11Connection> connection = X11Connection::open({}, error);
        if (!connection)
            return nullptr;
        return std::unique_ptr<X11Desktop>(new X11Desktop(trace, std::move(connection)));
    } catch (...) {
        if (error)
            *error = QStringLiteral("the X11 desktop could not start");
        return nullptr;
    }
}

X11Desktop::X11Desktop(Trace& trace, std::unique_ptr<X11Connection> connection)
    : m_trace(trace)
    , m_x(std::move(connection))
    , m_keys(std::make_unique<X11KeyMap>())
    , m_context(std::make_unique<QObject>())
{
    Display* d = m_x->display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor);
    // Held hot keys then repeat as presses only, which the hot keys ignore.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(d, True, &detectable);
    // Ping replies arrive on the root (GTK: SubstructureNotify, Qt: StructureNotify); the lock follows the active
    // window.
    m_x->addEventMask(m_x->root(), SubstructureNotifyMask | StructureNotifyMask | PropertyChangeMask);
    *m_keys = X11KeyMap::load(d);
    m_windows = std::make_unique<X11Windows>(*m_x);
    m_hotKeys = std::make_unique<X11HotKeys>(*m_x, *m_keys);
    m_lock = std::make_unique<X11KeyboardLock>(*m_x);
    m_lastForeground = m_windows->active();
    m_listener = m_x->addListener([this](const XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.window == m_x->root()) {
            onRootProperty(e.xproperty.atom);
            return;
        }
        if (e.type != MappingNotify || e.xmapping.request == MappingPointer)
            return;
        XMappingEvent mapping = e.xmapping;
        XRefreshKeyboardMapping(&mapping);
        reloadKeyMap();
    });
}

X11Desktop::~X11Desktop()
{
    m_x->removeListener(m_listener);
    releaseHeldKeys();
    m_tray.reset();
    m_lock.reset();
    m_hotKeys.reset();
    m_windows.reset();
}

void X11Desktop::reloadKeyMap()
{
    *m_keys = X11KeyMap::load(m_x->display());
    m_hotKeys->regrab();
}

// ---- Windows ----

std::vector<WindowId> X11Desktop::topLevelWindows()
{
    return m_windows->clients();
}

bool X11Desktop::isWindow(WindowId w)
{
    return m_windows->exists(w);
}

bool X11Desktop::isVisible(WindowId w)
{
    return m_windows->isVisible(w);
}

WindowId X11Desktop::parent(WindowId)
{
    return 0;
}

WindowId X11Desktop::owner(WindowId w)
{
    return m_windows->owner(w);
}

bool X11Desktop::isToolWindow(WindowId w)
{
    return m_windows->isToolWindow(w);
}

bool X11Desktop::isAppWindow(WindowId w)
{
    return m_windows->isAppWindow(w);
}

QString X11Desktop::windowClass(WindowId w)
{
    return m_windows->windowClass(w);
}

QString X11Desktop::title(WindowId w)
{
    return m_windows->title(w);
}

bool X11Desktop::setTitle(WindowId w, const QString& title)
{
    if (!m_windows->setTitle(w, title))
        return false;
    m_trace(QStringLiteral("title %1 %2").arg(w).arg(Trace::quote(title)));
    return true;
}

bool X11Desktop::isMinimized(WindowId w)
{
    return m_windows->isMinimized(w);
}

bool X11Desktop::showWindow(WindowId w, ShowCommand how)
{
    if (!m_windows->exists(w))
        return false;
    switch (how) {
    case ShowCommand::Hide: return m_windows->withdraw(w);
    case ShowCommand::Minimize: return m_windows->minimize(w);
    case ShowCommand::Maximize: return m_windows->setMaximized(w, true);
    case ShowCommand::Restore:
        // A minimized window comes back as it was; a shown one leaves its maximized state.
        if (m_windows->isVisible(w) && !m_windows->isMinimized(w) && m_windows->isMaximized(w))
            return m_windows->setMaximized(w, false);
        [[fallthrough]];
    case ShowCommand::Normal:
        if (!m_windows->isVisible(w))
            m_windows->map(w);
        m_windows->activate(w, ActivateTimeoutMs);
        return true;
    case ShowCommand::Show:
        // Shows the window in its current state: a minimized window stays minimized.
        if (!m_windows->isVisible(w))
            m_windows->map(w);
        if (!m_windows->isMinimized(w))
            m_windows->activate(w, ActivateTimeoutMs);
        return true;
    }
    return false;
}

qint64 X11Desktop::windowThread(WindowId w)
{
    return m_windows->pid(w);
}

WindowId X11Desktop::foreground()
{
    return m_windows->active();
}

bool X11Desktop::setForeground(WindowId w)
{
    if (!m_windows->exists(w))
        return false;
    m_trace(QStringLiteral("activate %1").arg(w));
    return m_windows->activate(w, ActivateTimeoutMs);
}

bool X11Desktop::minimizeAllWindows()
{
    m_trace(QStringLiteral("minimize-all"));
    return m_windows->showDesktop();
}

std::optional<QStringList> X11Desktop::dialogTexts(WindowId w)
{
    if (!m_windows->isDialog(w))
        return std::nullopt;
    if (!m_dialogs)
        m_dialogs = std::make_unique<AtspiDialogReader>();
    // A dialog whose texts cannot be read is still a dialog.
    return m_dialogs->dialogTexts(m_windows->pid(w), m_windows->title(w)).value_or(QStringList());
}

// ---- Keys ----

int X11Desktop::keyScan(QChar c)
{
    return m_keys->keyScan(c);
}

QChar X11Desktop::keyChar(int vk)
{
    return m_keys->keyChar(vk);
}

int X11Desktop::scanCode(int vk)
{
    return m_keys->keycodeForVk(vk);
}

bool X11Desktop::injectKey(const KeyEvent& e)
{
    m_trace(QStringLiteral("key %1 %2").arg(e.down ? QLatin1String("down") : QLatin1String("up")).arg(e.vk));
    const int keycode = m_keys->keycodeForVk(e.vk);
    if (!m_hasXTest || keycode == 0)
        return false;
    if (e.down && !m_batchOpen) {
        waitForModifiersReleased();
        m_batchOpen = true;
        // clsKeyboard sends no end of batch: the next turn of the event loop ends it.
        QTimer::singleShot(0, m_context.get(), [this] { m_batchOpen = false; });
    }
    m_lock->suspendForInjection();
    if (!XTestFakeKeyEvent(m_x->display(), static_cast<unsigned int>(keycode), e.down ? True : False, CurrentTime))
        return false;
    if (e.down)
        m_held.insert(keycode);
    else
        m_held.erase(keycode);
    XFlush(m_x->display());
    return true;
}

void X11Desktop::waitForModifiersReleased()
{
    static constexpr unsigned long Modifiers[] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
        XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_Super_L, XK_Super_R, XK_ISO_Level3_Shift};
    std::vector<int> codes;
    for (unsigned long sym : Modifiers) {
        const int code = m_keys->keycodeForKeysym(sym);
        // Modifiers that Sayo holds itself (clsKeyboard) are no reason to wait.
        if (code != 0 && !m_held.count(code))
            codes.push_back(code);
    }
    m_x->waitUntil(
        [&] {
            char keys[32] = {};
            XQueryKeymap(m_x->display(), keys);
            for (int code : codes) {
                if (keys[code / 8] & (1 << (code % 8)))
                    return false;
            }
            return true;
        },
        ModifierReleaseTimeoutMs);
}

bool X11Desktop::waitForInputProcessed()
{
    Display* d = m_x->display();
    XSync(d, False);
    m_batchOpen = false;
    const WindowId target = m_windows->active();
    Atom* protocols = nullptr;
    int count = 0;
    bool answersPing = false;
    const unsigned long ping = m_x->atom("_NET_WM_PING");
    {
        X11Connection::ErrorTrap trap(*m_x);
        if (target != 0 && XGetWMProtocols(d, target, &protocols, &count)) {
            for (int i = 0; i < count; ++i)
                answersPing = answersPing || protocols[i] == ping;
        }
        if (protocols)
            XFree(protocols);
    }
    // The reply to one ping proves the window has read our keys; a Qt window may still hand them to its
    // widgets later in the same pass, so a second round trip waits until that pass is over.
    const bool answered = !answersPing || (pingWindow(target) && pingWindow(target));
    m_lock->resume();
    return answered;
}

bool X11Desktop::pingWindow(WindowId target)
{
    const unsigned long ping = m_x->atom("_NET_WM_PING");
    const long id = static_cast<long>(0x7f000000UL + (++m_pingSerial & 0xffffff));
    const unsigned long protocolsAtom = m_x->atom("WM_PROTOCOLS");
    bool answered = false;
    const int listener = m_x->addListener([&](const XEvent& e) {
        answered = answered
            || (e.type == ClientMessage && e.xclient.message_type == protocolsAtom
                && static_cast<unsigned long>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == id);
    });
    if (m_x->sendClientMessage(target, target, protocolsAtom,
                               {static_cast<long>(ping), id, static_cast<long>(target)}, NoEventMask))
        m_x->waitUntil([&] { return answered; }, PingTimeoutMs);
    m_x->removeListener(listener);
    return answered;
}

bool X11Desktop::isKeyToggled(int vk)
{
    Display* d = m_x->display();
    const int code = m_keys->keycodeForVk(vk);
    if (code != 0) {
        char keys[32] = {};
        XQueryKeymap(d, keys);
        if (keys[code / 8] & (1 << (code % 8)))
            return true;
    }
    const char* indicator = vk == vk::Capital ? "Caps Lock"
        : vk == vk::NumLock                   ? "Num Lock"
        : vk == vk::Scroll                    ? "Scroll Lock"
                                              : nullptr;
    if (!indicator)
        return false;
    Bool on = False;
    return XkbGetNamedIndicator(d, m_x->atom(indicator), nullptr, &on, nullptr, nullptr) && on;
}

void X11Desktop::releaseHeldKeys()
{
    if (m_held.empty())
        return;
    for (int keycode : m_held)
        XTestFakeKeyEvent(m_x->display(), static_cast<unsigned int>(keycode), False, CurrentTime);
    m_held.clear();
    XSync(m_x->display(), False);
}

// ---- Clipboard ----

X11Clipboard& X11Desktop::clipboard()
{
    if (!m_clipboard)
        m_clipboard = std::make_unique<X11Clipboard>(*m_x);
    return *m_clipboard;
}

bool X11Desktop::clipboardHasText()
{
    return clipboard().hasText();
}

QString X11Desktop::clipboardText()
{
    return clipboard().text();
}

bool X11Desktop::setClipboardText(const QString& text)
{
    m_trace(QStringLiteral("clipboard %1").arg(Trace::quote(text)));
    return clipboard().setText(text);
}

bool X11Desktop::clearClipboard()
{
    m_trace(QStringLiteral("clipboard \"\""));
    return clipboard().clear();
}

bool X11Desktop::waitForClipboardFetch(int timeoutMs)
{
    return clipboard().waitForFetch(timeoutMs);
}

// ---- Hot keys and the keyboard lock ----

bool X11Desktop::registerHotKey(int id, int modifiers, int vk)
{
    const bool ok = m_hotKeys->add(id, modifiers, vk);
    m_trace(QStringLiteral("hotkey register %1 %2 %3%4")
                .arg(id)
                .arg(modifiers)
                .arg(vk)
                .arg(ok ? QString() : QStringLiteral(" -> failed")));
    return ok;
}

bool X11Desktop::unregisterHotKey(int id)
{
    if (!m_hotKeys->remove(id))
        return false;
    m_trace(QStringLiteral("hotkey unregister %1").arg(id));
    return true;
}

void X11Desktop::setForegroundHandler(std::function<void(WindowId)> handler)
{
    m_foregroundHandler = std::move(handler);
}

void X11Desktop::onRootProperty(unsigned long atom)
{
    if (atom != m_x->atom("_NET_ACTIVE_WINDOW"))
        return;
    const WindowId now = m_windows->active();
    if (now == m_lastForeground)
        return;
    m_lastForeground = now;
    // Events are also read inside Sayo's own waits; the handler runs from the event loop instead.
    QTimer::singleShot(0, m_context.get(), [this, now] {
        if (m_foregroundHandler)
            m_foregroundHandler(now);
    });
}

void X11Desktop::setHotKeyHandler(std::function<void(int id)> handler)
{
    m_hotKeys->setHandler(std::move(handler));
}

int X11Desktop::hookKeyboard()
{
    return m_lock->hook();
}

bool X11Desktop::setKeyboardPassthru(int handle, bool pass)
{
    return m_lock->setPassthru(handle, pass);
}

bool X11Desktop::keyboardGrabbed() const
{
    return m_lock->grabbed();
}

bool X11Desktop::unhookKeyboard(int handle)
{
    return m_lock->unhook(handle);
}

// ---- Global hooks ----

X11Record* X11Desktop::record()
{
    if (!m_recordTried) {
        m_recordTried = true;
        QString error;
        m_record = X11Record::start(m_x->displayName(), &error);
    }
    return m_record.get();
}

void X11Desktop::setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler)
{
    if (!handler && !m_record)
        return;
    if (X11Record* r = record())
        r->setMouseButtonHook(std::move(handler));
}

void X11Desktop::setKeyMonitor(std::function<void(const QString&)> handler)
{
    if (!handler && !m_record)
        return;
    if (X11Record* r = record())
        r->setKeyMonitor(std::move(handler));
}

// ---- Screen and input facts ----

Point X11Desktop::cursorPosition()
{
    return m_windows->cursorPosition();
}

Rect X11Desktop::screenRect()
{
    return m_windows->screenRect();
}

Rect X11Desktop::workArea()
{
    return m_windows->workArea();
}

int X11Desktop::doubleClickTime()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool X11Desktop::lockWindowUpdate(WindowId w)
{
    return w == 0 || m_windows->exists(w);
}

DriveType X11Desktop::driveType(QChar letter)
{
    return driveTypeForLetter(letter);
}

QString X11Desktop::driveRoot(QChar letter)
{
    return driveRootForLetter(letter);
}

// ---- Tray icon and message boxes ----

bool X11Desktop::addTrayIcon(const QString& tip)
{
    if (!m_tray) {
        m_tray = std::make_unique<QSystemTrayIcon>(microphoneIcon());
        QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_context.get(),
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger: callSafely(m_trayHandler, TrayActivation::Click); break;
                case QSystemTrayIcon::DoubleClick: callSafely(m_trayHandler, TrayActivation::DoubleClick); break;
                case QSystemTrayIcon::Context: callSafely(m_trayHandler, TrayActivation::RightClick); break;
                default: break;
                }
            });
    }
    m_tray->setToolTip(tip);
    m_tray->show(); // shows up as soon as a tray host runs, even one that starts later
    m_trace(QStringLiteral("tray add %1").arg(Trace::quote(tip)));
    return true;
}

bool X11Desktop::removeTrayIcon()
{
    if (!m_tray)
        return false;
    m_tray.reset();
    m_trace(QStringLiteral("tray remove"));
    return true;
}

void X11Desktop::setTrayHandler(std::function<void(TrayActivation)> handler)
{
    m_trayHandler = std::move(handler);
}

MsgButton X11Desktop::messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons)
{
    const auto set = buttonSet(buttons);
    MsgButton answer = set.front().second;
    try {
        QMessageBox box(qtIcon(icon), title, text);
        for (const auto& [standard, mine] : set)
            box.addButton(standard);
        box.setDefaultButton(set.front().first);
        box.exec();
        // Closing the box picks its escape button, which Qt chooses among the buttons.
        const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
        for (const auto& [standard, mine] : set) {
            if (standard == clicked)
                answer = mine;
        }
    } catch (...) {
    }
    m_trace(messageBoxTraceLine(icon, title, text, answer));
    return answer;
}

} // namespace sayo
