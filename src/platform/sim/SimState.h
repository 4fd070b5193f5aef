#pragma once

#include "platform/Drives.h"
#include "platform/InputHooks.h"
#include "platform/KeyOutput.h"
#include "platform/Trace.h"
#include "platform/sim/SimEditor.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sayo {

/// A window of the simulated desktop. Fields have defaults so that callers
/// can name only the ones they need.
struct SimWindowSpec {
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

/// What the simulated desktop's roles share: its windows, the focus, the
/// clipboard, keys, hot keys, the lock, hooks and screen facts. The roles
/// and the test-facing SimDesktop work on it; GUI thread only.
/// The window id under which the simulated clipboard manager's reads are recorded.
constexpr WindowId SimClipboardManagerWindow = ~WindowId(0);

struct SimState {
    struct Window {
        SimWindowSpec spec;
        std::unique_ptr<SimEditor> editor;
    };
    struct HotKey {
        int modifiers = 0;
        int vk = 0;
        friend auto operator<=>(const HotKey&, const HotKey&) = default;
    };

    explicit SimState(Trace& t)
        : trace(t)
    {
    }

    Window* find(WindowId id);
    const Window* find(WindowId id) const;
    SimEditor* editor(WindowId id);
    /// Puts the window on top of the z-order.
    void raise(WindowId id);
    /// Restores, raises and focuses the window.
    void activate(WindowId id);
    /// Every change of the foreground window goes through here, so the handler hears of it.
    void setForegroundWindow(WindowId id);
    /// Like a window manager: the topmost window still on screen takes over.
    void focusNextWindow();
    /// The window closes; the focus passes to the topmost remaining window.
    void removeWindow(WindowId id);
    /// Hooked and not passing.
    bool keyboardBlocked() const { return hookHandle != 0 && !passing; }

    Trace& trace;
    std::map<WindowId, Window> windows;
    std::vector<WindowId> zOrder; // topmost first
    WindowId foreground = 0;
    std::function<void(WindowId)> foregroundHandler;

    SimClipboardContent clipboard;
    int busyWaits = 0;
    bool pasteRefused = false;
    int lateReads = 0;
    /// Who read what Sayo last put on the clipboard: the window whose program pasted it, or
    /// SimClipboardManagerWindow. Emptied whenever Sayo writes the clipboard.
    std::vector<WindowId> clipboardFetches;
    /// What Sayo last put on the clipboard; it owns the clipboard while the clipboard still holds it.
    std::optional<SimClipboardContent> sayoClipboard;
    /// A clipboard manager runs: it reads every new content at once, and takes Sayo's at its exit.
    bool clipboardManager = false;
    std::optional<SimClipboardContent> managerClipboard; // what the manager took over
    /// The editor in front fetches a paste this long after its Control+V (a slow editor); 0: at once.
    int pasteDelayMs = 0;
    struct PendingPaste {
        WindowId window = 0;
        int leftMs = 0;
    };
    std::optional<PendingPaste> pendingPaste;
    std::map<QChar, DriveType> drives;

    std::map<int, HotKey> hotKeys; // by id
    std::set<HotKey> takenHotKeys;
    std::function<void(int)> hotKeyHandler;

    int lastHookHandle = 0;
    int hookHandle = 0; // the installed lock, 0 when none
    bool passing = true;

    std::vector<KeyEvent> injected;
    std::set<int> keysDown;
    std::set<int> toggledOn;

    // The user's side of Sayo's waits for modifiers (SimDesktop::holdModifier, stealFocusAtWait).
    std::map<int, int> userModifiers; // vk -> ms of Sayo's waiting before the user lets go
    WindowId stealTo = 0;
    int stealAtWait = 0; // counts down Sayo's waits; stealTo comes to the front in the one that reaches 0
    bool batchOpen = false;
    bool batchRefused = false;

    std::function<void(const MouseButtonEvent&)> mouseHook;
    std::function<void(const QString&)> keyMonitor;

    Point cursor;
    Rect screen{0, 0, 1280, 800};
    Rect workArea{0, 0, 1280, 770};
    int doubleClickTime = 500;
};

} // namespace sayo
