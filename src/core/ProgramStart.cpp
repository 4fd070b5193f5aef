#include "ProgramStart.h"

namespace sayo {

ShellCommand splitForShellExecute(const QString& line)
{
    if (line.startsWith(u'"')) {
        const QString rest = line.mid(1);
        const int close = rest.indexOf(u'"'); // 0-based; a quote right after the opening one splits nothing
        if (close > 0)
            return {rest.left(close).trimmed(), rest.mid(close + 1).trimmed()};
        return {line, QString()};
    }
    const int blank = line.indexOf(u' ');
    if (blank >= 0)
        return {line.left(blank).trimmed(), line.mid(blank + 1).trimmed()};
    return {line, QString()};
}

DriveLetters scanDriveLetters(const std::function<DriveType(QChar)>& driveType)
{
    DriveLetters found;
    for (int i = 0; i < 100; ++i) {
        const QChar letter(u'A' + i);
        const DriveType type = driveType(letter);
        if (type == DriveType::Removable)
            found.floppy = letter;
        else if (type == DriveType::CdRom)
            found.cd = letter;
        else if (type == DriveType::NoRootDir && letter > u'C')
            break;
    }
    return found;
}

} // namespace sayo
