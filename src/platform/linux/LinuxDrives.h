#pragma once

#include "platform/Drives.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace sayo {

/// One line of /proc/self/mounts, with its octal escapes ("\040") decoded.
struct MountEntry {
    QString source; // "/dev/sdb1", "tmpfs", ...
    QString mountPoint;
    QString fsType;
};

/// Parses a mount table in the /proc/self/mounts format; malformed lines are
/// skipped. Pure function.
std::vector<MountEntry> parseMountTable(const QString& text);

/// The text of /proc/self/mounts ("" when it cannot be read).
QString readMountTable();

/// What the drive letters need to know about devices. An unset member
/// answers "no" (or returns its input, for deviceNode).
struct DriveProbes {
    /// Resolves a mount source to its device node ("/dev/disk/by-label/X"
    /// becomes "/dev/sdb1"); other sources come back unchanged.
    std::function<QString(const QString& source)> deviceNode;
    /// Whether the device node belongs to a removable disk.
    std::function<bool(const QString& device)> isRemovable;
    /// Whether the device node is an optical drive.
    std::function<bool(const QString& device)> isOptical;
    /// Optical drive nodes present in the machine, with or without a medium.
    std::function<QStringList()> opticalDrives;
};

/// The probes of this machine (/dev and /sys/block).
DriveProbes systemDriveProbes();

/// A drive letter and what stands behind it.
struct LinuxDrive {
    QChar letter;
    DriveType type = DriveType::NoRootDir;
    QString device;     // device node; "" for C
    QString mountPoint; // "" for an optical drive without a mounted medium
};

/// The drive letters of this machine, the way a Windows drive scan sees
/// them. The rule:
///  - A and B never exist (NoRootDir);
///  - C is the root file system (Fixed, mount point "/");
///  - then, from D on without gaps, every mount of a removable or optical
///    device in mount-table order, one letter per device (a device mounted
///    twice keeps its first letter): an optical device (a node the probe calls
///    optical, /dev/sr*, or a file system of type iso9660 or udf) is CdRom,
///    a removable one Removable; fixed disks, network and virtual file
///    systems get no letter;
///  - then every optical drive that has no mounted medium (CdRom), in the
///    probe's order, so that the CD tray can still be found;
///  - letters stop at Z.
/// Pure function apart from the probes.
std::vector<LinuxDrive> linuxDriveTable(const QString& mountsText, const DriveProbes& probes);

/// The same as (letter, type) pairs.
std::vector<std::pair<QChar, DriveType>> linuxDrives(const QString& mountsText, const DriveProbes& probes);

/// The type of drive letter (either case) on this machine right now.
DriveType driveTypeForLetter(QChar letter);

/// The mount point behind a letter on this machine; "" when there is none.
QString driveRootForLetter(QChar letter);

/// The node of this machine's first optical drive ("/dev/sr0"), or "".
QString firstOpticalDrive();

/// The Drives role on Linux: the letters of linuxDriveTable, read afresh on
/// every call from this machine's mount table and devices.
class LinuxDrives : public Drives {
public:
    DriveType driveType(QChar letter) override { return driveTypeForLetter(letter); }
    QString driveRoot(QChar letter) override { return driveRootForLetter(letter); }
};

} // namespace sayo
