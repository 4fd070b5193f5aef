#include "frmDicAlternates.h"

#include "core/App.h"
#include "correction/mDoubleClick.h"
#include "correction/mHighlightWord.h"
#include "dictation/DictationSession.h"
#include "platform/Clock.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace sayo {

namespace {

constexpr int WidthTwips = 3255;
constexpr int HeightTwips = 2025;
// The five tab headers together, as the invisible gauge label measured them.
constexpr int GaugeTabsTwips = 1695;
constexpr int RaiseComboMs = 5000;
constexpr int AddWordMs = 10000;
constexpr int RightClickWaitMs = 500;
constexpr double PointsPerSliderStep = 2.5;

QString arrayName(const char* name, int index)
{
    return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

} // namespace

frmDicAlternates::frmDicAlternates(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo -Phrase Alternates"));
    makeFloating();
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    for (int i = 0; i < Boxes; ++i)
        buildTab(i);
    m_slider = new QSlider(Qt::Horizontal, m_tabs);
    m_slider->setObjectName(QStringLiteral("Slider1"));
    m_slider->setRange(3, 10);
    m_slider->setToolTip(QStringLiteral("Increase or Decrease Font size to your comfort."));
    m_tabs->setCornerWidget(m_slider, Qt::TopRightCorner);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_tabs);

    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { SSTab1_Click(i); });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { Slider1_MouseDown(); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { Slider1_MouseUp(); });

    m_tmrRaiseCmb = app.clock().createTimer(RaiseComboMs, [this] { tmrRaiseCmb_Timer(); });
    m_timer1 = app.clock().createTimer(AddWordMs, [this] { Timer1_Timer(); });
    m_rightClickWait = app.clock().createTimer(RightClickWaitMs, [this] {
        m_rightClickWait->setEnabled(false);
        HighlightWordAtCaret(*m_boxes.at(m_rightClickBox));
    });
}

frmDicAlternates::~frmDicAlternates() = default;

void frmDicAlternates::buildTab(int index)
{
    auto* page = new QWidget(m_tabs);
    auto* box = new QTextEdit(page);
    box->setObjectName(arrayName("txtPhrase", index));
    box->setAcceptRichText(false);
    box->viewport()->installEventFilter(this);
    auto* combo = new QComboBox(page);
    combo->setObjectName(arrayName("cmbDicSubAlternates", index));
    combo->setInsertPolicy(QComboBox::InsertAtBottom);
    auto* accept = new QPushButton(QStringLiteral("Accept"), page);
    accept->setObjectName(arrayName("cmdAccept", index));

    auto* row = new QHBoxLayout;
    row->addWidget(combo, 1);
    row->addWidget(accept);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(1, 1, 1, 1);
    column->addWidget(box, 1);
    column->addLayout(row);
    m_tabs->addTab(page, QString::number(index + 1));

    m_boxes.at(index) = box;
    m_combos.at(index) = combo;
    m_accept.at(index) = accept;
    connect(accept, &QPushButton::clicked, this, [this, index] { cmdAccept_Click(index); });
    connect(combo, &QComboBox::activated, this, [this, index] { cmbDicSubAlternates_Click(index); });
}

void frmDicAlternates::onLoad()
{
    // Correct As You Speak waits while a double-click correction is open.
    if (Form* caus = app().findForm(QStringLiteral("frmCorrAsUSpeak")))
        caus->setEnabled(false);
    TabSlotWidth = GaugeTabsTwips / Boxes;
    resizeTwips(WidthTwips, HeightTwips);
    setFixedSize(size());
    restoreTwips(app().settings.integer(keys::DcaLeft), app().settings.integer(keys::DcaTop));
    NormalHeight = HeightTwips;
    for (QComboBox* combo : m_combos)
        combo->view()->setMinimumWidth(static_cast<int>(width() * 0.9));
    const int value = app().settings.integer(keys::DicAlts);
    m_slider->setValue(value);
    applyFontSize(m_slider->value());
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { Slider1_Change(v); });
}

void frmDicAlternates::onUnload()
{
    if (Form* caus = app().findForm(QStringLiteral("frmCorrAsUSpeak")))
        caus->setEnabled(true);
    if (app().flags.DictationActive)
        LockDictationEditor(app());
    app().settings.save(keys::DcaTop, topTwips());
    app().settings.save(keys::DcaLeft, leftTwips());
    app().dictation().DicCorrectionOpen = false;
    app().unloadForm(QStringLiteral("frmTabTips"));
}

void frmDicAlternates::ClearText()
{
    for (QTextEdit* box : m_boxes)
        box->clear();
    ClearCombos();
}

void frmDicAlternates::ClearCombos()
{
    for (QComboBox* combo : m_combos)
        combo->clear();
}

void frmDicAlternates::fill(const PhraseRecord& record, int wordNo)
{
    const std::array<QString, Boxes> texts{record.Phrase, record.Alt1, record.Alt2, record.Alt3, record.Alt4};
    for (int i = 0; i < Boxes; ++i) {
        QString t = texts.at(i);
        t.replace(u'\r', u'\n');
        m_boxes.at(i)->setPlainText(t);
    }
    OriginalPhrase = m_boxes.at(0)->toPlainText();
    app().dictation().doubleClick.boundary = SetPhraseBoundaryFlags(OriginalPhrase);
    HighlightWordInPhrase(wordNo);
    DicAltsPopulated = true;
    m_timer1->setEnabled(true);
    show();
    m_tabs->setCurrentIndex(0);
}

void frmDicAlternates::HighlightWordInPhrase(int wordNo)
{
    QTextEdit* box = m_boxes.at(0);
    QTextCursor all(box->document());
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setForeground(QColor(0, 0, 0));
    all.mergeCharFormat(plain);
    MarkSpanBoldRed(*box, WordSpanInPhrase(box->toPlainText(), wordNo));
    box->setFocus();
}

void frmDicAlternates::FeedSubAlternates(const PhraseRecord& record)
{
    ClearCombos();
    QComboBox* combo = m_combos.at(m_tabs->currentIndex());
    combo->addItems({record.Phrase, record.Alt1, record.Alt2, record.Alt3, record.Alt4});
    if (isVisible())
        combo->showPopup();
    m_tmrRaiseCmb->setEnabled(true);
}

void frmDicAlternates::cmdAccept_Click(int index)
{
    if (index < 0 || index >= Boxes || !DicAltsPopulated)
        return;
    for (QTextEdit* box : m_boxes)
        box->setPlainText(CleanCorrectionBox(box->toPlainText()));
    const std::array<QString, Boxes> texts = boxTexts();
    if (!ReplaceClickedPhrase(app(), texts.at(index)))
        return; // the target is gone: the Dictation Tool stopped and nothing was replaced
    DictationSession& s = app().dictation();
    s.recorder.ReplacePhraseRecord(CorrectedRecord(texts, index), s.clicked.ClickedPhraseNo, false, OriginalPhrase);
    ClearText();
    DicAltsPopulated = false;
    app().unloadFormLater(formName());
}

std::array<QString, frmDicAlternates::Boxes> frmDicAlternates::boxTexts() const
{
    std::array<QString, Boxes> texts;
    for (int i = 0; i < Boxes; ++i)
        texts.at(i) = m_boxes.at(i)->toPlainText();
    return texts;
}

void frmDicAlternates::applyFontSize(int value)
{
    for (QTextEdit* box : m_boxes) {
        QFont font = box->font();
        font.setPointSizeF(value * PointsPerSliderStep);
        box->setFont(font);
    }
}

void frmDicAlternates::Slider1_MouseDown()
{
    const QTextCursor cursor = m_boxes.at(0)->textCursor();
    m_sliderText = m_boxes.at(0)->toPlainText();
    m_sliderSelStart = cursor.selectionStart();
    m_sliderSelLength = cursor.selectionEnd() - cursor.selectionStart();
}

void frmDicAlternates::Slider1_MouseUp()
{
    // The clicked word stays marked whatever the size change did to the box.
    QTextEdit* box = m_boxes.at(0);
    box->setPlainText(m_sliderText);
    MarkSpanBoldRed(*box, TextSpan{m_sliderSelStart, m_sliderSelLength});
    box->setFocus();
}

void frmDicAlternates::Slider1_Change(int value)
{
    applyFontSize(value);
    app().settings.save(keys::DicAlts, value);
}

void frmDicAlternates::cmbDicSubAlternates_Click(int index)
{
    InsertSubAlternate(*m_boxes.at(index), m_combos.at(index)->currentText());
}

void frmDicAlternates::SSTab1_Click(int index)
{
    if (index >= 0 && index < Boxes)
        m_boxes.at(index)->setFocus();
}

void frmDicAlternates::txtPhrase_RightClick(int index, const QPoint& pos)
{
    // What a left click there would do: the caret goes under the pointer; the word follows after a short wait.
    QTextEdit* box = m_boxes.at(index);
    box->setTextCursor(box->cursorForPosition(pos));
    m_rightClickBox = index;
    m_rightClickWait->setEnabled(true);
}

void frmDicAlternates::tmrRaiseCmb_Timer()
{
    m_tmrRaiseCmb->setEnabled(false);
    m_combos.at(m_tabs->currentIndex())->hidePopup();
}

void frmDicAlternates::Timer1_Timer()
{
    m_timer1->setEnabled(false);
    if (AddWordShown)
        setFixedHeight(NormalHeight / TwipsPerPixel);
    AddWordShown = false;
}

bool frmDicAlternates::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        for (int i = 0; i < Boxes && press->button() == Qt::RightButton; ++i) {
            if (watched == m_boxes.at(i)->viewport()) {
                txtPhrase_RightClick(i, press->position().toPoint());
                return true;
            }
        }
    }
    return Form::eventFilter(watched, event);
}

} // namespace sayo
