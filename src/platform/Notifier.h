#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace sayo {

/// What the user picks in a message box (the Windows button numbers).
enum class MsgButton { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
enum class MsgIcon { None, Information, Exclamation, Question, Critical };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel };

/// A file dialog: what the program asks for. filter is in the classic form "Text Files (*.txt)|*.txt|All Files
/// (*.*)|*.*" (pairs of description and patterns); filterIndex counts its pairs from 1. flags are the classic
/// dialog flags: OverwritePrompt (2) asks before a save replaces a file, FileMustExist (4096) and PathMustExist
/// (2048) refuse names that do not exist; the others do not change the dialog here.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    enum Flags : int { OverwritePrompt = 2, HideReadOnly = 4, PathMustExist = 2048, FileMustExist = 4096 };
    Kind kind = Kind::Open;
    QString title;
    QString filter;
    int filterIndex = 1;
    /// The file name the dialog opens with (may hold a folder).
    QString fileName;
    int flags = 0;
};

/// The transcript line of a file dialog: `file-dialog open|save "TITLE" "FILTER"`.
QString fileDialogTraceLine(const FileDialogRequest& request);

/// The transcript line of a message box: `msgbox ICON "TITLE" "TEXT" -> BUTTON`.
QString messageBoxTraceLine(MsgIcon icon, const QString& title, const QString& text, MsgButton answer);

/// Sayo's tray icon, its message boxes and its file dialogs.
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
    /// Modal like messageBox: the chosen file's absolute path, or nullopt when the user cancelled.
    virtual std::optional<QString> fileDialog(const FileDialogRequest& request) = 0;
};

} // namespace sayo
