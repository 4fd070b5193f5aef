#pragma once

#include "core/App.h"
#include "platform/Platform.h"

#include <memory>

namespace sayo {

/// The platform of a real run: the X11 desktop, the INI settings store, the
/// shell, the Qt clock and the sound-server mixer. Null with a one-line
/// reason in *error when the desktop cannot be reached. Needs a QApplication.
std::unique_ptr<Platform> makeDesktopPlatform(QString* error);

/// The folders of a real run: the program's own folder, and the per-user
/// program folder ($SAYO_HOME, else $XDG_DATA_HOME/sayo), created private.
AppPaths desktopAppPaths();

} // namespace sayo
