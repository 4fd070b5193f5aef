#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace sayo {

/// What one built-in command does; the dispatcher (Form1::HandleCommand) performs it.
struct BuiltInCommand {
    enum class Action {
        Nothing,          ///< only the dispatcher's tail
        Keys,             ///< keys (key-sequence notation), then secondKeys when set
        Chord,            ///< Control + the letter in keys
        ShowDesktop,      ///< the window manager's show-desktop
        WindowState,      ///< maximize, minimize or restore the foreground window (target names which)
        ShowCommandList,  ///< the What Can I Say window
        CloseCommandList, ///< unloads the What Can I Say window
        OpenCdTray,
        CloseCdTray,
        EmptyRecycleBin, ///< asks first
        RunProgram,      ///< RunProgram(target)
        OpenDocuments,   ///< the user's documents folder
        OpenComputer,    ///< the root of the file system
        OpenFloppyDrive, ///< the folder behind FloppyDriveLetter
        OpenCdDrive,     ///< the folder behind CdDriveLetter
        OpenAddress,     ///< Execute(target), a web page
        NextWindow,
        PreviousWindow,
    };
    Action action = Action::Nothing;
    /// Keys, chord letter, program command line or web address.
    QString target;
    /// The second key string of a menu command ("%F", then this).
    QString secondKeys;

    /// Commands that send keys go around the What Can I Say window while it is loaded.
    bool sendsKeys() const
    {
        return action == Action::Keys || action == Action::Chord || action == Action::ShowDesktop
            || action == Action::WindowState;
    }
};

/// The built-in command with this rule name (compared exactly, case included); nothing for the wake words
/// "Hey" and "Computer", the category markers and every other name. Pure function, any thread.
std::optional<BuiltInCommand> findBuiltInCommand(const QString& ruleName);

/// The built-in rule names in the order of the shipped command grammar, category markers included: the names
/// a voice shortcut may not take (51 names). "Next_Window" and "Previous_Window" are not among them.
const QStringList& reservedCommandNames();

/// The category marker rules of the command grammar, in order ("Sayo", "System_Commands", ...).
const QStringList& commandCategoryNames();

} // namespace sayo
