/*
 * The double-click correction window: fill shows a clicked phrase and its alternates with the
 * clicked word marked, and Accept rewrites that phrase in the target and in the session's records
 * before the window unloads itself. While it is open, Correct As You Speak is disabled, and
 * onUnload enables it again. OriginalPhrase, taken in fill, is handed to ReplacePhraseRecord
 * alongside the corrected record.
 */
#include "frmDicAlternates.h"

#include "core/App.h"
#include "correction/mAddWord.h"
#include "correction/mDoubleClick.h"
#include "correction/mHighlightWord.h"
#include "dictation/DictationSession.h"
#include "platform/Clock.h"

#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>

namespace sayo {

namespace {

constexpr int WidthTwips = 3255;
constexpr int HeightTwips = 2025;
const char* const SliderTip = "Increase or Decrease Font size to your comfort.";

} // namespace

frmDicAlternates::frmDicAlternates(App& app)
    : CorrectionWindow(app, QString::fromLatin1(FormName), {"txtPhrase", "cmbDicSubAlternates"})
{
    setWindowTitle(QStringLiteral("Sayo -Phrase Alternates"));
    makeFloating();
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    build(Qt::Horizontal);
    setTip(Slider1(), QString::fromLatin1(SliderTip));
}

frmDicAlternates::~frmDicAlternates() = default;

void frmDicAlternates::onLoad()
{
    // Correct As You Speak waits while a double-click correction is open.
    if (Form* caus = app().findForm(QStringLiteral("frmCorrAsUSpeak")))
        caus->setEnabled(false);
    resizeTwips(WidthTwips, HeightTwips);
    // The size is locked once the default size is applied.
    setFixedSize(size());
    restoreTwips(app().settings.integer(keys::DcaLeft), app().settings.integer(keys::DcaTop));
    loadShared(app().settings.integer(keys::DicAlts));
}

void frmDicAlternates::onUnload()
{
    if (Form* caus = app().findForm(QStringLiteral("frmCorrAsUSpeak")))
        caus->setEnabled(true);
    // The dictation editor is locked again only while dictation is still active.
    if (app().flags.DictationActive)
        LockDictationEditor(app());
    app().settings.save(keys::DcaTop, topTwips());
    app().settings.save(keys::DcaLeft, leftTwips());
    cmdAddWord()->setText(QString::fromLatin1(NeutralAddWordCaption));
    app().dictation().DicCorrectionOpen = false;
    unloadTip();
}

void frmDicAlternates::fill(const PhraseRecord& record, int wordNo)
{
    setBoxTexts({record.Phrase, record.Alt1, record.Alt2, record.Alt3, record.Alt4});
    // Read back from the box after setting it, so OriginalPhrase matches exactly what box 1 holds.
    OriginalPhrase = box(0)->toPlainText();
    app().dictation().doubleClick.boundary = SetPhraseBoundaryFlags(OriginalPhrase);
    HighlightWordInPhrase(wordNo);
    DicAltsPopulated = true;
    Timer1().setEnabled(true);
    show();
    // Tab 1, holding the clicked phrase, comes to the front.
    SSTab1()->setCurrentIndex(0);
}

void frmDicAlternates::HighlightWordInPhrase(int wordNo)
{
    QTextEdit* first = box(0);
    QTextCursor all(first->document());
    all.select(QTextCursor::Document);
    QTextCharFormat plain;
    plain.setFontWeight(QFont::Normal);
    plain.setForeground(QColor(0, 0, 0));
    // Every character is reset to normal black first, so afterwards only word wordNo is bold red.
    all.mergeCharFormat(plain);
    MarkSpanBoldRed(*first, WordSpanInPhrase(first->toPlainText(), wordNo));
    first->setFocus();
}

void frmDicAlternates::FeedSubAlternates(const PhraseRecord& record)
{
    offerSubAlternates(record);
}

void frmDicAlternates::cmdAccept_Click(int index)
{
    // Accept does nothing before fill or after an Accept has completed.
    if (index < 0 || index >= Boxes || !DicAltsPopulated)
        return;
    for (int i = 0; i < Boxes; ++i)
        box(i)->setPlainText(CleanCorrectionBox(box(i)->toPlainText()));
    const std::array<QString, Boxes> texts = boxTexts();
    if (!ReplaceClickedPhrase(app(), texts.at(index)))
        return; // the target is gone: the Dictation Tool stopped and nothing was replaced
    DictationSession& s = app().dictation();
    // The corrected record replaces the one at ClickedPhraseNo; the unload is deferred so this
    // handler finishes first.
    s.recorder.ReplacePhraseRecord(CorrectedRecord(texts, index), s.clicked.ClickedPhraseNo, false, OriginalPhrase);
    ClearText();
    DicAltsPopulated = false;
    app().unloadFormLater(formName());
}

void frmDicAlternates::sliderPressed()
{
    const QTextCursor cursor = box(0)->textCursor();
    m_sliderText = box(0)->toPlainText();
    m_sliderSelStart = cursor.selectionStart();
    // Text and selection are saved before the size change so that sliderReleased can redo the
    // marking.
    m_sliderSelLength = cursor.selectionEnd() - cursor.selectionStart();
}

void frmDicAlternates::sliderReleased()
{
    // The clicked word stays marked whatever the size change did to the box.
    QTextEdit* first = box(0);
    // Setting plain text wipes all formatting; the saved selection is then marked again.
    first->setPlainText(m_sliderText);
    MarkSpanBoldRed(*first, TextSpan{m_sliderSelStart, m_sliderSelLength});
    first->setFocus();
}

void frmDicAlternates::sliderMoved(int value)
{
    app().settings.save(keys::DicAlts, value);
}

} // namespace sayo
