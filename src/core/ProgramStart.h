#pragma once

#include "platform/Drives.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace sayo {

/// How a command line that did not start as a program is split for the
/// shell-execute fallback: a double-quoted file followed by parameters, or
/// the text before and after the first blank, or the whole line as the file.
struct ShellCommand {
    QString file;
    QString parameters;
    friend bool operator==(const ShellCommand&, const ShellCommand&) = default;
};
ShellCommand splitForShellExecute(const QString& trimmedLine);

/// The drive letters found by scanning A, B, C, ... : the last removable
/// drive and the last CD drive; "a" and "d" when there is none. The scan
/// stops at the first missing drive after C, or after 100 letters.
struct DriveLetters {
    QString floppy = QStringLiteral("a");
    QString cd = QStringLiteral("d");
};
DriveLetters scanDriveLetters(const std::function<DriveType(QChar)>& driveType);

/// The files Sayo keeps in its program folder, and the phrase store's scratch files.
extern const QStringList ProgramFolderFiles;
extern const QStringList ProgramFolderScratchFiles;

/// At start, before anything writes there: makes the program folder 0700 (even when it existed), narrows Sayo's
/// files in it to 0600, and removes the scratch files and cut-off rewrite temporaries of earlier runs, leaving
/// every other file alone. Returns the names removed.
QStringList tidyProgramFolder(const QString& folder);

} // namespace sayo
