#pragma once

#include "platform/Desktop.h"
#include "platform/Trace.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>

class QSystemTrayIcon;
class QObject;

namespace sayo {

class AtspiDialogReader;
class X11Clipboard;
class X11Connection;
class X11HotKeys;
class X11KeyMap;
class X11KeyboardLock;
class X11Record;
class X11Windows;

/// The desktop of a running Sayo on X11: EWMH windows, XTest keys, passive
/// key grabs for hot keys, a keyboard grab for the lock, XRecord hooks,
/// AT-SPI dialog texts, the CLIPBOARD selection, tray icon and message boxes.
///
/// Create it with connect() on the GUI thread once the QApplication exists;
/// every method then runs on that thread (see Desktop). Sayo's own actions
/// write the same trace lines as the simulated desktop.
///
/// Keys: before the first key of a batch it waits (up to 2 s) until the user
/// has let go of Shift, Ctrl, Alt and Super; waitForInputProcessed() ends the
/// batch with a ping round trip to the foreground window (up to 500 ms).
/// Every key Sayo holds is released when the desktop is destroyed.
///
/// When the connection to the X server is lost the process prints
/// "sayo: the X display was closed" and exits with status 1.
class X11Desktop : public Desktop {
public:
    /// Opens $DISPLAY. Null, with a one-line reason in *error, when no X server answers.
    static std::unique_ptr<X11Desktop> connect(Trace& trace, QString* error);
    ~X11Desktop() override;

    std::vector<WindowId> topLevelWindows() override;
    bool isWindow(WindowId w) override;
    bool isVisible(WindowId w) override;
    /// Always 0 for an existing window: only top-level client windows are known.
    WindowId parent(WindowId w) override;
    WindowId owner(WindowId w) override;
    bool isToolWindow(WindowId w) override;
    bool isAppWindow(WindowId w) override;
    QString windowClass(WindowId w) override;
    QString title(WindowId w) override;
    bool setTitle(WindowId w, const QString& title) override;
    bool isMinimized(WindowId w) override;
    bool showWindow(WindowId w, ShowCommand how) override;
    qint64 windowThread(WindowId w) override;
    WindowId foreground() override;
    bool setForeground(WindowId w) override;
    bool minimizeAllWindows() override;
    void setForegroundHandler(std::function<void(WindowId)> handler) override;
    std::optional<QStringList> dialogTexts(WindowId w) override;

    int keyScan(QChar c) override;
    QChar keyChar(int vk) override;
    /// The X keycode of vk in the current keyboard map; 0 when there is none.
    int scanCode(int vk) override;
    bool injectKey(const KeyEvent& e) override;
    bool waitForInputProcessed() override;
    bool isKeyToggled(int vk) override;

    bool clipboardHasText() override;
    QString clipboardText() override;
    bool setClipboardText(const QString& text) override;
    bool clearClipboard() override;
    bool waitForClipboardFetch(int timeoutMs) override;

    bool registerHotKey(int id, int modifiers, int vk) override;
    bool unregisterHotKey(int id) override;
    void setHotKeyHandler(std::function<void(int id)> handler) override;

    int hookKeyboard() override;
    bool setKeyboardPassthru(int handle, bool pass) override;
    bool unhookKeyboard(int handle) override;

    /// Both hooks use XRecord, started on first use; without RECORD they stay silent.
    void setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler) override;
    void setKeyMonitor(std::function<void(const QString&)> handler) override;

    Point cursorPosition() override;
    Rect screenRect() override;
    Rect workArea() override;
    int doubleClickTime() override;
    /// X11 has nothing to freeze: true for 0 or an existing window.
    bool lockWindowUpdate(WindowId w) override;

    DriveType driveType(QChar letter) override;
    QString driveRoot(QChar letter) override;

    bool addTrayIcon(const QString& tip) override;
    bool removeTrayIcon() override;
    void setTrayHandler(std::function<void(TrayActivation)> handler) override;
    MsgButton messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons) override;

    /// The keycodes Sayo holds down right now (for checks).
    const std::set<int>& heldKeycodes() const { return m_held; }
    /// Whether the keyboard lock holds its grab right now (for checks).
    bool keyboardGrabbed() const;

private:
    /// One _NET_WM_PING round trip; false when the window did not answer in time.
    bool pingWindow(WindowId target);
    X11Desktop(Trace& trace, std::unique_ptr<X11Connection> connection);
    void reloadKeyMap();
    void onRootProperty(unsigned long atom);
    void waitForModifiersReleased();
    void releaseHeldKeys();
    X11Clipboard& clipboard();
    X11Record* record();

    Trace& m_trace;
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11KeyMap> m_keys;
    std::unique_ptr<X11Windows> m_windows;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    std::unique_ptr<X11KeyboardLock> m_lock;
    std::unique_ptr<X11Clipboard> m_clipboard;
    std::unique_ptr<X11Record> m_record;
    bool m_recordTried = false;
    std::unique_ptr<AtspiDialogReader> m_dialogs;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::function<void(TrayActivation)> m_trayHandler;
    std::function<void(WindowId)> m_foregroundHandler;
    WindowId m_lastForeground = 0;
    std::unique_ptr<QObject> m_context;
    std::set<int> m_held; // keycodes Sayo pressed and has not released
    bool m_batchOpen = false;
    bool m_hasXTest = false;
    int m_listener = 0;
    unsigned long m_pingSerial = 0;
};

} // namespace sayo
