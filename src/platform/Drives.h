#pragma once

#include <QChar>
#include <QString>

namespace sayo {

/// Drive types as the drive scan reads them.
enum class DriveType { Unknown = 0, NoRootDir = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

/// Drive letters and what stands behind them.
///
/// Threading: GUI thread only. Nothing throws; an unknown letter is absent.
class Drives {
public:
    virtual ~Drives() = default;

    /// The type of drive "X:" for an upper-case letter; NoRootDir when absent.
    virtual DriveType driveType(QChar letter) = 0;
    /// The folder where drive "X:" (either case) is mounted; "" when there is none.
    virtual QString driveRoot(QChar letter) = 0;
};

} // namespace sayo
