#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

/// Sayo's own folders and the files it writes in them hold dictated text and settings, so they are the user's
/// alone: folders 0700, files 0600, whatever the umask. Plain file-system helpers; any thread, nothing throws.
namespace sayo {

/// The mode of every file Sayo writes in its folders.
inline constexpr QFileDevice::Permissions PrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// Creates dir and any missing parents with mode 0700, and narrows dir itself to 0700 when it already existed with
/// a wider mode (the parents are left as they are). True when dir is a folder afterwards and, when it had to be
/// narrowed, narrowing succeeded. Only for folders that are Sayo's own, never for shared ones such as autostart.
bool ensureOwnPrivateDir(const QString& dir);

/// Writes data to path through a temporary file in the same folder renamed over it, so path holds the old or the
/// new data, never a mixture; the file is 0600 from its first byte. False, path unchanged, on any error.
bool writePrivateFile(const QString& path, const QByteArray& data);

/// Narrows each of names that exists in folder to 0600 (files written before Sayo kept them private).
void narrowPrivateFiles(const QString& folder, const QStringList& names);

/// Removes what interrupted writes leave in folder: the files named in scratchNames, and for each of ownNames the
/// "NAME.XXXXXX" temporaries (six letters or digits) of a rewrite that was cut off. Nothing else is touched; call
/// it at start, before anything writes there. Returns the names removed.
QStringList sweepOrphanFiles(const QString& folder, const QStringList& ownNames, const QStringList& scratchNames);

} // namespace sayo
