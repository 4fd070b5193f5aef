/*
 * Holds a dictated phrase and its four alternates in five tabs until the user accepts one, then
 * delivers the corrected text to the target editor or the Dictation Pad. PopulateCorrAsYouSpeak
 * fills the boxes, or, while a phrase is already shown, turns each new recognition into
 * sub-alternates; with auto-accept on it first accepts the un-edited phrase. CorrAsYsPopulated and
 * CorrAsYsPhraseEdited are the state that Accept, Clear, box clicks and ShowEditState read and
 * reset. Busy counts running handlers, so a session end that arrives inside one only marks the
 * unload, which runs once the outermost handler returns.
 */
#include "frmCorrAsUSpeak.h"

#include "core/App.h"
#include "correction/mDoubleClick.h"
#include "dictation/DictationSession.h"
#include "dictation/DictationTextBox.h"
#include "dictation/mDictation.h"
#include "dictation/mSendDictationText.h"
#include "platform/Clock.h"
#include "text/CleanPhraseText.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTextEdit>

#include <algorithm>

namespace sayo {

namespace {

constexpr int WidthTwips = 3570;
constexpr int HeightTwips = 2025;
const QColor UneditedColor(255, 255, 176); // light yellow: a phrase auto-accept would deliver as it stands
const char* const AutoAcceptTip
    = "AutoAccept Before Editing: Automatically accept un-edited text by dictating the next phrase. (A yellow box "
      "signifies un-edited text, and a white box signifies edited text)";

} // namespace

// Scope guard: while any instance lives, m_busy is above zero and requestUnload only sets
// m_unloadPending. Guards nest, as when PopulateCorrAsYouSpeak calls cmdAccept_Click: the count
// goes 1, 2, 1, 0, and only the last release acts.
class frmCorrAsUSpeak::Busy {
public:
    explicit Busy(frmCorrAsUSpeak& window)
        : m_window(window)
    {
        ++m_window.m_busy;
    }
    ~Busy()
    {
        // The unload is asked for later rather than done here, because this destructor still runs
        // inside one of the window's own handlers.
        if (--m_window.m_busy == 0 && m_window.m_unloadPending)
            m_window.app().unloadFormLater(m_window.formName());
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    frmCorrAsUSpeak& m_window;
};

frmCorrAsUSpeak::frmCorrAsUSpeak(App& app)
    : CorrectionWindow(app, QString::fromLatin1(FormName), {"txtAlt1", "cmbSubAlternates"})
{
    setWindowTitle(QStringLiteral("Correct As you Speak"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Shown on a hypothesis while the user dictates into another program: that program keeps the focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    build(Qt::Vertical);
    // The tab pages, columns and rows exist only after build(), so each tab's extra controls are
    // added afterwards.
    for (int i = 0; i < Boxes; ++i)
        addTabControls(i);
    setTip(Slider1(), QStringLiteral("Increase or Decrease Font Size to your comfort."),
        QStringLiteral("Increase or Decrease Font size to your comfort."));
}

frmCorrAsUSpeak::~frmCorrAsUSpeak() = default;

void frmCorrAsUSpeak::addTabControls(int index)
{
    QWidget* page = SSTab1()->widget(index);
    auto* title = new QLabel(QStringLiteral("Correct As you Speak"), page);
    title->setObjectName(arrayName("lblAlternates", index));
    title->setAutoFillBackground(true);
    QPalette caption = title->palette();
    caption.setColor(QPalette::Window, caption.color(QPalette::Active, QPalette::Highlight));
    caption.setColor(QPalette::WindowText, caption.color(QPalette::Active, QPalette::HighlightedText));
    title->setPalette(caption);
    // The title's mouse events reach eventFilter, which drags the window with them; pointer moves
    // over it close the tip.
    watchPointer(title);
    column(index)->insertWidget(0, title);

    auto* clear = new QPushButton(QStringLiteral("C"), page);
    clear->setObjectName(arrayName("cmdClear", index));
    setTip(clear, QStringLiteral("Clear Text"));
    fitButtonToCaption(clear);
    auto* autoAccept = new QCheckBox(page);
    autoAccept->setObjectName(arrayName("chkAutoAccept", index));
    setTip(autoAccept, QString::fromLatin1(AutoAcceptTip));
    autoAccept->setAccessibleName(QStringLiteral("AutoAccept")); // it has no caption of its own
    row(index)->addWidget(clear);
    row(index)->addWidget(autoAccept);

    m_titles.at(index) = title;
    m_autoAccept.at(index) = autoAccept;
    // Clear captures no index because it empties all five tabs at once.
    connect(clear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
    // Only the release counts: clicked follows it, after the box has toggled.
    connect(autoAccept, &QCheckBox::clicked, this, [this, index] { chkAutoAccept_MouseUp(index); });
}

void frmCorrAsUSpeak::onLoad()
{
    // Default size first; restoreTwips then places the window where onUnload saved it, with
    // DicPosW holding left and DicPosH holding top.
    resizeTwips(WidthTwips, HeightTwips);
    CorrAsYsPhraseEdited = true;
    restoreTwips(app().settings.integer(keys::DicPosW), app().settings.integer(keys::DicPosH));
    loadShared(app().settings.integer(keys::CausSlider));
    const bool autoAccept = app().dictation().AutoAcceptOn;
    for (QCheckBox* box : m_autoAccept)
        box->setChecked(autoAccept);
    ShowEditState();
}

void frmCorrAsUSpeak::onUnload()
{
    app().settings.save(keys::DicPosH, topTwips());
    app().settings.save(keys::DicPosW, leftTwips());
    unloadTip();
}

void frmCorrAsUSpeak::requestUnload()
{
    if (m_busy > 0) {
        m_unloadPending = true; // ~Busy unloads it once the handler has returned
        return;
    }
    app().unloadForm(formName());
}

void frmCorrAsUSpeak::PopulateCorrAsYouSpeak(PhraseRecord& record)
{
    // While frmDicAlternates is open this window is disabled and the recognition is dropped, not
    // queued.
    if (!isEnabled())
        return;
    const Busy busy(*this);
    DictationSession& s = app().dictation();
    // Auto-accept fires when the shown phrase is un-edited, or on the session's first hypothesis
    // even if it was edited. Accept empties the window, which clears CorrAsYsPopulated, so the
    // branch below then fills the boxes with the new phrase.
    if (s.AutoAcceptOn && (!CorrAsYsPhraseEdited || s.FirstHypothesis)) {
        // The phrase shown goes out as it stands; Accept rewrites the record, so the new phrase is kept aside.
        const PhraseRecord incoming = record;
        CorrAsYsPopulated = true;
        CorrAsYsPhraseEdited = false;
        cmdAccept_Click(SSTab1()->currentIndex());
        record = incoming;
    }
    if (!CorrAsYsPopulated) {
        setBoxTexts({record.Phrase, record.Alt1, record.Alt2, record.Alt3, record.Alt4});
        CorrAsYsPopulated = true;
        CorrAsYsPhraseEdited = false;
    } else {
        // A phrase is being corrected: the new one is only offered as words for it.
        offerSubAlternates(record);
    }
    Timer1().setEnabled(true);
    mDictation::SetHypothesisText(app(), QString());
    ShowEditState();
    SSTab1()->setCurrentIndex(0);
}

void frmCorrAsUSpeak::cmdAccept_Click(int index)
{
    if (index < 0 || index >= Boxes)
        return;
    const Busy busy(*this);
    // The cleaned text is written back into all five boxes, so the emptiness test and
    // CorrectedRecord both see it.
    for (int i = 0; i < Boxes; ++i)
        box(i)->setPlainText(CleanPhraseText(box(i)->toPlainText(), false));
    // A disabled window keeps the cleaned text and delivers nothing.
    if (!isEnabled())
        return;
    const std::array<QString, Boxes> texts = boxTexts();
    // The test works on a copy: "  " becomes "" and only empties the window, while " a " goes on
    // to CorrectedRecord unchanged.
    if (QString(texts.at(index)).remove(u' ').isEmpty()) {
        emptyWindow(); // nothing to deliver
        return;
    }
    DictationSession& s = app().dictation();
    s.delivery.CurPhrase = CorrectedRecord(texts, index);
    const QString phrase = s.delivery.CurPhrase.Phrase;
    // With the Dictation Tool the text goes to the target editor; otherwise it goes to the pad
    // only when a pad box exists, and with neither the window is still emptied.
    if (s.DictationWindow == DictationWindowKind::Tool)
        mSendDictationText::SendTextToEditor(app(), phrase);
    else if (s.padTextBox)
        mSendDictationText::SendTextToPad(app(), *s.padTextBox, phrase);
    emptyWindow();
    SSTab1()->setCurrentIndex(0);
    focusBox(0);
}

void frmCorrAsUSpeak::emptyWindow()
{
    ClearText();
    CorrAsYsPopulated = false;
    CorrAsYsPhraseEdited = true;
    ShowEditState();
}

void frmCorrAsUSpeak::ShowEditState()
{
    // The un-edited look needs auto-accept on and no click since the phrase was shown; otherwise
    // the boxes take the application palette's Base colour.
    const bool unedited = app().dictation().AutoAcceptOn && !CorrAsYsPhraseEdited;
    const QColor back = unedited ? UneditedColor : QApplication::palette().color(QPalette::Active, QPalette::Base);
    for (int i = 0; i < Boxes; ++i) {
        QTextEdit* b = box(i);
        QPalette palette = b->palette();
        palette.setColor(QPalette::Base, back);
        b->setPalette(palette);
        QFont font = b->font();
        font.setBold(unedited);
        b->setFont(font);
    }
}

void frmCorrAsUSpeak::boxClicked(int)
{
    // Any click counts as an edit, so auto-accept no longer sends this phrase as it stands, except
    // on a session's first hypothesis.
    CorrAsYsPhraseEdited = true;
    if (app().dictation().AutoAcceptOn)
        ShowEditState();
}

void frmCorrAsUSpeak::cmdClear_Click()
{
    emptyWindow();
}

void frmCorrAsUSpeak::chkAutoAccept_MouseUp(int index)
{
    // The clicked box has already toggled, and its new state becomes the session flag; setChecked
    // on the others does not emit clicked, so this handler is not re-entered.
    const bool on = m_autoAccept.at(index)->isChecked();
    app().dictation().AutoAcceptOn = on;
    for (QCheckBox* box : m_autoAccept)
        box->setChecked(on);
    ShowEditState();
}

void frmCorrAsUSpeak::sliderMoved(int value)
{
    app().settings.save(keys::CausSlider, value);
}

bool frmCorrAsUSpeak::eventFilter(QObject* watched, QEvent* event)
{
    // The title labels are the window's caption: dragging one moves the window.
    const auto* title = qobject_cast<QLabel*>(watched);
    // Only the five title labels drag the window; other watched controls go straight to the base
    // filter.
    if (title && std::find(m_titles.begin(), m_titles.end(), title) != m_titles.end()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Every press on a title is consumed, but only the left button starts a drag.
            m_dragging = mouse->button() == Qt::LeftButton;
            m_dragFrom = mouse->globalPosition().toPoint();
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint at = mouse->globalPosition().toPoint();
                // The window moves by the pointer's change since the last event, in global
                // coordinates, which stay steady while the window moves under the pointer.
                move(pos() + at - m_dragFrom);
                m_dragFrom = at;
            }
            // Moves are not consumed, so the base filter still receives them.
            break;
        case QEvent::MouseButtonRelease: m_dragging = false; return true;
        default: break;
        }
    }
    return CorrectionWindow::eventFilter(watched, event);
}

void ShowCorrAsYouSpeak(App& app)
{
    frmCorrAsUSpeak& window = app.form<frmCorrAsUSpeak>();
    if (!window.isVisible())
        window.show();
}

void PopulateCorrAsYouSpeak(App& app, PhraseRecord& record)
{
    ShowCorrAsYouSpeak(app);
    app.form<frmCorrAsUSpeak>().PopulateCorrAsYouSpeak(record);
}

void UnloadCorrAsYouSpeak(App& app)
{
    // Nothing happens when the window is not loaded.
    if (auto* window = app.find<frmCorrAsUSpeak>())
        window->requestUnload();
}

} // namespace sayo
