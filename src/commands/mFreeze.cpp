#include "mFreeze.h"

#include "platform/Trace.h"
#include "platform/Windows.h"

namespace sayo::mFreeze {

void FreezeScreen(Windows& windows, const Trace& trace, bool freeze)
{
    trace(freeze ? QStringLiteral("freeze on") : QStringLiteral("freeze off"));
    // The result does not matter: an unfrozen desktop only flickers.
    static_cast<void>(windows.lockWindowUpdate(freeze ? DesktopWindow : WindowId{0}));
}

} // namespace sayo::mFreeze
