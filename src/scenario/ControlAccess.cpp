/*
 * Implements the helpers the scenario verbs share for acting on Sayo's own widgets.
 * reachableControl resolves a path through namedControl and refuses the control when its window is
 * not shown, when it or a container outside a tab stack is hidden, or when it must be enabled and
 * is not. It then selects the enclosing tab pages and delivers posted events, so the caller gets a
 * control that is ready to act on. The mouse helpers build each QMouseEvent with local, window and
 * global positions and deliver it synchronously. The rest converts twips and writes colours and
 * Booleans in their classic text forms.
 */
#include "ControlAccess.h"

#include "ScenarioRunner.h"
#include "ScenarioVerbs.h"

#include "platform/Types.h"

#include <QColor>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>

#include <vector>

namespace sayo {

namespace {

/// The tab widget whose page widget is, or null: a page's parent is the tab widget's stack.
QTabWidget* tabWidgetOfPage(QWidget* widget)
{
    // The indexOf test keeps this to real pages; a widget whose grandparent is a tab widget but
    // which is not one of its pages gives null.
    QWidget* stack = widget->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

void sendMouse(
    QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF scene = widget->mapTo(widget->window(), QPointF(local));
    QMouseEvent event(
        type, QPointF(local), scene, widget->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

QWidget* reachableControl(ScenarioRunner& r, const QString& path, bool mustBeEnabled)
{
    QWidget* control = namedControl(r, path);
    if (!control)
        return nullptr;
    QWidget* window = control->window();
    if (!window->isVisible()) {
        r.fail(QStringLiteral("%1 is not shown").arg(window->objectName()));
        return nullptr;
    }
    // The stack hides the pages that are not selected; the user reaches them through their tab.
    std::vector<std::pair<QTabWidget*, QWidget*>> pages;
    // Tab pages are exempt from the hidden test because the stack hides every page but the
    // selected one; they are collected innermost first.
    for (QWidget* w = control; w && w != window; w = w->parentWidget()) {
        if (QTabWidget* tabs = tabWidgetOfPage(w))
            pages.emplace_back(tabs, w);
        else if (w->isHidden()) {
            r.fail(QStringLiteral("%1 is hidden").arg(path));
            return nullptr;
        }
    }
    if (mustBeEnabled && !control->isEnabled()) {
        r.fail(QStringLiteral("%1 is disabled").arg(path));
        return nullptr;
    }
    // Selecting a tab runs the window's tab-change handler, which may delete the control; the
    // QPointer turns null then and stops the loop.
    const QPointer<QWidget> alive(control);
    for (auto it = pages.rbegin(); it != pages.rend() && alive; ++it)
        it->first->setCurrentWidget(it->second);
    if (!alive) {
        r.fail(QStringLiteral("%1 went away when its tab was selected").arg(path));
        return nullptr;
    }
    // Delivers what the tab changes posted before the caller sends events to the control.
    QCoreApplication::sendPostedEvents();
    return control;
}

int pixelsFromTwipsCoord(qint64 twips)
{
    // Integer division truncates toward zero: a value worth 2.5 pixels gives 2, and one worth -2.5
    // gives -2.
    return static_cast<int>(twips / TwipsPerPixel);
}

int twipsFromPixels(int pixels)
{
    return pixels * TwipsPerPixel;
}

QString classicColour(const QColor& colour)
{
    // Red in the low byte, blue in the high byte: pure blue (0,0,255) packs to 0xFF0000 and reads
    // "&HFF0000&", and green (0,128,0) reads "&H8000&".
    const uint bgr = (static_cast<uint>(colour.blue()) << 16) | (static_cast<uint>(colour.green()) << 8)
        | static_cast<uint>(colour.red());
    return QStringLiteral("&H%1&").arg(QString::number(bgr, 16).toUpper());
}

QString classicBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QWidget* deepestAt(QWidget* widget, const QPoint& point)
{
    QWidget* child = widget->childAt(point);
    return child ? child : widget;
}

bool sendClick(QWidget* widget, const QPoint& local, Qt::MouseButton button)
{
    const QPointer<QWidget> alive(widget);
    // A press can close or delete the widget, for example a button that unloads its form, so the
    // release is sent only while it still exists.
    sendMouse(widget, QEvent::MouseButtonPress, local, button, button);
    if (!alive)
        return false;
    sendMouse(widget, QEvent::MouseButtonRelease, local, button, Qt::NoButton);
    return true;
}

void sendMouseMove(QWidget* widget, const QPoint& local)
{
    sendMouse(widget, QEvent::MouseMove, local, Qt::NoButton, Qt::NoButton);
}

} // namespace sayo
