#pragma once

#include <QString>

#include <functional>

namespace sayo {

/// What the user picks in a message box (the Windows button numbers).
enum class MsgButton { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };

/// The transcript line of a message box: `msgbox ICON "TITLE" "TEXT" -> BUTTON`.
QString messageBoxTraceLine(MsgIcon icon, const QString& title, const QString& text, MsgButton answer);

/// Sayo's tray icon and its message boxes.
///
/// Threading: GUI thread only; the tray handler is delivered on the GUI
/// thread from the event loop. Errors: false on failure; nothing throws.
class Notifier {
public:
    enum class TrayActivation { Click, DoubleClick, RightClick };

    virtual ~Notifier() = default;

    virtual bool addTrayIcon(const QString& tip) = 0;
    /// False when there is no icon.
    virtual bool removeTrayIcon() = 0;
    /// Called when the user activates the icon; an empty handler removes it.
    virtual void setTrayHandler(std::function<void(TrayActivation)> handler) = 0;
    /// Modal: the event loop keeps running while it is up. Closing the box
    /// picks its escape button.
    virtual MsgButton messageBox(MsgIcon icon, const QString& title, const QString& text, MsgButtons buttons) = 0;
};

} // namespace sayo
