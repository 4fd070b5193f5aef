#pragma once

// What the scenario verbs on Sayo's own windows share: reaching a control as the user would, sending it mouse
// events, and the classic forms of coordinates and colours. GUI thread only.

#include <QPoint>
#include <QString>
#include <Qt>

class QColor;
class QWidget;

namespace sayo {

class ScenarioRunner;

/// The control named by path ("FORM.CONTROL" or "FORM.CONTROL(INDEX)") when the user could act on it: its window
/// is shown, neither it nor a container is hidden, and it is enabled. A control on a tab page that is not selected
/// counts as reachable: its page (and the pages around it, outermost first) is selected first with
/// QTabWidget::setCurrentIndex, so the window's tab-change handler runs. Null after recording why not.
QWidget* reachableControl(ScenarioRunner& r, const QString& path, bool mustBeEnabled = true);

/// Twips (the unit of Sayo's stored positions) to pixels and back.
int pixelsFromTwipsCoord(qint64 twips);
int twipsFromPixels(int pixels);

/// A colour in the classic hexadecimal BGR form: "&H", hex digits without leading zeros, "&" ("&HFF&" red).
QString classicColour(const QColor& colour);

/// "True" or "False", as the classic Booleans read.
QString classicBool(bool value);

/// The deepest visible child of widget at point (widget coordinates), or widget itself when no child is there.
QWidget* deepestAt(QWidget* widget, const QPoint& point);

/// Sends a press of button at local (widget coordinates), then its release, through QCoreApplication::sendEvent
/// (event filters see both). False when the press destroyed the widget (no release is sent then).
bool sendClick(QWidget* widget, const QPoint& local, Qt::MouseButton button);

/// Sends a QMouseEvent MouseMove with no button at local.
void sendMouseMove(QWidget* widget, const QPoint& local);

} // namespace sayo
