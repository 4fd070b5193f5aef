#pragma once

#include "X11KeyMap.h"
#include "platform/KeyOutput.h"
#include "platform/Trace.h"
#include "platform/Types.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QObject;

namespace sayo {

class X11Connection;
class X11KeyboardLock;
class X11Windows;

/// Sayo's keys on X11: XTest key events into the focused window, in the
/// server's current keyboard map, which is read again whenever it changes.
///
/// Keys: before the first key of a batch it waits (up to 2 s) until the user
/// has let go of Shift, Ctrl, Alt and Super, and refuses the batch's keys when
/// one is still held; waitForInputProcessed() ends the batch with a ping
/// round trip to the foreground window (up to 500 ms).
/// The keyboard lock lets go of its grab around Sayo's own keys. Every key
/// Sayo holds is released when this object is destroyed.
///
/// Threading: GUI thread only. The connection, the windows and the lock must
/// outlive this object. Errors: false / 0 on failure; nothing throws.
class X11KeyOutput : public KeyOutput {
public:
    X11KeyOutput(X11Connection& x, Trace& trace, X11Windows& windows, X11KeyboardLock& lock);
    ~X11KeyOutput() override;
    X11KeyOutput(const X11KeyOutput&) = delete;
    X11KeyOutput& operator=(const X11KeyOutput&) = delete;

    int keyScan(QChar c) override { return m_keys.keyScan(c); }
    QChar keyChar(int vk) override { return m_keys.keyChar(vk); }
    /// The X keycode of vk in the current keyboard map; 0 when there is none.
    int scanCode(int vk) override { return m_keys.keycodeForVk(vk); }
    bool waitForModifiersReleased() override;
    bool injectKey(const KeyEvent& e) override;
    bool waitForInputProcessed() override;
    bool isKeyToggled(int vk) override;

    /// The current keyboard map; the reference stays valid, its contents change with the server's map.
    const X11KeyMap& keyMap() const { return m_keys; }
    /// Called (from inside event dispatch) after the keyboard map was read again.
    void setKeyMapHandler(std::function<void()> handler) { m_mapChanged = std::move(handler); }
    /// Keycodes the wait for the modifiers also waits for: the keys of Sayo's hot keys. While one is still down its
    /// passive grab holds the keyboard, and keys sent then would reach Sayo instead of the window in front (the
    /// user who lets go of Ctrl before the 3 of Control+3).
    void setAlsoAwaited(std::function<std::vector<int>()> keycodes) { m_alsoAwaited = std::move(keycodes); }
    /// The keycodes Sayo holds down right now (for checks).
    const std::set<int>& heldKeycodes() const { return m_held; }

private:
    /// One _NET_WM_PING round trip; false when the window did not answer in time.
    bool pingWindow(WindowId target);
    void reloadKeyMap();
    void releaseHeldKeys();

    X11Connection& m_x;
    Trace& m_trace;
    X11Windows& m_windows;
    X11KeyboardLock& m_lock;
    X11KeyMap m_keys;
    std::function<void()> m_mapChanged;
    std::function<std::vector<int>()> m_alsoAwaited;
    std::set<int> m_held; // keycodes Sayo pressed and has not released
    bool m_batchOpen = false;
    bool m_batchRefused = false; // the user still held a modifier when the batch opened
    bool m_hasXTest = false;
    int m_listener = 0;
    unsigned long m_pingSerial = 0;
    std::unique_ptr<QObject> m_context;
};

} // namespace sayo
