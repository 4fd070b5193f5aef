#include "ProgramStart.h"

#include "platform/PrivateFiles.h"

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

// The phrase store, the voice shortcuts and the grammar built from them, the shipped grammars copied here, and the
// recognizer's threshold and lexicon.
const QStringList ProgramFolderFiles{QStringLiteral("alt.alt"), QStringLiteral("udc.cmd"), QStringLiteral("udc.xml"),
    QStringLiteral("total.xml"), QStringLiteral("default.xml"), QStringLiteral("oncomputer.xml"),
    QStringLiteral("engine.ini"), QStringLiteral("lexicon.txt")};
const QStringList ProgramFolderScratchFiles{QStringLiteral("tmpp.alt"), QStringLiteral("tmpapp.alt")};

QStringList tidyProgramFolder(const QString& folder)
{
    if (!ensureOwnPrivateDir(folder))
        return {};
    narrowPrivateFiles(folder, ProgramFolderFiles);
    return sweepOrphanFiles(folder, ProgramFolderFiles, ProgramFolderScratchFiles);
}

} // namespace sayo
