#pragma once

#include "platform/Types.h"

#include <vector>

namespace sayo {

/// Where a window saved at window (any unit, as long as the screens use the same) goes back so the user can see
/// it: unchanged when it lies wholly on one of screens; otherwise moved the shortest way onto the screen it overlaps
/// most (the nearest one when it overlaps none, such as a second monitor that is gone), with its top-left corner on
/// that screen's when it is bigger than the screen. Without screens it stays where it was. Pure.
Point placeOnScreens(const Rect& window, const std::vector<Rect>& screens);

} // namespace sayo
