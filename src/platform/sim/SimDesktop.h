#pragma once

#include "platform/DesktopRoles.h"
#include "platform/QtNotifier.h"
#include "platform/Trace.h"
#include "platform/sim/SimRoles.h"
#include "platform/sim/SimState.h"
#include "platform/sim/SimWindows.h"

#include <memory>

namespace sayo {

/// An in-memory desktop for tests and the scenario runner: the simulated
/// roles, sharing one SimState, and the user's side of it.
///
/// The test (or scenario runner) plays both the user and the event loop:
/// its calls stand for what the user does, and every callback Sayo installed
/// (hot key, mouse hook, key monitor, tray) runs synchronously inside the
/// call that causes it. Sayo's own calls that change the desktop write one
/// line each to the trace. GUI thread only. The tray icon and message boxes
/// are the shared QtNotifier in its scripted mode: no widget is shown.
///
/// Editor windows hold a SimEditor; keys reach the foreground window's
/// editor as they would reach a standard edit control. Keys that Sayo
/// injects always arrive, even while the keyboard lock blocks: the real
/// backend releases its grab around Sayo's own keys, and only the user's
/// typing is kept out.
class SimDesktop : public DesktopRoles {
public:
    using WindowSpec = SimWindowSpec;
    using TrayActivation = Notifier::TrayActivation;

    explicit SimDesktop(Trace& trace);
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // ---- What the user (the test) does ----
    /// Adds a window on top of the z-order without focusing it. An id already
    /// in use is replaced; id 0 is ignored.
    void addWindow(WindowId id, const WindowSpec& spec);
    /// The window closes; the focus passes to the topmost remaining window.
    void removeWindow(WindowId id) { m_state.removeWindow(id); }
    /// The user brings the window to the front (restoring it); not traced.
    void focus(WindowId id);
    /// The user's own copy; not traced.
    void setUserClipboard(const QString& text) { m_state.clipboard = {true, text}; }
    /// Drive letters not added report NoRootDir.
    void addDrive(QChar letter, DriveType type) { m_state.drives[letter.toUpper()] = type; }
    /// Another program holds this key: a later registerHotKey of it fails.
    void takeHotKeyByOtherProgram(int modifiers, int vk) { m_state.takenHotKeys.insert({modifiers, vk}); }
    /// The user presses a hot key: the handler gets its id when Sayo registered
    /// it. False when nothing was delivered (not registered, or the keyboard
    /// lock blocks).
    bool pressHotKey(int modifiers, int vk);
    /// The user types text into the foreground window ('\n' is Enter, '\b'
    /// Backspace, '\t' Tab; a character outside the BMP is one key). Dropped while the lock blocks; the key monitor
    /// hears every key either way, as a monitor beneath the lock does.
    void userType(const QString& text);
    /// The user presses keys (virtual-key downs and ups, as a parsed key sequence gives them) while the foreground
    /// window is in front: its editor reacts as to Sayo's keys, dropped while the lock blocks. The key monitor hears
    /// each key down but the modifiers, reported as the US layout types it with the Shift state of the moment
    /// ("!" for Shift+1) or by name ("{Backspace}", "{Enter}", "{Tab}", "{Left}", "{F5}" ...), as on the desktop.
    void userKeys(const std::vector<KeyEvent>& events);
    /// Focuses the editor and double-clicks at character position pos: the
    /// mouse hook sees down/up/down/up at the cursor position, and the editor
    /// selects the word at pos on the second press. Ignored for non-editors.
    void doubleClickAt(WindowId editor, int pos);
    /// The next messageBox returns b; with none queued it returns the first
    /// button of its set.
    void queueMessageBoxAnswer(MsgButton b) { m_notifier.queueAnswer(b); }
    /// The next file dialog returns path (nullopt: cancelled).
    void queueFileDialogAnswer(std::optional<QString> path) { m_notifier.queueFileAnswer(std::move(path)); }
    /// The user activates the tray icon; the handler runs if an icon is present.
    void activateTray(TrayActivation how) { m_notifier.activate(how); }
    void setCursorPos(Point p) { m_state.cursor = p; }
    void setScreen(Rect screen, Rect workArea);
    void setDoubleClickTime(int ms) { m_state.doubleClickTime = ms; }
    /// The program in front is busy for the next n waits for processed input,
    /// as an editor laying out a very long line is: those waits report it
    /// busy and the clipboard reads empty until they are over.
    void setBusyWaits(int n) { m_state.busyWaits = n; }
    /// The program in front ignores Control+V while refused, as a hung editor
    /// does: nothing is pasted and waitForClipboardFetch times out.
    void setPasteRefused(bool refused) { m_state.pasteRefused = refused; }
    /// The user presses modifier vk (vk::Shift, vk::Control, vk::Menu) and
    /// lets go only after Sayo has waited ms for the modifiers to be released
    /// (each wait lasts up to 2 s); until then it combines with Sayo's keys.
    void holdModifier(int vk, int ms) { m_state.userModifiers[vk] = ms; }
    /// While Sayo waits for the modifiers before the first key of its
    /// waits-th key batch from now (1: the next), the user brings window id
    /// to the front: the moment between Sayo's check of the foreground
    /// window and its keys, or between two sequences of one operation.
    void stealFocusAtWait(WindowId id, int waits)
    {
        m_state.stealTo = id;
        m_state.stealAtWait = waits;
    }
    /// The program in front answers for its keys, but the next n reads of the
    /// clipboard's text find it empty, as an editor whose cut arrives late.
    void setLateClipboardReads(int n) { m_state.lateReads = n; }

    // ---- State for checks ----
    /// The editor of window id, or nullptr when it is no editor window.
    SimEditor* editor(WindowId id) { return m_state.editor(id); }
    const SimEditor* editor(WindowId id) const;
    QString editorText(WindowId id) const;
    int caret(WindowId id) const;
    int selectionStart(WindowId id) const;
    int selectionLength(WindowId id) const;
    /// Hooked and not passing.
    bool keyboardBlocked() const { return m_state.keyboardBlocked(); }
    bool trayPresent() const { return m_notifier.trayPresent(); }
    QString trayTip() const { return m_notifier.trayTip(); }
    /// Every event Sayo injected, in order.
    const std::vector<KeyEvent>& injectedKeys() const { return m_state.injected; }
    bool isHotKeyRegistered(int id) const { return m_state.hotKeys.count(id) != 0; }
    /// The state the roles share, for a test that puts a role of its own over it.
    SimState& state() { return m_state; }

private:
    void deliverUserKey(const QString& c);
    void deliverUserKeyDown(int vk, const SimEditor::Modifiers& mods);
    void sendMouseButton(bool down);

    SimState m_state;
    SimWindows m_windows{m_state};
    SimKeyOutput m_keys{m_state};
    SimClipboard m_clipboard{m_state};
    SimHotKeys m_hotKeys{m_state};
    SimKeyboardLock m_keyLock{m_state};
    SimInputHooks m_hooks{m_state};
    SimDialogs m_dialogs{m_state};
    SimDrives m_drives{m_state};
    QtNotifier m_notifier;
};

} // namespace sayo
