#pragma once

#include <QString>

namespace sayo {

/// Whether the X server named by $DISPLAY accepts a connection; if not,
/// *reason says why in one line. Call before creating the QApplication,
/// which would abort on an unreachable display.
bool x11DisplayReachable(QString* reason);

} // namespace sayo
