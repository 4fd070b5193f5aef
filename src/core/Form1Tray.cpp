// The tray icon's clicks and the pop-up menu.
#include "App.h"
#include "Form1.h"

namespace sayo {

void Form1::onTrayActivated(Desktop::TrayActivation) {}
bool Form1::runMenuItem(const QString&) { return false; }
void Form1::tmrDClick_Timer() {}

} // namespace sayo
