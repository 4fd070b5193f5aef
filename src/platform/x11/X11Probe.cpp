#include "X11Probe.h"

#include <X11/Xlib.h>

namespace sayo {

bool x11DisplayReachable(QString* reason)
{
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty()) {
        *reason = QStringLiteral("Sayo needs an X11 desktop, and no display was found (DISPLAY is not set)");
        return false;
    }
    Display* display = XOpenDisplay(name.constData());
    if (!display) {
        *reason = QStringLiteral("Sayo needs an X11 desktop, and the display %1 does not answer")
                      .arg(QString::fromLocal8Bit(name));
        return false;
    }
    XCloseDisplay(display);
    return true;
}

} // namespace sayo
