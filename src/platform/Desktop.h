#pragma once

#include "Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace sayo {

/// One injected key event, in virtual-key codes.
struct KeyEvent {
    int vk = 0;
    bool down = true;
    bool extended = false;
    int scan = 0;
    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

/// A mouse-button press or release seen by the global mouse hook.
struct MouseButtonEvent {
    enum Button { Left, Right, Middle } button = Left;
    bool down = true;
    Point position; // screen pixels
};

/// Restore brings a minimized window back and returns a maximized one to its
/// normal size; Maximize fills the work area.
enum class ShowCommand { Hide, Normal, Minimize, Restore, Show, Maximize };

/// What the user picks in a message box (the Windows button numbers).
enum class MsgButton { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };

/// The transcript line of a message box: `msgbox ICON "TITLE" "TEXT" -> BUTTON`.
QString messageBoxTraceLine(MsgIcon icon, const QString& title, const QString& text, MsgButton answer);

/// Drive types as the drive scan reads them.
enum class DriveType { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

/// The desktop that Sayo drives: other applications' windows, simulated
/// keys, the clipboard, global hot keys, the keyboard lock, global hooks,
/// the tray icon and message boxes.
///
/// Threading: every method is called on the GUI thread, and every callback
/// (hot key, hooks, tray) is delivered on the GUI thread from the event loop.
/// Errors: methods return false / empty / 0 on failure and never throw;
/// callers decide whether a failure matters (most ignore it).
/// Key codes are the program's virtual-key numbers (VirtualKeys.h); the
/// backend translates them to its own.
class Desktop {
public:
    virtual ~Desktop() = default;

    // ---- Windows (top-level windows of every application) ----
    /// Top-level windows in stacking order, topmost first.
    virtual std::vector<WindowId> topLevelWindows() = 0;
    virtual bool isWindow(WindowId w) = 0;
    virtual bool isVisible(WindowId w) = 0;
    virtual WindowId parent(WindowId w) = 0;
    virtual WindowId owner(WindowId w) = 0;
    virtual bool isToolWindow(WindowId w) = 0;
    virtual bool isAppWindow(WindowId w) = 0;
    virtual QString windowClass(WindowId w) = 0;
    virtual QString title(WindowId w) = 0;
    /// Sets the title as other programs see it; true when it was set.
    virtual bool setTitle(WindowId w, const QString& title) = 0;
    virtual bool isMinimized(WindowId w) = 0;
    virtual bool showWindow(WindowId w, ShowCommand how) = 0;
    /// The window's thread (on X11 the owning process); 0 when unknown.
    virtual qint64 windowThread(WindowId w) = 0;
    virtual WindowId foreground() = 0;
    /// The id under which one of Sayo's own windows appears on this desktop
    /// (0 when it does not appear there at all).
    virtual WindowId windowIdOf(const QWidget& widget);
    /// Activates w and returns once it has the focus (false on time-out).
    virtual bool setForeground(WindowId w) = 0;
    virtual bool minimizeAllWindows() = 0;
    /// Called from the event loop after the foreground window changed, with
    /// the new one (0 for none); an empty handler removes it. The keyboard
    /// lock's watcher re-checks on it as well as on its timer.
    virtual void setForegroundHandler(std::function<void(WindowId)> handler) = 0;
    /// Whether w is a dialog box; if so, its label texts in reading order.
    virtual std::optional<QStringList> dialogTexts(WindowId w) = 0;

    // ---- Simulated keys ----
    /// Key-scan of a character in the current layout: low byte the virtual
    /// key, high byte the ScanShift/ScanControl/ScanAlt bits; 0 when no key
    /// produces the character.
    virtual int keyScan(QChar c) = 0;
    /// The character a key produces without modifiers (0 for keys such as
    /// arrows and function keys, which marks them as extended keys).
    virtual QChar keyChar(int vk) = 0;
    virtual int scanCode(int vk) = 0;
    /// Injects one event into the foreground window; does not wait.
    virtual bool injectKey(const KeyEvent& e) = 0;
    /// Returns once the foreground application has processed every key
    /// injected so far (or after a bounded time-out for hung windows).
    /// False when the window was still busy at the time-out; true when it
    /// answered or cannot be asked.
    virtual bool waitForInputProcessed() = 0;
    /// Whether a lock key (Caps, Num, Scroll) is toggled on or held.
    virtual bool isKeyToggled(int vk) = 0;

    // ---- Clipboard (text only) ----
    virtual bool clipboardHasText() = 0;
    virtual QString clipboardText() = 0;
    virtual bool setClipboardText(const QString& text) = 0;
    virtual bool clearClipboard() = 0;
    /// Returns once another program has read the text Sayo last put on the
    /// clipboard (a paste was served), or false after timeoutMs. Callers wait
    /// for this before they put the user's own text back.
    virtual bool waitForClipboardFetch(int timeoutMs) = 0;

    // ---- Global hot keys ----
    /// Registers modifiers (vk::ModAlt ...) + vk under id; false when the
    /// key is taken by another program.
    virtual bool registerHotKey(int id, int modifiers, int vk) = 0;
    virtual bool unregisterHotKey(int id) = 0;
    virtual void setHotKeyHandler(std::function<void(int id)> handler) = 0;

    // ---- Keyboard lock: block or pass every key the user types ----
    /// Installs the lock (passing keys); returns a non-zero handle or 0.
    virtual int hookKeyboard() = 0;
    /// pass true lets the user's keys through, false blocks them all.
    /// Keys that Sayo injects itself always reach the foreground window.
    virtual bool setKeyboardPassthru(int handle, bool pass) = 0;
    virtual bool unhookKeyboard(int handle) = 0;

    // ---- Global hooks ----
    /// Every mouse-button press and release anywhere; an empty handler removes it.
    virtual void setMouseButtonHook(std::function<void(const MouseButtonEvent&)> handler) = 0;
    /// Every key the user types anywhere: one character, or a name in
    /// braces such as "{Backspace}" or "{Enter}"; empty handler removes it.
    virtual void setKeyMonitor(std::function<void(const QString&)> handler) = 0;

    // ---- Screen and input facts ----
    virtual Point cursorPosition() = 0;
    virtual Rect screenRect() = 0;
    virtual Rect workArea() = 0;
    virtual int doubleClickTime() = 0;
    /// Kept for callers that freeze drawing; a no-op where the desktop has none.
    virtual bool lockWindowUpdate(WindowId w) = 0;

    // ---- Drives ----
    /// The type of drive "X:" for an upper-case letter; NoRootDir when absent.
    virtual DriveType driveType(QChar letter) = 0;
    /// The folder where drive "X:" (either case) is mounted; "" when there is none.
    virtual QString driveRoot(QChar letter)
    {
        static_cast<void>(letter);
        return {};
    }

    // ---- Tray icon and message boxes ----
    enum class TrayActivation { Click, DoubleClick, RightClick };
    virtual bool addTrayIcon(const QString& tip) = 0;
    virtual bool removeTrayIcon() = 0;
    virtual void setTrayHandler(std::function<void(TrayActivation)> handler) = 0;
    /// Modal: the event loop keeps running while it is up.
    virtual MsgButton messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons) = 0;
};

} // namespace sayo
