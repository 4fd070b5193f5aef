#include "X11KeyOutput.h"

#include "X11Connection.h"
#include "X11Grab.h"
#include "X11Windows.h"
#include "platform/VirtualKeys.h"

#include <QObject>
#include <QTimer>

#include <vector>

// Xlib's macros (None, Bool, Status ...) clash with names above: its headers come last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sayo {
namespace {

constexpr int PingTimeoutMs = 500;
constexpr int ModifierReleaseTimeoutMs = 2000;
// Ping replies arrive on the root (GTK: SubstructureNotify, Qt: StructureNotify).
constexpr long PingReplyMask = SubstructureNotifyMask | StructureNotifyMask;

} // namespace

X11KeyOutput::X11KeyOutput(X11Connection& x, Trace& trace, X11Windows& windows, X11KeyboardLock& lock)
    : m_x(x)
    , m_trace(trace)
    , m_windows(windows)
    , m_lock(lock)
    , m_context(std::make_unique<QObject>())
{
    Display* d = m_x.display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor);
    m_x.addEventMask(m_x.root(), PingReplyMask);
    m_keys = X11KeyMap::load(d);
    m_listener = m_x.addListener([this](const XEvent& e) {
        if (e.type != MappingNotify || e.xmapping.request == MappingPointer)
            return;
        XMappingEvent mapping = e.xmapping;
        XRefreshKeyboardMapping(&mapping);
        reloadKeyMap();
    });
}

X11KeyOutput::~X11KeyOutput()
{
    m_x.removeListener(m_listener);
    releaseHeldKeys();
    m_x.removeEventMask(m_x.root(), PingReplyMask);
}

void X11KeyOutput::reloadKeyMap()
{
    m_keys = X11KeyMap::load(m_x.display());
    if (m_mapChanged)
        m_mapChanged();
}

bool X11KeyOutput::injectKey(const KeyEvent& e)
{
    m_trace(QStringLiteral("key %1 %2").arg(e.down ? QLatin1String("down") : QLatin1String("up")).arg(e.vk));
    const int keycode = m_keys.keycodeForVk(e.vk);
    if (!m_hasXTest || keycode == 0)
        return false;
    if (e.down && !m_batchOpen)
        waitForModifiersReleased();
    // The user still holds a modifier: the key would be a shortcut. Only releases of Sayo's own keys go out.
    if (m_batchRefused && (e.down || !m_held.count(keycode)))
        return false;
    m_lock.suspendForInjection();
    if (!XTestFakeKeyEvent(m_x.display(), static_cast<unsigned int>(keycode), e.down ? True : False, CurrentTime))
        return false;
    if (e.down)
        m_held.insert(keycode);
    else
        m_held.erase(keycode);
    XFlush(m_x.display());
    return true;
}

bool X11KeyOutput::waitForModifiersReleased()
{
    static constexpr unsigned long Modifiers[] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R, XK_Alt_L,
        XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_Super_L, XK_Super_R, XK_ISO_Level3_Shift};
    std::vector<int> codes;
    for (unsigned long sym : Modifiers) {
        const int code = m_keys.keycodeForKeysym(sym);
        // Modifiers that Sayo holds itself (clsKeyboard) are no reason to wait.
        if (code != 0 && !m_held.count(code))
            codes.push_back(code);
    }
    if (m_alsoAwaited) {
        for (int code : m_alsoAwaited()) {
            if (code > 0 && code < 256 && !m_held.count(code))
                codes.push_back(code);
        }
    }
    const bool released = m_x.waitUntil(
        [&] {
            char keys[32] = {};
            XQueryKeymap(m_x.display(), keys);
            for (int code : codes) {
                if (keys[code / 8] & (1 << (code % 8)))
                    return false;
            }
            return true;
        },
        ModifierReleaseTimeoutMs);
    if (!m_batchOpen) {
        m_batchOpen = true;
        // clsKeyboard sends no end of batch: the next turn of the event loop ends it.
        QTimer::singleShot(0, m_context.get(), [this] { m_batchOpen = false; });
    }
    m_batchRefused = !released;
    if (!released)
        m_trace(QStringLiteral("modifier still held after %1 ms").arg(ModifierReleaseTimeoutMs));
    return released;
}

bool X11KeyOutput::waitForInputProcessed()
{
    Display* d = m_x.display();
    XSync(d, False);
    m_batchOpen = false;
    const WindowId target = m_windows.foreground();
    Atom* protocols = nullptr;
    int count = 0;
    bool answersPing = false;
    const unsigned long ping = m_x.atom("_NET_WM_PING");
    {
        X11Connection::ErrorTrap trap(m_x);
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
    m_lock.resume();
    return answered;
}

bool X11KeyOutput::pingWindow(WindowId target)
{
    const unsigned long ping = m_x.atom("_NET_WM_PING");
    const long id = static_cast<long>(0x7f000000UL + (++m_pingSerial & 0xffffff));
    const unsigned long protocolsAtom = m_x.atom("WM_PROTOCOLS");
    bool answered = false;
    const int listener = m_x.addListener([&](const XEvent& e) {
        answered = answered
            || (e.type == ClientMessage && e.xclient.message_type == protocolsAtom
                && static_cast<unsigned long>(e.xclient.data.l[0]) == ping && e.xclient.data.l[1] == id);
    });
    if (m_x.sendClientMessage(
            target, target, protocolsAtom, {static_cast<long>(ping), id, static_cast<long>(target)}, NoEventMask))
        m_x.waitUntil([&] { return answered; }, PingTimeoutMs);
    m_x.removeListener(listener);
    return answered;
}

bool X11KeyOutput::isKeyToggled(int vk)
{
    Display* d = m_x.display();
    const int code = m_keys.keycodeForVk(vk);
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
    return XkbGetNamedIndicator(d, m_x.atom(indicator), nullptr, &on, nullptr, nullptr) && on;
}

void X11KeyOutput::releaseHeldKeys()
{
    if (m_held.empty())
        return;
    for (int keycode : m_held)
        XTestFakeKeyEvent(m_x.display(), static_cast<unsigned int>(keycode), False, CurrentTime);
    m_held.clear();
    XSync(m_x.display(), False);
}

} // namespace sayo
