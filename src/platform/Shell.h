#pragma once

#include <QString>
#include <QStringList>

namespace sayo {

/// Process-level services of the desktop session: opening documents,
/// starting programs, the trash, the CD tray, and the one-instance claim.
/// GUI thread only; nothing here blocks longer than it takes to start a
/// process. No method throws.
class Shell {
public:
    virtual ~Shell() = default;

    /// Opens a document, folder or web address with the desktop's opener.
    /// workDir may be empty. False when nothing could open it.
    virtual bool open(const QString& target, const QString& workDir) = 0;

    /// Starts program (a name searched in PATH, or a path) with args,
    /// directly and never through a shell. False when it could not start.
    virtual bool startProgram(const QString& program, const QStringList& args) = 0;

    /// The shell-execute fallback: runs file with parameters when file is a
    /// program, otherwise opens it with its associated application.
    /// Returns a result above 32 on success, else an error code
    /// (2 file not found, 31 no association).
    virtual int shellExecute(const QString& file, const QString& parameters) = 0;

    /// Whether program (a name or a path) could be started directly.
    virtual bool programExists(const QString& program) = 0;

    /// Empties the user's trash; false when something could not be removed.
    virtual bool emptyTrash() = 0;

    /// Opens (true) or closes (false) the first optical drive's tray.
    virtual bool ejectCdTray(bool open) = 0;

    /// Claims the single running instance of Sayo for this user and display.
    /// False when another instance holds it. The claim lasts until the
    /// Shell is destroyed (or the process ends).
    virtual bool claimSingleInstance() = 0;
};

} // namespace sayo
