#include "mFreeze.h"

#include "platform/Desktop.h"
#include "platform/Trace.h"

namespace sayo::mFreeze {

void FreezeScreen(Desktop& desktop, const Trace& trace, bool freeze)
{
    try {
        trace(freeze ? QStringLiteral("freeze on") : QStringLiteral("freeze off"));
        // The result does not matter: an unfrozen desktop only flickers.
        static_cast<void>(desktop.lockWindowUpdate(freeze ? DesktopWindow : WindowId{0}));
    } catch (...) {
    }
}

} // namespace sayo::mFreeze
