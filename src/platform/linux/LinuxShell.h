#pragma once

#include "ProgramNames.h"
#include "platform/Shell.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sayo {

/// The shell on a Linux desktop. Programs start directly and detached, never
/// through a shell; documents, folders and web addresses open with xdg-open
/// (or "gio open"); the trash is the freedesktop Trash; the CD tray moves
/// with eject. The Windows program names (CALC.EXE ...) map to this
/// desktop's programs through mapProgramName with the given override.
/// GUI thread only; nothing throws. The setters are for tests and must be
/// called before the operation they affect.
class LinuxShell : public Shell {
public:
    explicit LinuxShell(ProgramOverride programOverride);
    ~LinuxShell() override;
    LinuxShell(const LinuxShell&) = delete;
    LinuxShell& operator=(const LinuxShell&) = delete;

    /// target is passed to the opener as one argument; a bare "www." address
    /// gets "http://". workDir (when it exists) is the opener's folder.
    bool open(const QString& target, const QString& workDir) override;
    bool startProgram(const QString& program, const QStringList& args) override;
    /// 42 when file ran or opened, 2 when it does not exist, 31 when nothing
    /// could run or open it. parameters are split by splitCommandLine and go
    /// to a program only (documents open without them).
    int shellExecute(const QString& file, const QString& parameters) override;
    bool programExists(const QString& program) override;
    /// Empties files/, info/ and expunged/ of the home trash and of every
    /// mounted volume's $top/.Trash/$uid (only under a real, sticky .Trash)
    /// and $top/.Trash-$uid. Symbolic links are removed, never followed,
    /// and nothing on another file system below the trash is touched.
    bool emptyTrash() override;
    /// Starts "eject DEVICE" or "eject -t DEVICE" for the first optical
    /// drive without waiting for the tray; false when there is no optical
    /// drive or eject could not start.
    bool ejectCdTray(bool open) override;
    /// An exclusive flock on the lock file, held until this object dies.
    /// True also when no lock file can be made at all: Sayo then runs
    /// rather than refusing to start.
    bool claimSingleInstance() override;

    void setExecutableFinder(ExecutableFinder finder);
    /// The home trash folder and the top folders of the mounted volumes.
    void setTrashLocations(QString homeTrash, QStringList volumeTops);
    void setLockFilePath(QString path);

    /// $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    static QString defaultHomeTrash();
    /// Mount points of real file systems, in mount order.
    static QStringList mountedVolumeTops();
    /// $XDG_RUNTIME_DIR (else the config folder) /sayo-<uid>[-<display>].lock.
    static QString defaultLockFilePath();

private:
    QString findExecutable(const QString& name) const;
    /// The program and leading arguments program maps to; empty when it
    /// cannot be run.
    QStringList resolveCommand(const QString& program) const;
    QStringList openerCommand() const;

    ProgramOverride m_override;
    ExecutableFinder m_finder;
    std::optional<QString> m_homeTrash;
    std::optional<QStringList> m_volumeTops;
    QString m_lockPath;
    int m_lockFd = -1;
};

} // namespace sayo
