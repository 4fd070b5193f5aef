#pragma once

#include <QString>

namespace sayo {
class App;

namespace Module1 {
/// Puts the program's icon with tip into the notification area.
bool AddTrayIcon(App& app, const QString& tip);
/// Removes it; false when there was none.
bool RemoveTrayIcon(App& app);
} // namespace Module1
} // namespace sayo
