#include "frmAlternates.h"

#include "core/App.h"
#include "core/Form1.h"
#include "core/frmRec.h"
#include "platform/Clock.h"

#include <QMouseEvent>
#include <QPointer>

namespace sayo {

namespace {

// The designed size in twips.
constexpr int DesignedWidth = 2430;
constexpr int DesignedHeight = 510;
// One step of the slide, and the gap above the status window, in twips.
constexpr int SlideStep = 100;
constexpr int Gap = 10;
constexpr int FirstTickMs = 1000;
constexpr int SlideTickMs = 1;
constexpr int PauseMs = 4000;

} // namespace

void ClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

frmAlternates::frmAlternates(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Alternates"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    // The offer must not take the keyboard from the program the user speaks to.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0x00, 0x80));
    setPalette(pal);
    setAutoFillBackground(true);

    // The labels keep their designed places: the window only ever returns to its designed size.
    Label7 = makeLabel("Label7", QStringLiteral("Sayo: Did you say:"), 0, 10, 2055, 255);
    lblX = makeLabel("lblX", QStringLiteral("X"), 2040, 10, 375, 255);
    lblAlt1 = makeLabel("lblAlt1", QString(), 0, 240, 2430, 255);
    connect(lblAlt1, &ClickLabel::clicked, this, [this] { lblAlt1_Click(); });
    connect(lblX, &ClickLabel::clicked, this, [this] { lblX_Click(); });

    m_timer1 = app.clock().createTimer(FirstTickMs, [this] { Timer1_Timer(); });
    m_height = DesignedHeight;
    resize(pixelsFromTwips(DesignedWidth), pixelsFromTwips(DesignedHeight));
}

frmAlternates::~frmAlternates() = default;

ClickLabel* frmAlternates::makeLabel(const char* name, const QString& text, int left, int top, int width, int height)
{
    auto* label = new ClickLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(pixelsFromTwips(left), pixelsFromTwips(top), pixelsFromTwips(width), pixelsFromTwips(height));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::Box);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(8.25);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

void frmAlternates::onLoad()
{
    FullHeight = m_height;
    setHeightTwips(0);
    app().flags.DidYouSayShown = true;

    if (Form1* main = app().form1()) {
        lblAlt1->setText(QString(main->lowConfPhrasRes).replace(u'_', u' '));
        main->lowConfPhrasRes.clear();
    }

    makeFloating();
    show();
    Opening = true;
    m_timer1->setEnabled(true);
    // Off screen until the first tick places it above the status window.
    const Form* status = app().find<frmRec>();
    m_left = status ? status->leftTwips() : 0;
    moveTwips(m_left, app().windows().screenRect().height() * TwipsPerPixel + Gap);
}

void frmAlternates::onUnload()
{
    m_timer1->setEnabled(false);
    app().flags.DidYouSayShown = false;
}

void frmAlternates::setHeightTwips(int height)
{
    m_height = height;
    resizeTwips(DesignedWidth, height);
}

void frmAlternates::placeAboveStatus()
{
    // The status window's last place counts even while it is hidden.
    const Form* status = app().find<frmRec>();
    const int statusTop = status ? status->topTwips() : 0;
    moveTwips(m_left, statusTop - m_height - Gap);
}

void frmAlternates::Timer1_Timer()
{
    m_timer1->setInterval(SlideTickMs);
    if (Opening) {
        setHeightTwips(m_height + SlideStep);
        placeAboveStatus();
        if (m_height + Gap >= FullHeight) {
            setHeightTwips(FullHeight);
            m_timer1->setInterval(PauseMs);
            Opening = false;
            placeAboveStatus();
        }
        return;
    }
    setHeightTwips(m_height - SlideStep);
    placeAboveStatus();
    if (m_height <= Gap) {
        m_timer1->setEnabled(false);
        app().unloadFormLater(QString::fromLatin1(FormName));
    }
}

void frmAlternates::lblAlt1_Click()
{
    QPalette pal = lblAlt1->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    lblAlt1->setPalette(pal);
    // The window is going: its slide must not unload it while the command runs.
    m_timer1->setEnabled(false);
    const QString rule = QString(lblAlt1->text()).replace(u' ', u'_');
    // From the event loop, outside the label's own click handling: the command
    // may pump messages (a message box) or unload windows.
    QPointer<Form1> main = app().form1();
    QPointer<frmAlternates> self = this;
    app().clock().post([main, self, rule] {
        if (main)
            main->EmulateRec(rule);
        if (self)
            self->app().unloadForm(QString::fromLatin1(FormName));
    });
}

void frmAlternates::lblX_Click()
{
    QPalette pal = lblAlt1->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    lblAlt1->setPalette(pal);
    m_timer1->setEnabled(false);
    app().unloadFormLater(QString::fromLatin1(FormName));
}

} // namespace sayo
