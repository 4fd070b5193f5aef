/*
 * Both window-switching commands report false without using the desktop or the stored list.
 */
#include "mEnumWindows.h"

#include "platform/Desktop.h"

namespace sayo {

bool WindowSwitcher::NextWindow(Desktop&, WindowId) { return false; }
bool WindowSwitcher::PreviousWindow(Desktop&, WindowId) { return false; }

} // namespace sayo
