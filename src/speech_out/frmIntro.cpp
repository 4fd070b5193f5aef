/*
 * Builds the instruction window that tells the user how to start the document player: a boxed
 * heading and three wrapped step lines stacked in one column. The constructor creates the labels
 * and sets the window flags. onLoad then sizes and centres the window in twips, fixes that size,
 * shows it and unloads the form named frmVMC.
 */
#include "frmIntro.h"

#include "core/App.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace sayo {

namespace {

constexpr int WidthTwips = 5400;
constexpr int HeightTwips = 2400;

// Each label is owned by parent through Qt's parent chain; its object name lets other code find
// that line.
QLabel* addLine(QVBoxLayout* layout, QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

} // namespace

frmIntro::frmIntro(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo Document Player"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    QLabel* heading = addLine(layout, this, "lblActivate", QStringLiteral("To activate Me:"));
    heading->setFrameStyle(QFrame::Box | QFrame::Plain);
    addLine(layout, this, "lblStep1", QStringLiteral("1. Open your document in its default Word Processor"));
    addLine(layout, this, "lblStep2",
        QStringLiteral("2. Place your mouse cursor anywhere on the document. (Or highlite portion you wish to play)"));
    addLine(layout, this, "lblStep3", QStringLiteral("3. Click Ctrl-3 (Control and 3 together)"));
}

void frmIntro::onLoad()
{
    resizeTwips(WidthTwips, HeightTwips);
    // Freezes the size resizeTwips just set, so the window cannot be resized.
    setFixedSize(size());
    centreTwips(WidthTwips, HeightTwips);
    show();
    app().unloadForm(QStringLiteral("frmVMC"));
}

} // namespace sayo
