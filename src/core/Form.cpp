/*
 * Base of the program's windows. It traces show and hide only when visibility really changes, and
 * converts between pixels and the twips the program stores. The left and top values are the widget
 * position; the width and height values come from the frame geometry. Closing a window hides it
 * and posts its unload to the App, instead of closing it in place.
 */
#include "Form.h"

#include "App.h"
#include "ScreenPlacement.h"

#include <QCloseEvent>

namespace sayo {

Form::Form(App& app, const QString& name)
    : m_app(app)
    , m_name(name)
{
    setObjectName(name);
}

Form::~Form() = default;

void Form::setVisible(bool visible)
{
    // The change is measured before the base call, because afterwards isVisible() already reports
    // the new state.
    const bool changed = visible != isVisible();
    QWidget::setVisible(visible);
    if (changed)
        m_app.trace((visible ? QStringLiteral("show ") : QStringLiteral("hide ")) + m_name);
}

void Form::moveTwips(int left, int top)
{
    m_app.trace(QStringLiteral("move %1 %2 %3").arg(m_name).arg(left).arg(top));
    // Integer division drops any part of a pixel.
    move(left / TwipsPerPixel, top / TwipsPerPixel);
}

void Form::restoreTwips(int left, int top)
{
    // The screen is converted to twips so that placeOnScreens compares rectangles in one unit.
    const Rect px = m_app.windows().screenRect();
    const Rect screen{
        px.left * TwipsPerPixel, px.top * TwipsPerPixel, px.right * TwipsPerPixel, px.bottom * TwipsPerPixel};
    // The rectangle uses the current frame size at the requested corner.
    const Point at = placeOnScreens({left, top, left + widthTwips(), top + heightTwips()}, {screen});
    moveTwips(at.x, at.y);
}

void Form::resizeTwips(int width, int height)
{
    m_app.trace(QStringLiteral("size %1 %2 %3").arg(m_name).arg(width).arg(height));
    resize(width / TwipsPerPixel, height / TwipsPerPixel);
}

void Form::centreTwips(int width, int height)
{
    const Rect screen = m_app.windows().screenRect();
    // A 400-twip-wide window on a screen 1000 twips wide starting at 0 gets left = 0 + (1000 -
    // 400) / 2 = 300.
    moveTwips(screen.left * TwipsPerPixel + (screen.width() * TwipsPerPixel - width) / 2,
        screen.top * TwipsPerPixel + (screen.height() * TwipsPerPixel - height) / 2);
}

int Form::leftTwips() const
{
    return x() * TwipsPerPixel;
}

int Form::topTwips() const
{
    return y() * TwipsPerPixel;
}

int Form::widthTwips() const
{
    // frameGeometry includes the title bar and borders, unlike width() and height().
    return frameGeometry().width() * TwipsPerPixel;
}

int Form::heightTwips() const
{
    return frameGeometry().height() * TwipsPerPixel;
}

void Form::makeFloating()
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::Tool, true);
}

void Form::closeEvent(QCloseEvent* event)
{
    // Closing a window unloads it; the destruction waits until this event is done.
    event->ignore();
    hide();
    m_app.unloadFormLater(m_name);
}

void Form::applyBalloonTips()
{
    for (QWidget* control : findChildren<QWidget*>()) {
        // Only controls that carry a Tag property get a tip; others keep theirs as they are.
        if (const QVariant tag = control->property("Tag"); tag.isValid())
            control->setToolTip(tag.toString());
    }
}

} // namespace sayo
