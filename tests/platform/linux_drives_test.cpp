/*
 * Checks how mount-table text becomes drive letters. linuxDriveTable and linuxDrives read lines in
 * /proc/mounts format, keep the root as fixed drive C, and give removable and optical devices
 * letters from D in mount order, with optical drives that have no mount last. DriveProbes supplies
 * the device lookups as functions, so no real hardware is queried.
 */
#include "platform/linux/LinuxDrives.h"

#include <gtest/gtest.h>

using namespace sayo;

namespace {

using Drives = std::vector<std::pair<QChar, DriveType>>;

DriveProbes probes(QStringList removable, QStringList opticalDrives = {})
{
    DriveProbes p;
    // Only the by-label path resolves to /dev/sdb1, and every other source maps to itself. This
    // lets one case mount the same device under two names.
    p.deviceNode
        = [](const QString& source) { return source == "/dev/disk/by-label/STICK" ? QString("/dev/sdb1") : source; };
    p.isRemovable = [removable](const QString& device) { return removable.contains(device); };
    p.opticalDrives = [opticalDrives] { return opticalDrives; };
    return p;
}

// The octal escape \040 in a mount point stands for a space, which the table must decode. proc,
// tmpfs, the EFI partition and the NFS share get no letter.
const char* const Laptop = "/dev/nvme0n1p2 / ext4 rw,relatime 0 0\n"
                           "proc /proc proc rw 0 0\n"
                           "tmpfs /run tmpfs rw 0 0\n"
                           "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
                           "/dev/sdb1 /media/u/USB\\040STICK vfat rw 0 0\n"
                           "server:/export /mnt/nfs nfs4 rw 0 0\n"
                           "/dev/sr0 /media/u/AUDIO_CD iso9660 ro 0 0\n"
                           "/dev/mmcblk0p1 /media/u/SD exfat rw 0 0\n";

TEST(LinuxDrives, RemovableAndOpticalMountsTakeLettersFromDInMountOrder)
{
    const auto table = linuxDriveTable(Laptop, probes({"/dev/sdb1", "/dev/mmcblk0p1"}, {"/dev/sr0", "/dev/sr1"}));
    ASSERT_EQ(table.size(), 5u);
    const Drives expected = {{'C', DriveType::Fixed}, {'D', DriveType::Removable}, {'E', DriveType::CdRom},
        {'F', DriveType::Removable}, {'G', DriveType::CdRom}};
    EXPECT_EQ(linuxDrives(Laptop, probes({"/dev/sdb1", "/dev/mmcblk0p1"}, {"/dev/sr0", "/dev/sr1"})), expected);
    EXPECT_EQ(table[0].mountPoint, "/");
    EXPECT_EQ(table[0].device, "/dev/nvme0n1p2");
    EXPECT_EQ(table[1].mountPoint, "/media/u/USB STICK");
    EXPECT_EQ(table[2].device, "/dev/sr0");
    EXPECT_EQ(table[4].device, "/dev/sr1"); // the empty drive: no medium, still a letter
    EXPECT_EQ(table[4].mountPoint, "");
}

TEST(LinuxDrives, SampleTables)
{
    struct Case {
        const char* name;
        QString mounts;
        Drives expected;
    };
    // Even an empty or unreadable table yields C for the root.
    const Case cases[] = {
        {"fixed disks only", "/dev/sda2 / ext4 rw 0 0\n/dev/sda3 /home ext4 rw 0 0\n", {{'C', DriveType::Fixed}}},
        {"empty or garbage", "\n\ngarbage\n\\\\\\ x\n", {{'C', DriveType::Fixed}}},
        {"device mounted twice keeps one letter",
            "/dev/sda1 / ext4 rw 0 0\n/dev/disk/by-label/STICK /media/a vfat rw 0 0\n/dev/sdb1 /mnt/bind vfat rw 0 0\n",
            {{'C', DriveType::Fixed}, {'D', DriveType::Removable}}},
        {"iso image and udf count as optical",
            "/dev/sda1 / ext4 rw 0 0\n/dev/loop3 /mnt/iso iso9660 ro 0 0\n/dev/sdc /mnt/dvd udf ro 0 0\n",
            {{'C', DriveType::Fixed}, {'D', DriveType::CdRom}, {'E', DriveType::CdRom}}},
    };
    // Only /dev/sdb1 is removable here. The loop device and /dev/sdc are optical by filesystem
    // type alone, since no optical drives are listed.
    for (const auto& c : cases)
        EXPECT_EQ(linuxDrives(c.mounts, probes({"/dev/sdb1"})), c.expected) << c.name;
}

TEST(LinuxDrives, LettersStopAtZ)
{
    QString mounts = "/dev/sda1 / ext4 rw 0 0\n";
    QStringList removable;
    for (int i = 0; i < 30; ++i) {
        mounts += QString("/dev/sdx%1 /media/s%1 vfat rw 0 0\n").arg(i);
        removable << QString("/dev/sdx%1").arg(i);
    }
    // Thirty removable mounts and one unmounted optical drive are more than the alphabet holds.
    // Letters past Z are dropped, so the first 23 removables take D to Z and the optical drive
    // gets none.
    const Drives drives = linuxDrives(mounts, probes(removable, {"/dev/sr0"}));
    ASSERT_EQ(drives.size(), 24u); // C, then D to Z
    EXPECT_EQ(drives.back().first, QChar('Z'));
}

TEST(LinuxDrives, ThisMachineHasNoFloppyLettersAndARootDrive)
{
    // These calls query the running machine rather than an injected table. A and B report
    // NoRootDir, a lower-case c is accepted, and C maps to the root.
    EXPECT_EQ(driveTypeForLetter('A'), DriveType::NoRootDir);
    EXPECT_EQ(driveTypeForLetter('B'), DriveType::NoRootDir);
    EXPECT_EQ(driveTypeForLetter('c'), DriveType::Fixed);
    EXPECT_EQ(driveRootForLetter('C'), "/");
}

} // namespace
