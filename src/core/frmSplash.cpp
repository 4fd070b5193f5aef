#include "frmSplash.h"

#include "App.h"
#include "Form1.h"

#include <QPainter>

namespace sayo {

frmSplash::frmSplash(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(PictureWidthTwips / TwipsPerPixel, PictureHeightTwips / TwipsPerPixel);
    setWindowTitle(QStringLiteral("Sayo"));
    m_tmrSplash = app.clock().createTimer(5000, [this] {
        m_tmrSplash->setEnabled(false);
        this->app().unloadForm(formName());
    });
}

frmSplash::~frmSplash() = default;

void frmSplash::onLoad()
{
    const Rect area = app().windows().workArea();
    move(area.right - width(), area.bottom - height());
    // Start-up blocks the event loop while it loads the engine: show and paint the window first, so the
    // user sees it during that wait and not only afterwards.
    show();
    repaint();
    app().clock().doEvents();
    if (Form1* main = app().form1())
        main->LoadDetails();
}

void frmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QFont title = font();
    title.setPointSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1f, 0x4e, 0x8c));
    p.drawText(rect().adjusted(12, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Sayo"));
    QFont small = font();
    small.setPointSize(8);
    p.setFont(small);
    p.setPen(Qt::darkGray);
    p.drawText(rect().adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Starting..."));
}

} // namespace sayo
