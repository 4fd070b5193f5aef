/*
 * Builds the hypothesis strip: a frameless window that does not take focus when shown, sized in
 * twips, holding a bold white caption, a white filler and a boxed text label side by side. The
 * window and every label send their mouse events through one eventFilter, which turns press, move
 * and release into a drag of the whole window. onLoad restores the position and onUnload saves it,
 * using the HypLeft and HypTop settings.
 */
#include "frmHypothesis.h"

#include "core/App.h"

#include <QLabel>
#include <QMouseEvent>

namespace sayo {

namespace {

// The designed layout, in twips.
constexpr int CaptionWidth = 1455;
constexpr int FillerWidth = 60;

} // namespace

frmHypothesis::frmHypothesis(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo Hypothesis"));
    // Set again in onLoad after makeFloating.
    setWindowFlag(Qt::FramelessWindowHint, true);
    // The strip must never take the keyboard from the editor being dictated into.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    QPalette pal = palette();
    // The strip's background uses the active palette's Highlight colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Active, QPalette::Highlight));
    setPalette(pal);
    setAutoFillBackground(true);
    resize(pixelsFromTwips(WidthTwips), pixelsFromTwips(HeightTwips));

    // The labels tile the width from x = 0, all at full height.
    Label1 = makeLabel("Label1", 0, CaptionWidth);
    Label1->setText(QStringLiteral("Sayo Hypothesis:"));
    QFont caption(QStringLiteral("MS Sans Serif"));
    caption.setPointSizeF(8.25);
    caption.setBold(true);
    Label1->setFont(caption);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);

    lblFiller = makeLabel("lblFiller", CaptionWidth, FillerWidth);
    lblFiller->setAutoFillBackground(true);
    QPalette filler = lblFiller->palette();
    filler.setColor(QPalette::Window, Qt::white);
    lblFiller->setPalette(filler);

    // Takes the rest of the width, for example 4515 − 1455 − 60 = 3000 twips, starting at 1455 +
    // 60 = 1515 twips.
    lblHypothesis = makeLabel("lblHypothesis", CaptionWidth + FillerWidth, WidthTwips - CaptionWidth - FillerWidth);
    lblHypothesis->setFrameShape(QFrame::Box);
    lblHypothesis->setAutoFillBackground(true);
    QPalette text = lblHypothesis->palette();
    text.setColor(QPalette::Window, text.color(QPalette::Base));
    text.setColor(QPalette::WindowText, text.color(QPalette::Text));
    lblHypothesis->setPalette(text);
    QFont textFont(QStringLiteral("MS Sans Serif"));
    textFont.setPointSizeF(9.75);
    lblHypothesis->setFont(textFont);
    installEventFilter(this);
}

frmHypothesis::~frmHypothesis() = default;

// Converts the twips position and width to pixels and installs this window's filter, so a drag can
// start from any label.
QLabel* frmHypothesis::makeLabel(const char* name, int left, int width)
{
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(pixelsFromTwips(left), 0, pixelsFromTwips(width), pixelsFromTwips(HeightTwips));
    label->installEventFilter(this);
    return label;
}

void frmHypothesis::onLoad()
{
    makeFloating();
    setWindowFlag(Qt::FramelessWindowHint, true);
    restoreTwips(app().settings.integer(keys::HypLeft), app().settings.integer(keys::HypTop));
}

void frmHypothesis::onUnload()
{
    app().settings.save(keys::HypTop, topTwips());
    app().settings.save(keys::HypLeft, leftTwips());
}

void frmHypothesis::setHypothesis(const QString& text)
{
    lblHypothesis->setText(text);
}

QString frmHypothesis::hypothesis() const
{
    return lblHypothesis->text();
}

// Every press, move and release is consumed, so the labels never handle clicks themselves, and any
// mouse button drags. Other events pass on.
bool frmHypothesis::eventFilter(QObject* watched, QEvent* event)
{
    static_cast<void>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: mouseDown(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()); return true;
    case QEvent::MouseMove: mouseMove(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()); return true;
    case QEvent::MouseButtonRelease: m_dragging = false; return true;
    default: return false;
    }
}

void frmHypothesis::mouseDown(const QPoint& globalPos)
{
    m_dragging = true;
    // The offset of the grip within the window, kept for the whole drag.
    m_start = globalPos - pos();
}

void frmHypothesis::mouseMove(const QPoint& globalPos)
{
    if (!m_dragging)
        return;
    // The window follows the pointer, keeping the grip where it was pressed.
    const QPoint to = globalPos - m_start;
    // Example: a press at global (500, 300) on a window at (450, 290) gives m_start (50, 10); a
    // move to (600, 320) puts the window at (550, 310).
    move(to);
}

} // namespace sayo
