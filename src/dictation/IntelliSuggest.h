#pragma once

#include <QString>

class QWidget;

namespace sayo {
class App;

namespace mDictation {
/// The engine asks for a configuration step (training, microphone level ...).
/// Unless "INTELLISUGGEST" is off, asks the user and, on OK, shows the
/// engine's dialog of that type over owner when the engine supports it.
/// Called on the GUI thread from a RequestUI event; the message box lets the
/// event loop run.
void IntelliSuggest(App& app, const QString& uiType, QWidget* owner);
} // namespace mDictation
} // namespace sayo
