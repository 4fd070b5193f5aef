/*
 * Gives a widget's native window handle as its WindowId.
 */
#include "Windows.h"

#include <QWidget>

namespace sayo {

WindowId Windows::windowIdOf(const QWidget& widget)
{
    return static_cast<WindowId>(widget.winId());
}

} // namespace sayo
