/*
 * Keeps Sayo's folders at 0700 and its files at 0600. Folders are created, checked and narrowed
 * with POSIX mkdir, stat and chmod. Files are written through QSaveFile, with permissions set
 * before any data. A start-up sweep deletes scratch files and cut-off "NAME.XXXXXX" temporaries.
 */
#include "PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

#include <sys/stat.h>

namespace sayo {

namespace {

constexpr mode_t PrivateDirMode = 0700;

// Creates each missing folder of clean (an absolute, clean path) with mode 0700.
bool makeDirs(const QString& clean)
{
    // Starting at 1 skips the leading slash, so "/home/u/.sayo" makes "/home", then "/home/u",
    // then "/home/u/.sayo", never an empty prefix.
    qsizetype from = 1;
    while (true) {
        const qsizetype slash = clean.indexOf(u'/', from);
        const QString prefix = slash < 0 ? clean : clean.left(slash);
        // EEXIST counts as success, so parents that already exist pass untouched. mkdir applies
        // the umask, which is why the caller re-checks the mode afterwards.
        if (::mkdir(QFile::encodeName(prefix).constData(), PrivateDirMode) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
        from = slash + 1;
    }
}

} // namespace

bool ensureOwnPrivateDir(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    if (!makeDirs(clean))
        return false;
    const QByteArray path = QFile::encodeName(clean);
    struct stat st { };
    // makeDirs also accepts EEXIST from a plain file of that name; this check rejects anything
    // that is not a folder.
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits.
    // Only an exact 0700 skips the chmod.
    if ((st.st_mode & 07777) == PrivateDirMode)
        return true;
    // Only the final folder is narrowed; parents keep whatever mode they had.
    return ::chmod(path.constData(), PrivateDirMode) == 0;
}

bool writePrivateFile(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before the first byte: the temporary file becomes path on commit.
    if (!file.setPermissions(PrivateFileMode) || file.write(data) != data.size())
        return false; // the destructor discards the temporary file
    return file.commit();
}

void narrowPrivateFiles(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = QDir(folder).filePath(name);
        const QFileInfo info(path);
        // Missing names and directories are skipped. Symbolic links are skipped so the change
        // cannot reach a target outside the folder. A failed setPermissions is ignored.
        if (info.isFile() && !info.isSymLink())
            QFile::setPermissions(path, PrivateFileMode);
    }
}

QStringList sweepOrphanFiles(const QString& folder, const QStringList& ownNames, const QStringList& scratchNames)
{
    QStringList escaped;
    for (const QString& name : ownNames)
        escaped << QRegularExpression::escape(name);
    // QSaveFile and QTemporaryFile name their temporaries "NAME.XXXXXX" with letters and digits for the Xs.
    const QRegularExpression temporary(QStringLiteral("^(?:%1)\\.[A-Za-z0-9]{6}$")
                                           .arg(escaped.isEmpty() ? QStringLiteral("(?!)") : escaped.join(u'|')));
    QStringList removed;
    const QDir dir(folder);
    // Hidden and System bring in dot-named and special files; directories are never listed, so
    // they are never removed.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = entry.fileName();
        if (!scratchNames.contains(name) && !temporary.match(name).hasMatch())
            continue;
        // A file that cannot be removed is left out of the returned names.
        if (QFile::remove(entry.filePath()))
            removed << name;
    }
    return removed;
}

} // namespace sayo
