#pragma once

#include "platform/DesktopRoles.h"
#include "platform/Trace.h"

#include <QString>

#include <memory>
#include <set>

namespace sayo {

class AtspiDialogReader;
class LinuxDrives;
class QtNotifier;
class X11Clipboard;
class X11Connection;
class X11HotKeys;
class X11KeyOutput;
class X11KeyboardLock;
class X11Windows;

/// The desktop of a running Sayo on X11: opens the connection and makes the
/// role objects, which do the work themselves: EWMH windows (X11Windows),
/// XTest keys (X11KeyOutput), passive key grabs for hot keys and a keyboard
/// grab for the lock (X11HotKeys, X11KeyboardLock), the CLIPBOARD selection
/// (X11Clipboard), XRecord hooks (X11Record), AT-SPI dialog texts
/// (AtspiDialogReader), the mount table's drive letters, and the Qt tray icon
/// and message boxes. Hot keys are grabbed again whenever the keyboard map
/// changes.
///
/// Create it with connect() on the GUI thread once the QApplication exists;
/// every role then runs on that thread. When the connection to the X server
/// is lost the process prints "sayo: the X display was closed" and exits
/// with status 1.
class X11Desktop : public DesktopRoles {
public:
    /// Opens $DISPLAY. Null, with a one-line reason in *error, when no X server answers.
    static std::unique_ptr<X11Desktop> connect(Trace& trace, QString* error);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    X11Connection& connection() { return *m_x; }
    /// The keycodes Sayo holds down right now (for checks).
    const std::set<int>& heldKeycodes() const;
    /// Whether the keyboard lock holds its grab right now (for checks).
    bool keyboardGrabbed() const;

private:
    X11Desktop(Trace& trace, std::unique_ptr<X11Connection> connection);

    // Declared in the order they depend on each other: each is destroyed before what it uses.
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11Windows> m_windows;
    std::unique_ptr<X11KeyboardLock> m_lock;
    std::unique_ptr<X11KeyOutput> m_keys;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    std::unique_ptr<X11Clipboard> m_clipboard;
    std::unique_ptr<InputHooks> m_hooks;
    std::unique_ptr<AtspiDialogReader> m_dialogs;
    std::unique_ptr<LinuxDrives> m_drives;
    std::unique_ptr<QtNotifier> m_notifier;
};

} // namespace sayo
