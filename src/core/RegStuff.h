#pragma once

#include <QString>

namespace sayo {
class App;

namespace RegStuff {
/// The start-on-boot entry named name starts the program's folder (with a
/// trailing separator added when missing) followed by name. Errors are ignored.
void AddToRunKey(App& app, const QString& name);
/// Removes that entry; a missing entry is not an error.
void RemoveFromRunKey(App& app, const QString& name);
/// The command AddToRunKey writes for name.
QString RunKeyCommand(const QString& programDir, const QString& name);
} // namespace RegStuff
} // namespace sayo
