/*
 * Builds a small borderless notice, two centred lines inside a boxed frame, that floats without
 * taking the keyboard. onLoad sizes and centres it and starts the six-second timer. showNotice
 * starts that timer again and shows the window. When the timer fires, it stops itself and asks the
 * app to unload the form.
 */
#include "frmWordNotFound.h"

#include "core/App.h"
#include "platform/Clock.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace sayo {

namespace {

constexpr int WidthTwips = 2310;
constexpr int HeightTwips = 825;

} // namespace

frmWordNotFound::frmWordNotFound(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowFlag(Qt::FramelessWindowHint, true);
    // A notice: it must not take the keyboard from the editor the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    makeFloating();

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::Box);
    auto* lines = new QVBoxLayout(frame);
    auto* label1 = new QLabel(QStringLiteral("The word you have selected"), frame);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = new QLabel(QStringLiteral("is not part of this Session"), frame);
    label2->setObjectName(QStringLiteral("Label2"));
    for (QLabel* l : {label1, label2}) {
        l->setAlignment(Qt::AlignCenter);
        lines->addWidget(l);
    }
    auto* outer = new QVBoxLayout(this);
    // No margins, so the frame's box border is the window's only edge.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    m_timer1 = app.clock().createTimer(ShowMs, [this] { Timer1_Timer(); });
}

frmWordNotFound::~frmWordNotFound() = default;

void frmWordNotFound::onLoad()
{
    resizeTwips(WidthTwips, HeightTwips);
    centreTwips(WidthTwips, HeightTwips);
    m_timer1->setEnabled(true);
}

void frmWordNotFound::showNotice()
{
    m_timer1->setEnabled(true);
    show();
}

void frmWordNotFound::Timer1_Timer()
{
    // Stopped first so that it cannot fire again before the deferred unload takes place.
    m_timer1->setEnabled(false);
    app().unloadFormLater(formName());
}

} // namespace sayo
