/*
 * Maps this machine's mounts and block devices onto Windows-style drive letters. readMountTable
 * supplies the text of /proc/self/mounts, parseMountTable turns it into decoded entries, and
 * linuxDriveTable assigns letters by asking a DriveProbes set, whose system version resolves /dev
 * links and reads /sys/block attributes. The per-letter queries at the end rebuild the whole table
 * through systemDriveTable on each call, so they see the current mounts but repeat every /sys read
 * each time.
 */
#include "LinuxDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace sayo {

namespace {

// The kernel writes blanks, tabs, newlines and backslashes in mount fields as
// three-digit octal escapes.
QString decodeMountField(const QString& field)
{
    const QByteArray in = field.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // Works on UTF-8 bytes so that escaped bytes and multi-byte characters join up before
        // decoding back. A backslash not followed by three octal digits is copied as it stands.
        if (c == '\\' && i + 3 < in.size()) {
            const QByteArray digits = in.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (const char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                // "\040" reads as octal 40, that is 32, a blank, so "/mnt/my\040disk" becomes
                // "/mnt/my disk".
                out.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

QString readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 4096 bytes. sysfs attributes end in a newline, which trimmed() drops so that
    // comparisons with "1" or "SD" can match.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// The /sys/block folder of the whole disk that holds a device node.
QString sysDiskDir(const QString& device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return {};
    const QString name = QFileInfo(device).fileName();
    // /sys/class/block/<name> is a link into the device tree. An empty canonical path means there
    // is no such block device.
    const QString sysPath = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sysPath.isEmpty())
        return {};
    // A partition's folder holds a "partition" file and sits inside its disk's folder, so
    // .../block/sda/sda1 gives .../block/sda.
    if (QFileInfo::exists(sysPath + QLatin1String("/partition")))
        return QFileInfo(sysPath).absolutePath();
    return sysPath;
}

bool isOpticalNode(const QString& device)
{
    return device.startsWith(QLatin1String("/dev/")) && QFileInfo(device).fileName().startsWith(QLatin1String("sr"));
}

bool systemIsRemovable(const QString& device)
{
    const QString disk = sysDiskDir(device);
    if (disk.isEmpty())
        return false;
    if (readSmallFile(disk + QLatin1String("/removable")) == QLatin1String("1"))
        return true;
    // USB disks often report a fixed medium, and SD card slots always do.
    return disk.contains(QLatin1String("/usb")) || readSmallFile(disk + QLatin1String("/device/type")) == u"SD";
}

bool systemIsOptical(const QString& device)
{
    if (isOpticalNode(device))
        return true;
    const QString disk = sysDiskDir(device);
    return !disk.isEmpty() && readSmallFile(disk + QLatin1String("/device/type")) == u"5"; // SCSI CD/DVD
}

QStringList systemOpticalDrives()
{
    QStringList nodes;
    // Sorted by name, so sr0 comes before sr1. Each entry becomes /dev/<name>, whether or not a
    // medium is in.
    const QStringList names
        = QDir(QStringLiteral("/sys/block"))
              .entryList({QStringLiteral("sr*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        nodes.append(QStringLiteral("/dev/") + name);
    return nodes;
}

QString systemDeviceNode(const QString& source)
{
    if (!source.startsWith(QLatin1String("/dev/")))
        return source;
    // Follows links such as /dev/disk/by-uuid/... to the real node. When that fails, for example
    // because the node is gone, the source comes back unchanged.
    const QString canonical = QFileInfo(source).canonicalFilePath();
    return canonical.isEmpty() ? source : canonical;
}

std::vector<LinuxDrive> systemDriveTable()
{
    return linuxDriveTable(readMountTable(), systemDriveProbes());
}

} // namespace

std::vector<MountEntry> parseMountTable(const QString& text)
{
    std::vector<MountEntry> entries;
    for (const QString& line : text.split(u'\n')) {
        // Splitting on blanks is enough because the kernel escapes blanks inside fields. Fields
        // after the third (options, dump, pass) are ignored.
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        // Drops the empty line after the final newline and any line with fewer than three fields.
        if (fields.size() < 3 || fields.at(0).startsWith(u'#'))
            continue;
        MountEntry entry{decodeMountField(fields.at(0)), decodeMountField(fields.at(1)), fields.at(2)};
        // Only the source and the mount point are decoded, and only absolute mount points are
        // kept.
        if (entry.mountPoint.startsWith(u'/'))
            entries.push_back(std::move(entry));
    }
    return entries;
}

QString readMountTable()
{
    QFile file(QStringLiteral("/proc/self/mounts"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

DriveProbes systemDriveProbes()
{
    return DriveProbes{systemDeviceNode, systemIsRemovable, systemIsOptical, systemOpticalDrives};
}

std::vector<LinuxDrive> linuxDriveTable(const QString& mountsText, const DriveProbes& probes)
{
    std::vector<LinuxDrive> drives;
    const std::vector<MountEntry> mounts = parseMountTable(mountsText);
    // When "/" is listed several times, the last entry wins, because each match overwrites. With
    // no root mount, C's device stays empty.
    QString rootDevice;
    for (const auto& m : mounts) {
        if (m.mountPoint == u'/')
            rootDevice = probes.deviceNode ? probes.deviceNode(m.source) : m.source;
    }
    // C is added even when no root mount was found.
    drives.push_back({QChar(u'C'), DriveType::Fixed, rootDevice, QStringLiteral("/")});

    char16_t next = u'D';
    // The search starts after C, so only devices lettered from D on count as already taken.
    auto hasDevice = [&drives](const QString& device) {
        return std::any_of(drives.begin() + 1, drives.end(), [&](const LinuxDrive& d) { return d.device == device; });
    };
    for (const auto& m : mounts) {
        // After Z, next becomes the character past 'Z', so at most 23 letters (D to Z) are handed
        // out.
        if (next > u'Z')
            break;
        const QString device = probes.deviceNode ? probes.deviceNode(m.source) : m.source;
        // tmpfs, network shares and other non-/dev sources are skipped, and so is a device that
        // already has a letter.
        if (m.mountPoint == u'/' || !device.startsWith(QLatin1String("/dev/")) || hasDevice(device))
            continue;
        // The optical test comes first, so a device that both probes accept becomes CdRom.
        const bool optical = isOpticalNode(device) || m.fsType == QLatin1String("iso9660")
            || m.fsType == QLatin1String("udf") || (probes.isOptical && probes.isOptical(device));
        if (optical)
            drives.push_back({QChar(next++), DriveType::CdRom, device, m.mountPoint});
        else if (probes.isRemovable && probes.isRemovable(device))
            drives.push_back({QChar(next++), DriveType::Removable, device, m.mountPoint});
    }
    // Nodes go through deviceNode before hasDevice, so a drive whose medium is mounted keeps its
    // earlier letter. The others get an empty mount point.
    const QStringList optical = probes.opticalDrives ? probes.opticalDrives() : QStringList();
    for (const QString& node : optical) {
        const QString device = probes.deviceNode ? probes.deviceNode(node) : node;
        if (next <= u'Z' && !hasDevice(device))
            drives.push_back({QChar(next++), DriveType::CdRom, device, QString()});
    }
    return drives;
}

std::vector<std::pair<QChar, DriveType>> linuxDrives(const QString& mountsText, const DriveProbes& probes)
{
    std::vector<std::pair<QChar, DriveType>> pairs;
    for (const auto& d : linuxDriveTable(mountsText, probes))
        pairs.emplace_back(d.letter, d.type);
    return pairs;
}

DriveType driveTypeForLetter(QChar letter)
{
    // Compares in upper case, so 'd' finds D. A letter not in the table, A and B included, gives
    // NoRootDir.
    const QChar upper = letter.toUpper();
    for (const auto& d : systemDriveTable()) {
        if (d.letter == upper)
            return d.type;
    }
    return DriveType::NoRootDir;
}

QString driveRootForLetter(QChar letter)
{
    const QChar upper = letter.toUpper();
    for (const auto& d : systemDriveTable()) {
        if (d.letter == upper)
            return d.mountPoint;
    }
    return {};
}

QString firstOpticalDrive()
{
    // Takes the first CdRom in table order: drives with a mounted medium come before empty ones.
    for (const auto& d : systemDriveTable()) {
        if (d.type == DriveType::CdRom)
            return d.device;
    }
    return {};
}

} // namespace sayo
