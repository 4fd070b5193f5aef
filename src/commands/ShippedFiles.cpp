/*
 * Returns an empty data folder and installs nothing; both functions are no-ops.
 */
#include "ShippedFiles.h"

namespace sayo {

QString shippedDataDir()
{
    return QString();
}

void installShippedFiles(const QString&, const QString&) {}

} // namespace sayo
