#pragma once

#include "platform/Types.h"

namespace sayo {

class Windows;
class Trace;

/// Freezing the drawing of the whole desktop while keys go past the What Can I Say window.
namespace mFreeze {

/// The window id that names the whole desktop to Windows::lockWindowUpdate.
inline constexpr WindowId DesktopWindow = ~WindowId{0};

/// true locks drawing of the whole desktop, false unlocks it; traces `freeze on` / `freeze off`. A desktop
/// without a drawing lock ignores it. GUI thread only; never throws.
void FreezeScreen(Windows& windows, const Trace& trace, bool freeze);

} // namespace mFreeze

} // namespace sayo
