#pragma once

#include <QString>

namespace sayo {

/// The folder holding the shipped grammar files: the installed data folder
/// when it has them, else the source tree's data folder (a build that was
/// not installed).
QString shippedDataDir();

/// Copies each shipped file ("default.xml", "oncomputer.xml") from
/// shippedDir into dataDir when dataDir lacks it. An empty shippedDir copies
/// nothing. Failures are silent: the grammar loader reports what is missing.
void installShippedFiles(const QString& shippedDir, const QString& dataDir);

} // namespace sayo
