#include "X11Grab.h"

#include "X11Connection.h"
#include "X11KeyMap.h"
#include "platform/Guard.h"
#include "platform/VirtualKeys.h"

#include <QObject>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace sayo {
namespace {

constexpr int LockRetryMs = 300;

} // namespace

// ---- Hot keys ----

X11HotKeys::X11HotKeys(X11Connection& x, Trace& trace, const X11KeyMap& keys)
    : m_x(x)
    , m_trace(trace)
    , m_keys(keys)
    , m_context(std::make_unique<QObject>())
{
    // Held hot keys then repeat as presses only, which the hot keys ignore.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(m_x.display(), True, &detectable);
    readModifierMasks();
    m_listener = m_x.addListener([this](const XEvent& e) {
        if (e.type == KeyPress)
            onKeyPress(static_cast<int>(e.xkey.keycode), e.xkey.state);
        else if (e.type == KeyRelease)
            m_down.erase(static_cast<int>(e.xkey.keycode));
    });
}

X11HotKeys::~X11HotKeys()
{
    m_x.removeListener(m_listener);
    for (const auto& [id, key] : m_hotKeys)
        ungrab(key);
    XSync(m_x.display(), False);
}

bool X11HotKeys::registerHotKey(int id, int modifiers, int vk)
{
    const bool ok = add(id, modifiers, vk);
    m_trace(QStringLiteral("hotkey register %1 %2 %3%4")
                .arg(id)
                .arg(modifiers)
                .arg(vk)
                .arg(ok ? QString() : QStringLiteral(" -> failed")));
    return ok;
}

bool X11HotKeys::unregisterHotKey(int id)
{
    if (!remove(id))
        return false;
    m_trace(QStringLiteral("hotkey unregister %1").arg(id));
    return true;
}

bool X11HotKeys::add(int id, int modifiers, int vk)
{
    remove(id);
    for (const auto& [otherId, other] : m_hotKeys) {
        if (other.modifiers == modifiers && other.vk == vk)
            return false;
    }
    const HotKey key{modifiers, vk, m_keys.keycodeForVk(vk), xModifiers(modifiers)};
    if (key.keycode == 0)
        return false;
    if (!grab(key))
        return false;
    m_hotKeys[id] = key;
    return true;
}

bool X11HotKeys::remove(int id)
{
    const auto it = m_hotKeys.find(id);
    if (it == m_hotKeys.end())
        return false;
    ungrab(it->second);
    m_hotKeys.erase(it);
    XFlush(m_x.display());
    return true;
}

void X11HotKeys::regrab()
{
    for (const auto& [id, key] : m_hotKeys)
        ungrab(key);
    readModifierMasks();
    for (auto& [id, key] : m_hotKeys) {
        key.xModifiers = xModifiers(key.modifiers);
        key.keycode = m_keys.keycodeForVk(key.vk);
        // A key that vanished from the map, or that another program took meanwhile, stays silent.
        if (key.keycode != 0)
            grab(key);
    }
}

unsigned int X11HotKeys::xModifiers(int modifiers) const
{
    unsigned int mask = 0;
    if (modifiers & vk::ModAlt)
        mask |= m_altMask;
    if (modifiers & vk::ModControl)
        mask |= ControlMask;
    if (modifiers & vk::ModShift)
        mask |= ShiftMask;
    if (modifiers & vk::ModWin)
        mask |= m_superMask;
    return mask;
}

void X11HotKeys::readModifierMasks()
{
    m_altMask = Mod1Mask;
    m_superMask = Mod4Mask;
    m_numLockMask = Mod2Mask;
    XModifierKeymap* map = XGetModifierMapping(m_x.display());
    if (!map)
        return;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0)
                continue;
            const KeySym sym = XkbKeycodeToKeysym(m_x.display(), code, 0, 0);
            const unsigned int mask = 1U << modifier;
            if (sym == XK_Num_Lock)
                m_numLockMask = mask;
            else if (modifier >= Mod1MapIndex && (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L))
                m_altMask = mask;
            else if (modifier >= Mod1MapIndex && (sym == XK_Super_L || sym == XK_Super_R))
                m_superMask = mask;
        }
    }
    XFreeModifiermap(map);
}

bool X11HotKeys::grab(const HotKey& key)
{
    const unsigned int variants[] = {0, LockMask, m_numLockMask, LockMask | m_numLockMask};
    Display* d = m_x.display();
    for (unsigned int variant : variants) {
        X11Connection::ErrorTrap trap(m_x);
        XGrabKey(d, key.keycode, key.xModifiers | variant, m_x.root(), False, GrabModeAsync, GrabModeAsync);
        if (trap.finish() != 0) {
            // Taken by another program: give back what we got. Ungrabbing never touches other clients' grabs.
            ungrab(key);
            return false;
        }
    }
    return true;
}

void X11HotKeys::ungrab(const HotKey& key)
{
    const unsigned int variants[] = {0, LockMask, m_numLockMask, LockMask | m_numLockMask};
    X11Connection::ErrorTrap trap(m_x);
    for (unsigned int variant : variants)
        XUngrabKey(m_x.display(), key.keycode, key.xModifiers | variant, m_x.root());
    trap.finish();
}

std::vector<int> X11HotKeys::keycodes() const
{
    std::vector<int> codes;
    for (const auto& [id, key] : m_hotKeys)
        codes.push_back(key.keycode);
    return codes;
}

void X11HotKeys::onKeyPress(int keycode, unsigned int state)
{
    if (!m_down.insert(keycode).second)
        return; // a repeat of a key still held
    const unsigned int relevant = ShiftMask | ControlMask | m_altMask | m_superMask;
    for (const auto& [id, key] : m_hotKeys) {
        if (key.keycode == keycode && (state & relevant) == key.xModifiers) {
            const int hotKeyId = id;
            QTimer::singleShot(0, m_context.get(), [this, hotKeyId] { callHandler(m_handler, hotKeyId); });
            return;
        }
    }
}

// ---- Keyboard lock ----

X11KeyboardLock::X11KeyboardLock(X11Connection& x)
    : m_x(x)
    , m_context(std::make_unique<QObject>())
{
    m_retry = new QTimer(m_context.get());
    m_retry->setInterval(LockRetryMs);
    QObject::connect(m_retry, &QTimer::timeout, m_context.get(), [this] { tryGrab(); });
    m_x.addEventMask(m_x.root(), PropertyChangeMask);
    // A menu that held the keyboard usually closes when another window becomes active.
    m_listener = m_x.addListener([this](const XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.window == m_x.root()
            && e.xproperty.atom == m_x.atom("_NET_ACTIVE_WINDOW"))
            tryGrab();
    });
}

X11KeyboardLock::~X11KeyboardLock()
{
    m_x.removeListener(m_listener);
    m_x.removeEventMask(m_x.root(), PropertyChangeMask);
    release();
}

int X11KeyboardLock::hookKeyboard()
{
    release();
    m_handle = ++m_lastHandle;
    m_block = false;
    return m_handle;
}

bool X11KeyboardLock::setKeyboardPassthru(int handle, bool pass)
{
    if (handle == 0 || handle != m_handle)
        return false;
    m_block = !pass;
    if (m_block)
        tryGrab();
    else
        release();
    return true;
}

bool X11KeyboardLock::unhookKeyboard(int handle)
{
    if (handle == 0 || handle != m_handle)
        return false;
    release();
    m_handle = 0;
    m_block = false;
    return true;
}

void X11KeyboardLock::suspendForInjection()
{
    if (!blocking() || m_suspended)
        return;
    m_suspended = true;
    release();
    QTimer::singleShot(0, m_context.get(), [this] { resume(); });
}

void X11KeyboardLock::resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    tryGrab();
}

void X11KeyboardLock::tryGrab()
{
    if (!blocking() || m_suspended || m_grabbed)
        return;
    const int result = XGrabKeyboard(m_x.display(), m_x.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    m_grabbed = result == GrabSuccess;
    if (m_grabbed)
        m_retry->stop();
    else if (!m_retry->isActive())
        m_retry->start();
}

void X11KeyboardLock::release()
{
    m_retry->stop();
    if (!m_grabbed)
        return;
    m_grabbed = false;
    XUngrabKeyboard(m_x.display(), CurrentTime);
    XSync(m_x.display(), False);
}

} // namespace sayo
