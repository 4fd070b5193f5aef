/*
 * Runs the Dictation Tool window. Start sets up a session through mDictation, creates the
 * recognition context and its dictation grammar on first use, and enables the grammar; Stop
 * disables the grammar and tears the session down. Whichever engine callback arrives first, a
 * hypothesis or a recognition, fixes the target window through takeTarget, which probes the
 * target, marks its title and arms the keyboard-lock timer and foreground handler. Recognized
 * phrases then go to a correction window or straight to the editor. The buttons' enabled state
 * doubles as the running flag, which both dictating() and stop() read.
 */
#include "frmFreeDic.h"

#include "DictationSession.h"
#include "IntelliSuggest.h"
#include "core/App.h"
#include "core/Form1.h"
#include "core/frmRec.h"
#include "mDictation.h"
#include "mHookKeyboard.h"
#include "mSendDictationText.h"
#include "platform/Clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayo {

namespace {

// Id for the one dictation grammar this window owns; createRecognizer builds it only once per
// window, so the id is used once.
constexpr int DictationGrammarId = 1;

// Shown by takeTarget after a failed probe, when the session has already been stopped.
const QString EditorNotFoundText = QStringLiteral(
    "Sayo did not detect a text editor.\rPlease make sure cursor is placed\rwhere you would like the text to appear.");

// Tooltip for Start, set only when balloon help is on.
const QString StartTip = QStringLiteral(
    "1.) Open any Word Processor 2.) Click Start. 3.)Click on your word processor where you want the text to appear "
    "4.)Speak continously in an even, relaxed tone. 5.)Click Stop to end the dictation");

// The parent widget owns and deletes the button; the object name makes it findable by name.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// Lays the three buttons in a row above a sunken status label and wires each click to its handler.
// The lock-watch timer ticks every LockWatchMs into tmrLockKeyboard_Timer; only takeTarget enables
// it and only stop disables it.
frmFreeDic::frmFreeDic(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo Dictation Tool"));
    cmdStart = makeButton(this, "cmdStart", QStringLiteral("Start"));
    cmdStop = makeButton(this, "cmdStop", QStringLiteral("Stop"));
    cmdDicPad = makeButton(this, "cmdDicPad", QStringLiteral("Use Dictation Pad >>"));
    sBr1 = new QLabel(this);
    sBr1->setObjectName(QStringLiteral("sBr1"));
    sBr1->setFrameShape(QFrame::StyledPanel);
    sBr1->setFrameShadow(QFrame::Sunken);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addWidget(cmdDicPad);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(buttons);
    layout->addWidget(sBr1);

    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdStop, &QPushButton::clicked, this, [this] { cmdStop_Click(); });
    connect(cmdDicPad, &QPushButton::clicked, this, [this] { cmdDicPad_Click(); });

    m_tmrLockKeyboard = app.clock().createTimer(LockWatchMs, [this] { tmrLockKeyboard_Timer(); });
}

frmFreeDic::~frmFreeDic() = default;

// Claims the session's dictation window for the tool, fixes the window to its layout's size,
// restores the saved position, shows the off state and unloads frmVMC and frmZyoDic.
void frmFreeDic::onLoad()
{
    App& a = app();
    a.dictation().DictationWindow = DictationWindowKind::Tool;
    makeFloating();
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFixedSize(sizeHint());
    // FrdPosW holds the left edge and FrdPosH the top, matching what onUnload saves.
    restoreTwips(a.settings.integer(keys::FrdPosW), a.settings.integer(keys::FrdPosH));
    ShowDictationState(false);
    a.unloadForm(QStringLiteral("frmVMC"));
    a.unloadForm(QStringLiteral("frmZyoDic"));
    if (a.flags.BalloonHelpOn) {
        cmdStart->setToolTip(StartTip);
        cmdStop->setToolTip(QStringLiteral("Click to stop dictation"));
        cmdDicPad->setToolTip(QStringLiteral("Use Sayo's custom word processor for dictation"));
        cmdStart->setFocus();
    }
}

// Stops first (a no-op when already stopped), then saves the position, gives the main window its
// controls back and unloads the grammar if Start ever made one.
void frmFreeDic::onUnload()
{
    App& a = app();
    stopFreeDic();
    a.flags.DictationActive = false;
    a.settings.save(keys::FrdPosH, topTwips());
    a.settings.save(keys::FrdPosW, leftTwips());
    if (Form1* main = a.form1())
        main->EnDisCC(true);
    if (m_grammar) // made by the first Start
        m_grammar->dictationUnload();
    if (!a.settings.boolean(keys::StopAnnouncing))
        mDictation::SetDialogAnnouncer(a, true);
    DictationSession& s = a.dictation();
    // Another window may have claimed the session since onLoad; only this window's own Tool claim
    // is cleared.
    if (s.DictationWindow == DictationWindowKind::Tool)
        s.DictationWindow = DictationWindowKind::None;
    // Harmless after stop, because watchForeground returns early when the state does not change.
    watchForeground(false);
}

// showState disables Start exactly while dictation runs, so this needs no separate flag.
bool frmFreeDic::dictating() const
{
    return !cmdStart->isEnabled();
}

void frmFreeDic::setPanel(const QString& text)
{
    sBr1->setText(text);
}

void frmFreeDic::ShowDictationState(bool on)
{
    showState(on);
}

// Turning off also re-enables frmRec's Timer1 when that window is loaded and its timer is off.
void frmFreeDic::showState(bool on)
{
    cmdStart->setEnabled(!on);
    cmdDicPad->setEnabled(!on);
    cmdStop->setEnabled(on);
    if (on) {
        if (Form1* main = app().form1())
            main->setStatus(statustext::DictationOn);
        setPanel(QStringLiteral("Dictation is on"));
        return;
    }
    setPanel(QStringLiteral("Dictation is off"));
    if (auto* status = app().find<frmRec>()) {
        if (!status->Timer1().enabled())
            status->Timer1().setEnabled(true);
    }
}

// Lazy: the context and grammar are made on the first Start and reused by every later Start. All
// three engine events are bound to this window, and a UI request goes to IntelliSuggest with this
// window as owner.
void frmFreeDic::createRecognizer()
{
    if (Recognize)
        return;
    Recognize = app().platform.engine->createSharedContext();
    RecoEvents events;
    events.hypothesis = [this](const RecoResult& r) { Recognize_Hypothesis(r); };
    events.recognition = [this](const RecoResult& r) { Recognize_Recognition(r); };
    events.requestUI = [this](const QString& uiType) { mDictation::IntelliSuggest(app(), uiType, this); };
    Recognize->setEvents(std::move(events));
    m_grammar = Recognize->createGrammar(DictationGrammarId);
    m_grammar->dictationLoad();
}

void frmFreeDic::cmdStart_Click()
{
    start();
}

// The order matters. StartDictation resets the session, including TargetWindow = 0 and
// DictationHalted = false, before the grammar is enabled, so the session's first callback meets a
// clean state.
void frmFreeDic::start()
{
    App& a = app();
    Form1* main = a.form1();
    setPanel(QStringLiteral("Initializing..."));
    if (main)
        main->EnDisCC(false);
    mDictation::StartDictation(a);
    if (main)
        main->voice->pause();
    // Set before the grammar listens, so the first hypothesis or recognition of the session runs
    // takeTarget.
    a.dictation().FirstHypothesis = true;
    createRecognizer();
    if (main)
        main->EnDisCC(false);
    // From here on the engine callbacks may arrive.
    m_grammar->dictationSetState(1);
    a.flags.DictationActive = true;
    mDictation::SetDialogAnnouncer(a, false);
    ShowDictationState(true);
}

void frmFreeDic::cmdStop_Click()
{
    stopFreeDic();
}

void frmFreeDic::stopFreeDic()
{
    stop();
}

// Idempotent through Stop's enabled state. DictationHalted makes late recognitions drop out, and
// the lock timer and foreground handler go off before the title is touched.
void frmFreeDic::stop()
{
    if (!cmdStop->isEnabled())
        return; // already stopped: a second Stop does nothing
    App& a = app();
    Form1* main = a.form1();
    if (main)
        main->voice->resume();
    m_grammar->dictationSetState(0);
    a.dictation().DictationHalted = true;
    m_tmrLockKeyboard->setEnabled(false);
    watchForeground(false);
    a.flags.DictationActive = false;
    ShowDictationState(false);
    if (main) {
        main->dontChangeCC = true;
        main->EnDisCC(true);
        main->voice->speak(QString(), speakflags::Async | speakflags::PurgeBeforeSpeak);
    }
    if (!a.settings.boolean(keys::StopAnnouncing))
        mDictation::SetDialogAnnouncer(a, true);
    // Must run before StopDictation, which sets TargetWindow to 0; afterwards the unmark would
    // find no target and leave the mark in the title.
    mDictation::UnmarkTargetTitle(a);
    mDictation::StopDictation(a);
}

void frmFreeDic::cmdDicPad_Click()
{
    stopFreeDic();
    // The Dictation Pad is loaded here once it exists.
}

// FirstHypothesis is cleared before any keys are sent, because other events may run while the
// probe waits on the target. A callback arriving then does not take the target a second time. The
// target is whatever window is in front at that moment.
bool frmFreeDic::takeTarget()
{
    App& a = app();
    DictationSession& s = a.dictation();
    s.FirstHypothesis = false;
    s.TargetWindow = a.windows().foreground();
    if (!mDictation::ProbeTextEditor(a)) {
        // A failed probe ends the whole session: the grammar is off and the buttons show the off
        // state before the message appears.
        stopFreeDic();
        a.notifier().messageBox(
            MsgIcon::Information, QStringLiteral("Editor Not Found"), EditorNotFoundText, MsgButtons::OK);
        return false;
    }
    // Reached only after a successful probe, so the target accepted typed text.
    mDictation::EnsureTrailingSpace(a);
    if (s.CorrAsYouSpeakOn)
        a.parts.showCorrAsYouSpeak(a);
    mDictation::MarkTargetTitle(a);
    m_tmrLockKeyboard->setEnabled(true);
    watchForeground(true);
    mDictation::DetectTargetEditor(a);
    return true;
}

// A hypothesis only updates the hypothesis window; when takeTarget fails it is dropped.
void frmFreeDic::Recognize_Hypothesis(const RecoResult& result)
{
    if (app().dictation().FirstHypothesis && !takeTarget())
        return;
    mDictation::SetHypothesisText(app(), result.text);
}

void frmFreeDic::Recognize_Recognition(const RecoResult& result)
{
    App& a = app();
    DictationSession& s = a.dictation();
    // Only StartDictation clears this, so once stop has run, nothing more is delivered in this
    // session.
    if (s.DictationHalted)
        return;
    // A short phrase can end before the engine offered any hypothesis: the target is fixed now then.
    if (s.FirstHypothesis && !takeTarget())
        return;
    PhraseRecord& cur = s.delivery.CurPhrase;
    mSendDictationText::FillCurPhrase(cur, result);
    // Routing: alternates for an open correction window first, then correction-as-you-speak,
    // otherwise the phrase is cleaned and typed into the editor.
    if (s.DicCorrectionOpen) {
        a.parts.feedDicSubAlternates(a, cur);
    } else if (s.CorrAsYouSpeakOn) {
        a.parts.populateCorrAsYouSpeak(a, cur); // delivers what the user accepts
    } else {
        mSendDictationText::CleanCurPhrase(cur);
        mSendDictationText::SendTextToEditor(a, cur.Phrase);
    }
}

// Runs every LockWatchMs while a target is held. The lock watcher is given the target window, and
// the title mark comes back if the editor rewrote its title.
void frmFreeDic::tmrLockKeyboard_Timer()
{
    App& a = app();
    mHookKeyboard::LockWatcherTick(a.windows(), a.keyLock(), a.keyboardLock, a.dictation().TargetWindow);
    mDictation::KeepTargetTitleMarked(a);
}

// Keeps at most one foreground handler installed, and m_watchingForeground makes repeated calls
// no-ops, so stop and onUnload can both call this.
void frmFreeDic::watchForeground(bool on)
{
    Windows& windows = app().windows();
    if (on == m_watchingForeground)
        return;
    m_watchingForeground = on;
    if (!on) {
        windows.setForegroundHandler({});
        return;
    }
    // The lock follows a change of the front window at once; the timer covers desktops that do not report it.
    windows.setForegroundHandler([this](WindowId) {
        // Acts only while the lock timer is enabled, that is, between takeTarget and stop.
        if (m_tmrLockKeyboard->enabled())
            mHookKeyboard::LockWatcherTick(
                app().windows(), app().keyLock(), app().keyboardLock, app().dictation().TargetWindow);
    });
}

} // namespace sayo
