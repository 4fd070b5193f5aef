/*
 * Finds the folder of shipped grammar files and copies any grammar missing from the user's data
 * folder out of it. shippedDataDir picks the install folder only when both grammars are there, and
 * installShippedFiles never overwrites a file that already exists.
 */
#include "ShippedFiles.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sayo {

namespace {

const char* const ShippedGrammars[] = {"default.xml", "oncomputer.xml"};

bool holdsGrammars(const QString& dir)
{
    for (const char* name : ShippedGrammars) {
        if (!QFileInfo(QDir(dir).filePath(QString::fromLatin1(name))).isFile())
            return false;
    }
    return true;
}

// Copies through a temporary file, so an interrupted copy never leaves half a grammar behind.
void copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    // A source that cannot be opened copies nothing and reports nothing.
    if (source.open(QIODevice::ReadOnly))
        writePrivateFile(to, source.readAll());
}

} // namespace

QString shippedDataDir()
{
    const QString installed = QStringLiteral(SAYO_DATA_INSTALL_DIR);
    // An install folder holding only one of the two grammars counts as not installed, so the
    // source tree's folder is used.
    return holdsGrammars(installed) ? installed : QStringLiteral(SAYO_SOURCE_DATA_DIR);
}

void installShippedFiles(const QString& shippedDir, const QString& dataDir)
{
    if (shippedDir.isEmpty() || dataDir.isEmpty())
        return;
    for (const char* name : ShippedGrammars) {
        const QString file = QString::fromLatin1(name);
        const QString target = QDir(dataDir).filePath(file);
        const QString source = QDir(shippedDir).filePath(file);
        // Only an absent target is filled, so a grammar the user edited survives; a missing source
        // is skipped.
        if (!QFileInfo::exists(target) && QFileInfo(source).isFile())
            copyFile(source, target);
    }
}

} // namespace sayo
