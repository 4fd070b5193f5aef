/*
 * Carries out the Shell operations on Linux: it resolves program names to executables and starts
 * them detached, opens items through xdg-open or "gio open", empties freedesktop trash folders,
 * moves the CD tray and holds a single-instance lock. resolveCommand is the common path for
 * startProgram, shellExecute and programExists: it maps the name through mapProgramName, splits an
 * override that carries arguments, then requires an executable path. The trash helpers work only
 * through directory descriptors opened without following links, recursing from emptyTrashFd
 * through removeEntryAt and emptyDirFd. The setters replace the finder, trash locations and lock
 * path for later calls, and the lock descriptor stays open until destruction.
 */
#include "LinuxShell.h"

#include "IniSettingsStore.h"
#include "LinuxDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sayo {

namespace {

// The three results shellExecute gives.
constexpr int ShellOk = 42;
constexpr int ShellFileNotFound = 2;
constexpr int ShellNoAssociation = 31;

bool looksLikeUrl(const QString& text)
{
    // Two letters at least, so that "C:" is not taken for a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch() || text.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    // isFile excludes folders, and isExecutable checks the permission for this user.
    return info.isFile() && info.isExecutable();
}

bool startDetached(const QStringList& command, const QString& workDir = {})
{
    if (command.isEmpty())
        return false;
    // The first element is the program and the rest are its arguments, with no shell in between.
    // An empty workDir leaves the child in the current folder.
    return QProcess::startDetached(command.front(), command.mid(1), workDir);
}

// ---- Trash ----
// Everything below works on directory descriptors and never follows a
// symbolic link, so a link inside the trash cannot lead the removal outside.

class Fd {
public:
    // Owns one descriptor and closes it once, on destruction. Copying is deleted so that two
    // objects never close the same descriptor.
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

int openDirNoFollow(int parentFd, const char* name)
{
    // O_NOFOLLOW makes the open fail on a link, O_DIRECTORY makes it fail on anything but a
    // folder, and O_CLOEXEC keeps the descriptor out of started programs.
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder trashed without read, write or search permission is given back to
// its owner first, so that its contents can go.
int openDirForRemoval(int parentFd, const char* name, const struct stat& st)
{
    int fd = openDirNoFollow(parentFd, name);
    // Applies only to EACCES on a folder owned by this effective uid. The chmod goes through
    // /proc/self/fd of an O_PATH descriptor, so it changes the inode that was opened without
    // following links, not whatever the name points to by then.
    if (fd < 0 && errno == EACCES && st.st_uid == ::geteuid()) {
        Fd pathFd(::openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (pathFd.valid()) {
            const std::string viaProc = "/proc/self/fd/" + std::to_string(pathFd.get());
            // Keeps the other mode bits and adds owner rwx, so 0000 becomes 0700.
            if (::chmod(viaProc.c_str(), (st.st_mode & 07777) | 0700) == 0)
                fd = openDirNoFollow(parentFd, name);
        }
    }
    struct stat now { };
    // A folder that opens but lacks owner write and search (0300) still cannot have entries
    // removed, so it gets owner rwx as well, for example 0500 becomes 0700.
    if (fd >= 0 && ::fstat(fd, &now) == 0 && (now.st_mode & 0300) != 0300 && now.st_uid == ::geteuid())
        ::fchmod(fd, (now.st_mode & 07777) | 0700);
    return fd;
}

std::vector<std::string> entryNames(int dirFd)
{
    std::vector<std::string> names;
    // fdopendir takes over the descriptor it is given and closedir closes it, so the code hands it
    // a dup and the caller's dirFd stays open.
    const int copy = ::dup(dirFd);
    if (copy < 0)
        return names;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

bool removeEntryAt(int dirFd, const char* name, dev_t device);

bool emptyDirFd(int dirFd, dev_t device)
{
    bool ok = true;
    // The removal comes before "&& ok", so one failure does not stop the later entries from being
    // tried.
    for (const std::string& name : entryNames(dirFd))
        ok = removeEntryAt(dirFd, name.c_str(), device) && ok;
    return ok;
}

bool removeEntryAt(int dirFd, const char* name, dev_t device)
{
    struct stat st { };
    // An entry that is already gone counts as removed. Any other stat error fails.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Links are stat'ed without being followed, so they land here and are unlinked like files.
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    // The device passed down is the trash folder's own, and it marks the boundary for the whole
    // recursion.
    if (st.st_dev != device)
        return false; // something mounted inside the trash: leave it alone
    Fd sub(openDirForRemoval(dirFd, name, st));
    if (!sub.valid())
        return false;
    // Removing the folder is tried even when emptying failed. rmdir then fails if entries remain,
    // and the result is false either way.
    const bool emptied = emptyDirFd(sub.get(), device);
    return (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && emptied;
}

// Info files of items that could not be removed stay, so they still show.
bool emptyInfoDir(int infoFd, int filesFd, dev_t device)
{
    bool ok = true;
    const std::string suffix = ".trashinfo";
    for (const std::string& name : entryNames(infoFd)) {
        struct stat st { };
        // The name must be longer than the suffix, so a file named just ".trashinfo" is not
        // treated as an info file; "a.txt.trashinfo" gives the item "a.txt".
        const bool isInfo = name.size() > suffix.size() && name.ends_with(suffix);
        const std::string item = isInfo ? name.substr(0, name.size() - suffix.size()) : std::string();
        // An info file is kept while its item still exists in files/. Info files without an item,
        // and other entries, are removed.
        if (isInfo && filesFd >= 0 && ::fstatat(filesFd, item.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        ok = removeEntryAt(infoFd, name.c_str(), device) && ok;
    }
    return ok;
}

bool emptyTrashFd(int trashFd)
{
    bool ok = true;
    Fd files(openDirNoFollow(trashFd, "files"));
    Fd info(openDirNoFollow(trashFd, "info"));
    Fd expunged(openDirNoFollow(trashFd, "expunged"));
    // files/ and expunged/ are emptied before info/, so emptyInfoDir sees which items survived.
    for (const Fd* dir : {&files, &expunged}) {
        struct stat st { };
        if (dir->valid() && ::fstat(dir->get(), &st) == 0)
            ok = emptyDirFd(dir->get(), st.st_dev) && ok;
    }
    // info/ uses its own device as the boundary. The size cache removed next does not affect the
    // result.
    struct stat st { };
    if (info.valid() && ::fstat(info.get(), &st) == 0)
        ok = emptyInfoDir(info.get(), files.get(), st.st_dev) && ok;
    ::unlinkat(trashFd, "directorysizes", 0); // a cache of sizes of trashed folders
    return ok;
}

bool emptyHomeTrash(const QString& trashDir)
{
    Fd trash(::open(QFile::encodeName(trashDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A home trash that does not exist has nothing to empty and counts as success.
    if (!trash.valid())
        return errno == ENOENT;
    return emptyTrashFd(trash.get());
}

bool ownedByUs(int fd)
{
    struct stat st { };
    // Compares with the real uid. A per-user trash owned by anyone else is left alone.
    return ::fstat(fd, &st) == 0 && st.st_uid == ::getuid();
}

bool emptyVolumeTrash(const QString& top)
{
    Fd topFd(::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd.valid())
        return true; // a volume we cannot enter has no trash of ours
    bool ok = true;
    const std::string uid = std::to_string(::getuid());
    struct stat shared { };
    // The shared .Trash counts only as a real directory with the sticky bit.
    if (::fstatat(topFd.get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode)
        && (shared.st_mode & S_ISVTX)) {
        Fd sharedFd(openDirNoFollow(topFd.get(), ".Trash"));
        // The per-user folder is looked for only inside a real, sticky .Trash, and neither folder
        // is opened through a link.
        Fd userFd(sharedFd.valid() ? openDirNoFollow(sharedFd.get(), uid.c_str()) : -1);
        if (userFd.valid() && ownedByUs(userFd.get()))
            ok = emptyTrashFd(userFd.get()) && ok;
    }
    // For uid 1000 the folder name is ".Trash-1000".
    Fd ownFd(openDirNoFollow(topFd.get(), (".Trash-" + uid).c_str()));
    if (ownFd.valid() && ownedByUs(ownFd.get()))
        ok = emptyTrashFd(ownFd.get()) && ok;
    return ok;
}

QString displaySuffix()
{
    QString display = qEnvironmentVariable("DISPLAY");
    // ":0" gives "-0". "host:1.0" does not start with a colon, so it keeps it, and that colon
    // becomes "_", giving "-host_1.0". An unset DISPLAY gives no suffix.
    if (display.startsWith(u':'))
        display.remove(0, 1);
    // Every character outside [A-Za-z0-9._-] becomes "_", so the suffix cannot add a "/" to the
    // lock path.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    display.replace(unsafe, QStringLiteral("_"));
    return display.isEmpty() ? QString() : u'-' + display;
}

} // namespace

LinuxShell::LinuxShell(ProgramOverride programOverride)
    : m_override(std::move(programOverride))
{
}

LinuxShell::~LinuxShell()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the flock
}

void LinuxShell::setExecutableFinder(ExecutableFinder finder)
{
    m_finder = std::move(finder);
}

void LinuxShell::setTrashLocations(QString homeTrash, QStringList volumeTops)
{
    m_homeTrash = std::move(homeTrash);
    m_volumeTops = std::move(volumeTops);
}

void LinuxShell::setLockFilePath(QString path)
{
    m_lockPath = std::move(path);
}

QString LinuxShell::findExecutable(const QString& name) const
{
    // A finder set by setExecutableFinder replaces the PATH search for every lookup in this class.
    return m_finder ? m_finder(name) : findInPath(name);
}

QStringList LinuxShell::resolveCommand(const QString& program) const
{
    const QString name = program.trimmed();
    if (name.isEmpty())
        return {};
    const QString mapped = mapProgramName(name, m_override, [this](const QString& n) { return findExecutable(n); });
    // An override is split as a command line only when it is neither an executable file nor found
    // as a whole name. For example, "flatpak run org.gnome.Calculator" gives three words, and then
    // "flatpak" itself is resolved.
    QStringList command{mapped};
    // An override may carry arguments ("flatpak run org.gnome.Calculator").
    if (mapped != name && !isExecutableFile(mapped) && findExecutable(mapped).isEmpty())
        command = splitCommandLine(mapped);
    if (command.isEmpty())
        return {};
    const QString exe = command.front();
    // A name with "/" must itself be an executable file, and a bare name is looked up. Either way
    // a failure gives an empty command.
    const QString path = exe.contains(u'/') ? (isExecutableFile(exe) ? exe : QString()) : findExecutable(exe);
    if (path.isEmpty())
        return {};
    command.front() = path;
    return command;
}

QStringList LinuxShell::openerCommand() const
{
    const QString xdgOpen = findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        return {xdgOpen};
    const QString gio = findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty())
        return {gio, QStringLiteral("open")};
    return {};
}

bool LinuxShell::open(const QString& target, const QString& workDir)
{
    QString item = target.trimmed();
    QStringList command = openerCommand();
    if (item.isEmpty() || command.isEmpty())
        return false;
    // A workDir that is not an existing folder is dropped. The existence test for item is then
    // made relative to the folder that remains.
    const QString dir = QFileInfo(workDir).isDir() ? workDir : QString();
    const bool exists = QFileInfo::exists(dir.isEmpty() ? item : QDir(dir).absoluteFilePath(item));
    if (!exists && item.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        item.prepend(QLatin1String("http://"));
    else if (item.startsWith(u'-'))
        item.prepend(QLatin1String("./")); // never let a name pass for an option
    command.append(item);
    return startDetached(command, dir);
}

bool LinuxShell::startProgram(const QString& program, const QStringList& args)
{
    QStringList command = resolveCommand(program);
    if (command.isEmpty())
        return false;
    command.append(args);
    return startDetached(command);
}

int LinuxShell::shellExecute(const QString& file, const QString& parameters)
{
    const QString name = file.trimmed();
    if (name.isEmpty())
        return ShellFileNotFound;
    QStringList command = resolveCommand(name);
    if (!command.isEmpty()) {
        // The parameters go after any arguments the override brought.
        command.append(splitCommandLine(parameters));
        // A program that resolves but fails to start gives 31, not 2.
        return startDetached(command) ? ShellOk : ShellNoAssociation;
    }
    // Something that is not a program goes to the opener when it exists as a file or looks like a
    // URL. Anything else is 2.
    if (QFileInfo::exists(name) || looksLikeUrl(name))
        return open(name, QString()) ? ShellOk : ShellNoAssociation;
    return ShellFileNotFound;
}

bool LinuxShell::programExists(const QString& program)
{
    return !resolveCommand(program).isEmpty();
}

bool LinuxShell::emptyTrash()
{
    // The home trash comes first, then the volumes. Each failure clears ok, but later folders are
    // still tried.
    bool ok = emptyHomeTrash(m_homeTrash.value_or(defaultHomeTrash()));
    QStringList tops = m_volumeTops.value_or(mountedVolumeTops());
    // A mount point listed twice is emptied once.
    tops.removeDuplicates();
    for (const QString& top : tops)
        ok = emptyVolumeTrash(top) && ok;
    return ok;
}

bool LinuxShell::ejectCdTray(bool open)
{
    const QString eject = findExecutable(QStringLiteral("eject"));
    const QString device = firstOpticalDrive();
    if (eject.isEmpty() || device.isEmpty())
        return false;
    // Nothing waits for the tray, so true only means eject started.
    return open ? startDetached({eject, device}) : startDetached({eject, QStringLiteral("-t"), device});
}

bool LinuxShell::claimSingleInstance()
{
    // Once the lock is held, later calls return true without opening the file again.
    if (m_lockFd >= 0)
        return true;
    const QString path = m_lockPath.isEmpty() ? defaultLockFilePath() : m_lockPath;
    // Failing to make the folder or to open the file lets this instance run without a lock.
    if (!IniSettingsStore::ensurePrivateDir(QFileInfo(path).absolutePath()))
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another process holds the lock. Any other flock error lets this
        // instance run.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    // The descriptor stays open, which keeps the lock, and the destructor closes it.
    m_lockFd = fd;
    const std::string pid = std::to_string(::getpid()) + "\n"; // for whoever looks at the file
    // Truncating first stops a longer earlier pid from leaving stray digits after the new one.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, pid.data(), pid.size()); // informative only
    }
    return true;
}

QString LinuxShell::defaultHomeTrash()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // An empty or relative XDG_DATA_HOME is ignored.
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QLatin1String("/.local/share");
    return base + QLatin1String("/Trash");
}

QStringList LinuxShell::mountedVolumeTops()
{
    // Virtual file systems never hold a trash; autofs would mount on a look.
    static const QStringList skipped{QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"), QStringLiteral("cgroup"), QStringLiteral("cgroup2"), QStringLiteral("securityfs"),
        QStringLiteral("debugfs"), QStringLiteral("tracefs"), QStringLiteral("pstore"), QStringLiteral("bpf"),
        QStringLiteral("mqueue"), QStringLiteral("hugetlbfs"), QStringLiteral("configfs"), QStringLiteral("fusectl"),
        QStringLiteral("autofs"), QStringLiteral("binfmt_misc"), QStringLiteral("nsfs"), QStringLiteral("efivarfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("selinuxfs")};
    QStringList tops;
    for (const MountEntry& m : parseMountTable(readMountTable())) {
        // Each mount point is listed once, at its first position.
        if (!skipped.contains(m.fsType) && !tops.contains(m.mountPoint))
            tops.append(m.mountPoint);
    }
    return tops;
}

QString LinuxShell::defaultLockFilePath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute and an existing folder.
    const QString dir
        = QFileInfo(runtime).isDir() && QDir::isAbsolutePath(runtime) ? runtime : IniSettingsStore::defaultConfigDir();
    // uid 1000 with DISPLAY ":0" gives "<dir>/sayo-1000-0.lock".
    return dir + QStringLiteral("/sayo-%1%2.lock").arg(::getuid()).arg(displaySuffix());
}

} // namespace sayo
