/*
 * Shows the Word or WordPerfect notice. showNotice words the label for the given editor and shows
 * the window. Its size and centred place come from fixed twips in onLoad. The check box is read
 * from CorelWord in onLoad and written back on each click, and OK closes the window.
 */
#include "frmNoWordOrCorel.h"

#include "core/App.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayo {

namespace {

// Fixed size in twips. The pixel size uses integer division by TwipsPerPixel, so any remainder is
// dropped.
constexpr int WidthTwips = 4800;
constexpr int HeightTwips = 2100;

// Only WordPerfect gets its own name; every other kind, Other included, is worded as Microsoft
// Word.
QString noticeText(TargetEditorKind kind)
{
    const QString editor
        = kind == TargetEditorKind::WordPerfect ? QStringLiteral("Word Perfect") : QStringLiteral("Microsoft Word");
    return QStringLiteral("Sayo has detected %1 as the target editor. Due to the editor's complexity, Double-Click "
                          "Correction will be temporarily turned off during this session.")
        .arg(editor);
}

} // namespace

frmNoWordOrCorel::frmNoWordOrCorel(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo Double-Click Correction"));
    auto* layout = new QVBoxLayout(this);
    lblNotice = new QLabel(this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    chkDontShow = new QCheckBox(QStringLiteral("Please do not show me this again."), this);
    chkDontShow->setObjectName(QStringLiteral("chkDontShow"));
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    layout->addWidget(lblNotice);
    layout->addWidget(chkDontShow);
    layout->addWidget(cmdOK, 0, Qt::AlignHCenter);
    connect(chkDontShow, &QCheckBox::clicked, this, [this] { chkDontShow_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { close(); });
}

frmNoWordOrCorel::~frmNoWordOrCorel() = default;

void frmNoWordOrCorel::onLoad()
{
    makeFloating();
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    // Any nonzero CorelWord value shows the box checked.
    chkDontShow->setChecked(app().settings.integer(keys::CorelWord) != 0);
    setFixedSize(WidthTwips / TwipsPerPixel, HeightTwips / TwipsPerPixel);
    centreTwips(WidthTwips, HeightTwips);
}

void frmNoWordOrCorel::showNotice(TargetEditorKind kind)
{
    lblNotice->setText(noticeText(kind));
    show();
}

void frmNoWordOrCorel::chkDontShow_Click()
{
    // Stores 1 or 0. DetectTargetEditor shows the notice only while this is 0.
    app().settings.save(keys::CorelWord, chkDontShow->isChecked() ? 1 : 0);
}

} // namespace sayo
