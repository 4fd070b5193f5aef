/*
 * Builds the frameless, tooltip-coloured balloon and refills it for whichever correction tab
 * SetBalloon names. SetBalloon resets both text boxes, places the balloon beside the calling
 * window, writes the alternate and the most probable phrase, and lets CompareTipWords pick the
 * shared words to colour and the missing ones to list. The auto-close timer is enabled on load and
 * again on each change of tab, and when it fires it asks the app to unload the form. An event
 * filter on the title, the heading and the alternate's viewport turns a left press into a window
 * move.
 */
#include "frmTabTips.h"

#include "core/App.h"
#include "platform/Clock.h"
#include "text/TipWords.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

namespace sayo {

namespace {

constexpr int WidthTwips = 2865;
constexpr int HeightTwips = 2100;
constexpr int CornerPixels = 25; // the corner ellipse's width and height
constexpr int IconPixels = 16;
const QColor SharedColour(0, 0, 255);
const QColor MissingColour(255, 0, 0);

QLabel* boldLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

QTextEdit* tipBox(const QString& name, QWidget* parent)
{
    auto* box = new QTextEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

/// The document position of index in text once a QTextDocument holds it: a CR LF pair is one block break there.
int documentPosition(const QString& text, int index)
{
    // Each CR LF pair lying wholly before index takes one position off: in "ab\r\nc" index 4 (the
    // c) gives 3, which is the c's place after "ab" and one block break. A pair whose LF sits at
    // index itself is not counted.
    int position = index;
    for (int i = 0; i + 1 < index; ++i) {
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            --position;
    }
    return position;
}

} // namespace

frmTabTips::frmTabTips(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    makeFloating();
    // The correction window under the pointer keeps the keyboard, also while the balloon is dragged.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);

    // The window and the read-only boxes (Base) both take the tooltip colours, so the boxes blend
    // into the balloon; autofill makes the window paint its Window colour.
    QPalette tips = palette();
    tips.setColor(QPalette::Window, tips.color(QPalette::ToolTipBase));
    tips.setColor(QPalette::WindowText, tips.color(QPalette::ToolTipText));
    tips.setColor(QPalette::Base, tips.color(QPalette::ToolTipBase));
    tips.setColor(QPalette::Text, tips.color(QPalette::ToolTipText));
    setPalette(tips);
    setAutoFillBackground(true);
    buildControls();
    m_timAutoClose = app.clock().createTimer(AutoCloseMs, [this] { timAutoClose_Timer(); });
}

frmTabTips::~frmTabTips() = default;

void frmTabTips::buildControls()
{
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("imgIcon"));
    QIcon picture = QApplication::windowIcon();
    if (picture.isNull())
        picture = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    icon->setPixmap(picture.pixmap(IconPixels, IconPixels));
    m_lblTitle = boldLabel(QStringLiteral("lblTitle"), QStringLiteral("Sayo Correction Tips: "), this);
    m_txtTip = tipBox(QStringLiteral("txtTip"), this);
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_rtfDel = tipBox(QStringLiteral("rtfDel"), this);
    m_label2 = boldLabel(QStringLiteral("Label2"), QStringLiteral("Most Probable Phrase:"), this);
    m_lblMostProbable = new QLabel(this);
    m_lblMostProbable->setObjectName(QStringLiteral("lblMostProbable"));
    m_lblMostProbable->setWordWrap(true);

    auto* title = new QHBoxLayout;
    title->setSpacing(4);
    title->addWidget(icon);
    title->addWidget(m_lblTitle, 1);
    auto* column = new QVBoxLayout(this);
    // Clear of the rounded corners.
    column->setContentsMargins(CornerPixels / 3, CornerPixels / 4, CornerPixels / 3, CornerPixels / 4);
    column->setSpacing(1);
    column->addLayout(title);
    column->addWidget(m_txtTip, 3);
    column->addWidget(line);
    column->addWidget(m_rtfDel, 2);
    column->addWidget(m_label2);
    column->addWidget(m_lblMostProbable);

    // A text box's mouse events arrive at its viewport, not at the QTextEdit, so the filter goes
    // on the viewport.
    for (QWidget* handle : {static_cast<QWidget*>(m_lblTitle), static_cast<QWidget*>(m_label2), m_txtTip->viewport()})
        handle->installEventFilter(this);
}

void frmTabTips::onLoad()
{
    resizeTwips(WidthTwips, HeightTwips);
    // Fixed after sizing so the balloon cannot be resized; RoundCorners must come after this,
    // because its mask is cut from the current width and height.
    setFixedSize(size());
    RoundCorners();
    m_timAutoClose->setEnabled(true);
}

void frmTabTips::RoundCorners()
{
    QPainterPath outline;
    // Radii of 12.5 pixels give the 25-pixel corner ellipse; pixels outside the polygon are no
    // longer part of the window.
    outline.addRoundedRect(QRectF(0, 0, width(), height()), CornerPixels / 2.0, CornerPixels / 2.0);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void frmTabTips::SetBalloon(
    const QString& sText, const QString& strMostProb, const Form& sForm, int tabHeightTwips, int tabNo)
{
    // The formats are reset first so that the new text does not inherit the previous balloon's
    // bold blue runs.
    clearTips();
    const int top = sForm.topTwips() + tabHeightTwips;
    // Example: sForm at left 1500 twips gives 1500 - 2865 = -1365, below zero, so the balloon goes
    // to sForm's right edge instead.
    int left = sForm.leftTwips() - widthTwips();
    if (left < 0)
        left = sForm.leftTwips() + sForm.widthTwips(); // no room on the left: right of the calling window
    moveTwips(left, top);

    m_txtTip->setPlainText(sText);
    m_lblTitle->setText(QStringLiteral("Sayo Correction Tips: ") + QString::number(tabNo));
    m_lblMostProbable->setText(strMostProb);
    markSharedWords(sText, strMostProb);

    // Another tab gets the full 30 s again; the same tab again does not, so a balloon still closes 30 s after the
    // last tab change while the pointer rests on one header.
    if (tabNo != m_tabNo)
        m_timAutoClose->setEnabled(true);
    m_tabNo = tabNo;
    if (!isVisible())
        show();
}

void frmTabTips::clearTips()
{
    // Every character goes back to regular black before the box is cleared, and the same format is
    // made current, so no colouring from the last marking survives.
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setFontItalic(false);
    plain.setForeground(QColor(Qt::black));
    QTextCursor all(m_txtTip->document());
    all.select(QTextCursor::Document);
    all.setCharFormat(plain);
    m_txtTip->clear();
    // setPlainText takes the current format for the whole new text.
    m_txtTip->setCurrentCharFormat(plain);
    m_rtfDel->clear();
}

void frmTabTips::markSharedWords(const QString& sText, const QString& strMostProb)
{
    const TipWords words = CompareTipWords(sText, strMostProb);
    QTextCharFormat shared;
    shared.setFontWeight(QFont::Bold);
    shared.setForeground(SharedColour);
    for (const TipSpan& span : words.shared) {
        // A cursor of its own: nothing stays selected in the box.
        QTextCursor run(m_txtTip->document());
        // Span start and length index sText, so both ends are converted to document positions
        // before the run is selected.
        run.setPosition(documentPosition(sText, span.start));
        run.setPosition(documentPosition(sText, span.start + span.length), QTextCursor::KeepAnchor);
        run.mergeCharFormat(shared);
    }

    QString missing;
    // Every missing word is followed by a space, the last one included; with no missing words the
    // box stays empty.
    for (const QString& word : words.missing)
        missing += word + u' ';
    QTextCharFormat red;
    red.setForeground(MissingColour);
    // The format is set before the text so that the whole list comes out red.
    m_rtfDel->setCurrentCharFormat(red);
    m_rtfDel->setPlainText(missing);
}

void frmTabTips::timAutoClose_Timer()
{
    // Disabled first so it cannot fire again while the unload waits; the unload is only requested
    // here, not carried out inside the timer's own callback.
    m_timAutoClose->setEnabled(false);
    app().unloadFormLater(formName());
}

bool frmTabTips::eventFilter(QObject* watched, QEvent* event)
{
    // Only the three drag handles get drag handling; every other widget, and any event dragEvent
    // does not use, goes on to the base filter.
    const bool handle = watched == m_lblTitle || watched == m_label2 || watched == m_txtTip->viewport();
    if (handle && dragEvent(event))
        return true;
    return Form::eventFilter(watched, event);
}

bool frmTabTips::dragEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        // A right or middle press, or any press while maximized, is left to the widget under the
        // pointer.
        if (press->button() != Qt::LeftButton || isMaximized())
            return false;
        // The window manager moves it like a title bar; without one (or where it refuses) the mouse moves it here.
        if (QWindow* window = windowHandle(); window && window->startSystemMove())
            return true;
        m_dragging = true;
        // This is the pointer's offset from the window's corner at the press; each move then
        // places the window so that this offset stays the same.
        m_dragOffset = press->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove:
        if (!m_dragging)
            return false;
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default: return false;
    }
}

} // namespace sayo
