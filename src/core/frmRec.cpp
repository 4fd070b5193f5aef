#include "frmRec.h"

#include "App.h"
#include "Form1.h"

#include <QLabel>
#include <QPainterPath>
#include <QRegion>

namespace sayo {

namespace {
// The window's face: &H00EFFFFF in the stored blue-green-red order.
const QColor Background(0xFF, 0xFF, 0xEF);
constexpr int CornerEllipse = 21; // pixels, width and height of each rounded corner
constexpr int Timer1Ms = 2000;
constexpr int TmrPosMs = 1;
} // namespace

frmRec::frmRec(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    // A bubble beside the pointer: no frame, never in the task bar, never takes the focus.
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette face = palette();
    face.setColor(QPalette::Window, Background);
    setPalette(face);
    setAutoFillBackground(true);

    m_label1 = new QLabel(this);
    m_label1->setObjectName(QStringLiteral("Label1"));
    m_label1->setTextFormat(Qt::PlainText);
    m_label1->setAlignment(Qt::AlignCenter);
    m_label1->setAttribute(Qt::WA_TranslucentBackground);
    m_label1->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(8.25);
    m_label1->setFont(arial);
    m_label1->setGeometry(0, 120 / TwipsPerPixel, 1815 / TwipsPerPixel, 495 / TwipsPerPixel);

    m_tmrPos = app.clock().createTimer(TmrPosMs, [this] { tmrPos_Timer(); });
    m_tmrHide = app.clock().createTimer(10000, [this] { tmrHide_Timer(); });
    m_timer1 = app.clock().createTimer(Timer1Ms, [this] { Timer1_Timer(); });
}

frmRec::~frmRec() = default;

void frmRec::onLoad()
{
    resizeTwips(WidthTwips, HeightTwips);
    m_loadMode = app().settings.text(keys::ListeningMode);
    // The hide countdown lasts as long as the main controller's listening window.
    if (Form1* main = app().form1())
        m_tmrHide->setInterval(main->tmrStopListening().interval());
}

void frmRec::resizeEvent(QResizeEvent* event)
{
    Form::resizeEvent(event);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, width(), height()), CornerEllipse / 2.0, CornerEllipse / 2.0);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
}

void frmRec::setLabel1(const QString& text)
{
    app().trace(QStringLiteral("status ") + Trace::quote(text));
    m_label1->setText(text);
    m_hideArmed = false;
    if (!m_tmrHide->enabled())
        m_tmrHide->setEnabled(true); // a running countdown keeps its time
    if (hidesText(text)) {
        hideWindow();
        return;
    }
    placeNearPointer();
    m_tmrPos->setEnabled(true);
    if (isVisible())
        raise(); // top-most again, above whatever came up meanwhile
    else
        show(); // showing puts it on top
}

QString frmRec::label1() const
{
    return m_label1->text();
}

Timer& frmRec::Timer1()
{
    return *m_timer1;
}

Timer& frmRec::tmrHide()
{
    return *m_tmrHide;
}

Timer& frmRec::tmrPos()
{
    return *m_tmrPos;
}

void frmRec::hideNow()
{
    hideWindow();
}

bool frmRec::hidesText(const QString& text) const
{
    if (text.isEmpty() || text == statustext::OnComputer)
        return true;
    // Started always listening: the resting text needs no window.
    return m_loadMode == listeningmode::AlwaysListening && text == statustext::Listening;
}

void frmRec::hideWindow()
{
    hide();
    m_tmrHide->setEnabled(false);
    // Following the pointer matters only while the window is up.
    m_tmrPos->setEnabled(false);
}

Point frmRec::placement(Point pointer, int screenRight)
{
    Point p;
    p.y = pointer.y > HeightTwips ? pointer.y - HeightTwips - PointerGapTwips : 0;
    if (pointer.x == 0)
        p.x = PointerGapTwips;
    else if (screenRight - pointer.x > WidthTwips)
        p.x = pointer.x + PointerGapTwips;
    else
        p.x = pointer.x - WidthTwips - PointerGapTwips;
    return p;
}

void frmRec::placeNearPointer()
{
    Windows& windows = app().windows();
    const Point cursor = windows.cursorPosition();
    const Point pointer{cursor.x * TwipsPerPixel, cursor.y * TwipsPerPixel};
    const Point place = placement(pointer, windows.screenRect().right * TwipsPerPixel);
    if (m_placed == place)
        return;
    m_placed = place;
    moveTwips(place.x, place.y);
}

void frmRec::tmrPos_Timer()
{
    placeNearPointer();
}

void frmRec::tmrHide_Timer()
{
    if (label1() == statustext::NoSoundServer)
        return; // the user must see it for as long as it holds
    if (!m_hideArmed) {
        m_hideArmed = true;
        return;
    }
    hideWindow();
    setLabel1(QString());
    m_hideArmed = false;
}

void frmRec::Timer1_Timer()
{
    QString text;
    if (app().flags.DictationActive) {
        text = statustext::DictationOn;
    } else {
        const QString mode = app().settings.text(keys::ListeningMode);
        const Form1* main = app().form1();
        if (mode == listeningmode::AlwaysListening)
            text = statustext::Listening;
        else if (mode == listeningmode::OnComputer)
            text = !main || main->CommandGiven ? statustext::OnComputer : statustext::Listening;
    }
    m_timer1->setEnabled(false);
    Form1* main = app().form1();
    if (main && label1() == statustext::NoSoundServer)
        main->setStatus(text); // the notice stays; the resting text follows once the sound server is back
    else
        setLabel1(text);
}

} // namespace sayo
