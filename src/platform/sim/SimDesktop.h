#pragma once

#include "platform/Desktop.h"
#include "platform/Trace.h"
#include "platform/sim/SimEditor.h"

#include <deque>
#include <map>
#include <memory>
#include <set>

namespace sayo {

/// An in-memory desktop for tests and the scenario runner.
///
/// The test (or scenario runner) plays both the user and the event loop:
/// its calls stand for what the user does, and every callback Sayo installed
/// (hot key, mouse hook, key monitor, tray) runs synchronously inside the
/// call that causes it. Sayo's own calls that change the desktop write one
/// line each to the trace. GUI thread only, like every Desktop.
///
/// Editor windows hold a SimEditor; keys reach the foreground window's
/// editor as they would reach a standard edit control. Keys that Sayo
/// injects always arrive, even while the keyboard lock blocks: the real
/// backend releases its grab around Sayo's own keys, and only the user's
/// typing is kept out.
class SimDesktop : public Desktop {
public:
    explicit SimDesktop(Trace& trace);
    ~SimDesktop() override;

    // Fields have defaults so that callers can name only the ones they need.
    struct WindowSpec {
        QString title{};
        QString className{};
        bool editor = false;
        QString text{};
        bool visible = true;
        WindowId owner = 0;
        WindowId parent = 0;
        bool tool = false;
        bool appWindow = false;
        bool minimized = false;
        bool maximized = false;
        qint64 thread = 0;
        bool dialog = false;
        QStringList dialogTexts{};
    };

    // ---- What the user (the test) does ----
    /// Adds a window on top of the z-order without focusing it. An id already
    /// in use is replaced; id 0 is ignored.
    void addWindow(WindowId id, const WindowSpec& spec);
    /// The window closes; the focus passes to the topmost remaining window.
    void removeWindow(WindowId id);
    /// The user brings the window to the front (restoring it); not traced.
    void focus(WindowId id);
    /// The user's own copy; not traced.
    void setUserClipboard(const QString& text);
    /// Drive letters not added report NoRootDir.
    void addDrive(QChar letter, DriveType type);
    /// Another program holds this key: a later registerHotKey of it fails.
    void takeHotKeyByOtherProgram(int modifiers, int vk);
    /// The user presses a hot key: the handler gets its id when Sayo registered
    /// it. False when nothing was delivered (not registered, or the keyboard
    /// lock blocks).
    bool pressHotKey(int modifiers, int vk);
    /// The user types text into the foreground window ('\n' is Enter, '\b'
    /// Backspace, '\t' Tab). Dropped while the lock blocks; the key monitor
    /// hears every key either way, as a monitor beneath the lock does.
    void userType(const QString& text);
    /// Focuses the editor and double-clicks at character position pos: the
    /// mouse hook sees down/up/down/up at the cursor position, and the editor
    /// selects the word at pos on the second press. Ignored for non-editors.
    void doubleClickAt(WindowId editor, int pos);
    /// The next messageBox returns b; with none queued it returns the first
    /// button of its set.
    void queueMessageBoxAnswer(MsgButton b);
    /// The user activates the tray icon; the handler runs if an icon is present.
    void activateTray(TrayActivation how);
    void setCursorPos(Point p);
    void setScreen(Rect screen, Rect workArea);
    void setDoubleClickTime(int ms);
    /// The program in front is busy for the next n waits for processed input,
    /// as an editor laying out a very long line is: those waits report it
    /// busy and the clipboard reads empty until they are over.
    void setBusyWaits(int n) { m_busyWaits = n; }
    /// The program in front answers for its keys, but the next n reads of the
    /// clipboard's text find it empty, as an editor whose cut arrives late.
    void setLateClipboardReads(int n) { m_lateReads = n; }

    // ---- State for checks ----
    /// The editor of window id, or nullptr when it is no editor window.
    SimEditor* editor(WindowId id);
    const SimEditor* editor(WindowId id) const;
    QString editorText(WindowId id) const;
    int caret(WindowId id) const;
    int selectionStart(WindowId id) const;
    int selectionLength(WindowId id) const;
    /// Hooked and not passing.
    bool keyboardBlocked() const;
    bool trayPresent() const { return m_trayPresent; }
    QString trayTip() const { return m_trayTip; }
    /// Every event Sayo injected, in order.
    const std::vector<KeyEvent>& injectedKeys() const { return m_injected; }
    bool isHotKeyRegistered(int id) const { return m_hotKeys.count(id) != 0; }

    // ---- Desktop ----
    std::vector<WindowId> topLevelWindows() override;
    bool isWindow(WindowId w) override;
    bool isVisible(WindowId w) override;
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
    WindowId foreground() override { return m_foreground; }
    bool setForeground(WindowId w) override;
    /// Sayo's own windows are not windows of the simulated desktop.
    WindowId windowIdOf(const QWidget&) override { return 0; }
    bool minimizeAllWindows() override;
    void setForegroundHandler(std::function<void(WindowId)> handler) override;
    std::optional<QStringList> dialogTexts(WindowId w) override;

    int keyScan(QChar c) override;
    QChar keyChar(int vk) override;
    int scanCode(int vk) override;
    bool injectKey(const KeyEvent& e) override;
    bool waitForInputProcessed() override;
    bool isKeyToggled(int vk) override;

    bool clipboardHasText() override { return m_busyWaits == 0 && m_clipboard.hasText; }
    QString clipboardText() override;
    bool setClipboardText(const QString& text) override;
    bool clearClipboard() override;
    /// A paste in the simulated desktop is served while its keys are handled.
    bool waitForClipboardFetch(int) override { return true; }

    bool registerHotKey(int id, int modifiers, int vk) override;
    bool unregisterHotKey(int id) override;
    void setHotKeyHandler(std::function<void(int id)> handler) override;

    int hookKeyboard() override;
    bool setKeyboardPassthru(int handle, bool pass) override;
    bool unhookKeyboard(int handle) override;

    void setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler) override;
    void setKeyMonitor(std::function<void(const QString&)> handler) override;

    Point cursorPosition() override { return m_cursor; }
    Rect screenRect() override { return m_screen; }
    Rect workArea() override { return m_workArea; }
    int doubleClickTime() override { return m_doubleClickTime; }
    bool lockWindowUpdate(WindowId w) override;

    DriveType driveType(QChar letter) override;
    /// "/" for C, "/media/X" for any other drive added, "" for the rest.
    QString driveRoot(QChar letter) override;

    bool addTrayIcon(const QString& tip) override;
    bool removeTrayIcon() override;
    void setTrayHandler(std::function<void(TrayActivation)> handler) override;
    MsgButton messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons) override;

private:
    struct Window {
        WindowSpec spec;
        std::unique_ptr<SimEditor> editor;
    };
    struct HotKey {
        int modifiers = 0;
        int vk = 0;
        friend auto operator<=>(const HotKey&, const HotKey&) = default;
    };

    Window* find(WindowId id);
    const Window* find(WindowId id) const;
    void raise(WindowId id);
    void traceWindowState(WindowId w, ShowCommand how);
    void activate(WindowId id);
    void focusNextWindow();
    /// Every change of the foreground window goes through here, so the handler hears of it.
    void setForegroundWindow(WindowId id);
    void deliverKeyDown(int vk);
    void deliverUserKey(QChar c);
    void sendMouseButton(bool down);

    Trace& m_trace;
    std::map<WindowId, Window> m_windows;
    std::vector<WindowId> m_zOrder; // topmost first
    WindowId m_foreground = 0;

    SimClipboard m_clipboard;
    int m_busyWaits = 0;
    int m_lateReads = 0;
    std::map<QChar, DriveType> m_drives;

    std::map<int, HotKey> m_hotKeys; // by id
    std::set<HotKey> m_takenHotKeys;
    std::function<void(int)> m_hotKeyHandler;
    std::function<void(WindowId)> m_foregroundHandler;

    int m_lastHookHandle = 0;
    int m_hookHandle = 0; // the installed lock, 0 when none
    bool m_passing = true;

    std::vector<KeyEvent> m_injected;
    std::set<int> m_keysDown;
    std::set<int> m_toggledOn;

    std::function<void(const MouseButtonEvent&)> m_mouseHook;
    std::function<void(const QString&)> m_keyMonitor;

    bool m_trayPresent = false;
    QString m_trayTip;
    std::function<void(TrayActivation)> m_trayHandler;
    std::deque<MsgButton> m_msgBoxAnswers;

    Point m_cursor;
    Rect m_screen{0, 0, 1280, 800};
    Rect m_workArea{0, 0, 1280, 770};
    int m_doubleClickTime = 500;
};

} // namespace sayo
