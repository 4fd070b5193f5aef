// Listening modes and the routing of command recognitions.
#include "App.h"
#include "Form1.h"
#include "frmRec.h"
#include "mHotKey.h"
#include "platform/Clock.h"
#include "platform/VirtualKeys.h"

#include <QScopeGuard>

namespace sayo {

namespace {

// Only Grammar2Id is ever compared, so switchRules and switchGrammarState treat every other id,
// this one included, as Grammar.
constexpr int GrammarId = 1;
constexpr int Grammar2Id = 2;
// F12 and Alt+F12 take these two ids, which sit just above the ReadingHotKeyCount ids.
constexpr int F12HotKeyId = 4;
constexpr int AltF12HotKeyId = 5;
// HotKeyCount goes back to this value whenever the F12 pair is unregistered, so any id above it
// belongs to that pair.
constexpr int ReadingHotKeyCount = 3;

// Enabling a running timer leaves its countdown alone, as the classic timers do.
void enable(Timer& timer)
{
    if (!timer.enabled())
        timer.setEnabled(true);
}

} // namespace

// Routes the recognizer's and the voice's events to this form's handlers; each callback captures
// this, so the form must outlive both engines' event tables.
void Form1::registerEngineEvents()
{
    RecoEvents reco;
    reco.recognition = [this](const RecoResult& r) { onRecognition(r); };
    reco.falseRecognition = [this](const RecoResult& r) { onFalseRecognition(r); };
    reco.requestUI = [this](const QString& uiType) { app().parts.requestUI(app(), uiType, *this); };
    reco.audioInput = [this](bool available) { onAudioInput(available); };
    rc->setEvents(std::move(reco));
    VoiceEvents speech;
    speech.startStream = [this](int, qint64) { Voice_StartStream(); };
    speech.endStream = [this](int stream, qint64) {
        // The flag is sampled before Voice_EndStream runs, and the player hears of the stream's
        // end only when reading aloud was on at that moment.
        const bool reading = app().flags.ReadingAloud;
        Voice_EndStream();
        if (reading)
            app().parts.playerStreamEnd(app(), stream);
    };
    speech.word = [this](int, qint64, int charPos, int length) {
        if (app().flags.ReadingAloud)
            app().parts.playerWordDone(app(), charPos, length);
    };
    voice->setEvents(std::move(speech));
}

// Reads the mode from settings and undoes what PrevLisMode left behind before setting up the new
// mode; Grammar2 is disabled when leaving OnComputer, and the F12 pair is unregistered when
// leaving OnF12. An unknown mode string only stops the timer.
void Form1::applyListeningMode()
{
    ListeningMode = app().settings.text(keys::ListeningMode);
    // A listening window left from the previous mode would otherwise tick and switch rules under
    // the new mode.
    m_tmrStopListening->setEnabled(false);
    ProgramFlags& flags = app().flags;
    const bool fromF12 = PrevLisMode == listeningmode::OnF12;
    const bool fromOnComputer = PrevLisMode == listeningmode::OnComputer;
    if (ListeningMode == listeningmode::OnF12) {
        if (fromOnComputer)
            switchGrammarState(Grammar2Id, false);
        ActivateF12();
        EnDisCC(false);
        settleDictationActive();
        setStatus(QString());
        // The highest id of the pair is recorded, so the next ActivateF12 can unregister ids 4 and
        // 5 before adding them again.
        flags.HotKeyCount = AltF12HotKeyId;
    } else if (ListeningMode == listeningmode::OnComputer) {
        if (fromF12) {
            app().hotKeys().unregisterHotKey(F12HotKeyId);
            app().hotKeys().unregisterHotKey(AltF12HotKeyId);
            flags.HotKeyCount = ReadingHotKeyCount;
        }
        // Grammar2 is loaded before its state and rules are switched on below.
        app().parts.loadGrammar2(*this);
        EnDisCC(false);
        switchGrammarState(Grammar2Id, true);
        switchRules(Grammar2Id, true);
        setStatus(statustext::OnComputer);
    } else if (ListeningMode == listeningmode::AlwaysListening) {
        if (fromOnComputer)
            switchGrammarState(Grammar2Id, false);
        if (fromF12) {
            app().hotKeys().unregisterHotKey(F12HotKeyId);
            app().hotKeys().unregisterHotKey(AltF12HotKeyId);
            flags.HotKeyCount = ReadingHotKeyCount;
        }
        // Activates Grammar's rules; in AlwaysListening nothing later turns them off except
        // EnDisCC(false) at the start of speech.
        EnDisCC(true);
        setStatus(statustext::Listening);
    }
}

void Form1::settleDictationActive()
{
    bool active = true; // a failure while looking leaves dictation on
    const auto apply = qScopeGuard([&] { app().flags.DictationActive = active; });
    active = app().parts.settleDictation(app());
}

// When State is true, the rules are chosen per mode. When it is false, Grammar is switched off,
// and in OnComputer Grammar2 is switched off too while dictating, while reading aloud, or before a
// command was given. Example: OnComputer with CommandGiven true and neither dictating nor reading
// aloud turns only Grammar off and leaves Grammar2 and the status as they were.
void Form1::EnDisCC(bool State)
{
    const ProgramFlags& flags = app().flags;
    if (State) {
        if (ListeningMode == listeningmode::AlwaysListening) {
            switchRules(GrammarId, true);
            setStatus(statustext::Listening);
        } else if (ListeningMode == listeningmode::OnComputer) {
            // A command already ran, so only the wake-word grammar listens and the status is left
            // alone.
            if (CommandGiven) {
                switchRules(Grammar2Id, true);
                switchRules(GrammarId, false);
            } else {
                switchRules(Grammar2Id, false);
                switchRules(GrammarId, true);
                setStatus(statustext::Listening);
            }
        } else if (ListeningMode == listeningmode::OnF12) {
            // In OnF12 the status shows Listening only while the stop-listening window runs.
            setStatus(m_tmrStopListening->enabled() ? statustext::Listening : QString());
        }
        return;
    }
    switchRules(GrammarId, false);
    if (ListeningMode != listeningmode::OnComputer) {
        setStatus(QString());
        return;
    }
    if (flags.DictationActive) {
        switchRules(Grammar2Id, false);
        setStatus(statustext::DictationOn);
    } else if (flags.ReadingAloud || !CommandGiven) {
        switchRules(Grammar2Id, false);
        setStatus(QString());
    }
}

void Form1::ActivateF12()
{
    ProgramFlags& flags = app().flags;
    // Applying the mode again must not stack a second pair of ids on the first.
    for (int id = ReadingHotKeyCount + 1; id <= flags.HotKeyCount; ++id)
        app().hotKeys().unregisterHotKey(id);
    // Example: a count of 5 unregisters ids 4 and 5 and becomes 3; a count of 2 unregisters
    // nothing and stays 2.
    flags.HotKeyCount = std::min(flags.HotKeyCount, ReadingHotKeyCount);
    mHotKey::AddHotKey(app(), 0, vk::F12);
    mHotKey::AddHotKey(app(), vk::ModAlt, vk::F12);
}

void Form1::listenForOneCommand()
{
    // Makes the stream started by the purge below skip EnDisCC(false), so speaking does not switch
    // the command rules straight off again.
    dontChangeCC = true;
    voice->speak(QString(), speakflags::Async | speakflags::PurgeBeforeSpeak);
    switchRules(GrammarId, true);
    setStatus(statustext::Listening);
    if (m_tmrStopListening->enabled()) {
        // The restart is flagged so that the next tick is ignored and the window runs its full
        // length.
        StopTimeOut = true;
        m_tmrStopListening->setEnabled(false);
    }
    m_tmrStopListening->setEnabled(true);
    // onRecognition clears this flag after the first recognition and switches Grammar off, so only
    // one command is taken.
    app().flags.SingleCommandPending = true;
}

void Form1::StartListeningAfterWakeWord()
{
    if (m_tmrStopListening->enabled()) {
        StopTimeOut = true;
        m_tmrStopListening->setEnabled(false);
    }
    dontChangeCC = true;
    switchRules(Grammar2Id, false);
    // Cleared so that a recognition, or the window running out, leads back to waiting for the wake
    // word.
    CommandGiven = false;
    switchRules(GrammarId, true);
    setStatus(statustext::Listening);
    m_tmrStopListening->setEnabled(true);
}

void Form1::AfterCommand(bool interrupted)
{
    const bool onComputer = ListeningMode == listeningmode::OnComputer;
    if (onComputer) {
        // This runs while CommandGiven still holds its old value, so EnDisCC may switch Grammar2
        // off; the next two lines always leave Grammar off and Grammar2 on.
        EnDisCC(false);
        switchRules(GrammarId, false);
        switchRules(Grammar2Id, true);
    }
    CommandGiven = true;
    if (interrupted && onComputer)
        setStatus(statustext::OnComputer);
}

void Form1::setGrammarActive(RecoGrammar* grammar, bool active)
{
    // Any pointer other than Grammar2, a null pointer included, maps to Grammar.
    switchRules(grammar == Grammar2 ? Grammar2Id : GrammarId, active);
}

void Form1::setGrammarEnabled(RecoGrammar* grammar, bool enabled)
{
    switchGrammarState(grammar == Grammar2 ? Grammar2Id : GrammarId, enabled);
}

// Each change is traced with the grammar's name and the new state before it is applied.
void Form1::switchRules(int grammarId, bool active)
{
    const bool second = grammarId == Grammar2Id;
    app().trace(QStringLiteral("grammar %1 %2")
                    .arg(second ? QStringLiteral("Grammar2") : QStringLiteral("Grammar"),
                        active ? QStringLiteral("active") : QStringLiteral("inactive")));
    (second ? Grammar2 : Grammar)->setRuleIdState(0, active ? 1 : 0);
}

void Form1::switchGrammarState(int grammarId, bool enabled)
{
    const bool second = grammarId == Grammar2Id;
    app().trace(QStringLiteral("grammar %1 %2")
                    .arg(second ? QStringLiteral("Grammar2") : QStringLiteral("Grammar"),
                        enabled ? QStringLiteral("enabled") : QStringLiteral("disabled")));
    (second ? Grammar2 : Grammar)->setState(enabled ? 1 : 0);
}

void Form1::setStatus(const QString& text)
{
    if (m_unloading)
        return; // the status window is gone for good
    if (m_soundServerLost) {
        m_statusBeforeLoss = text; // the notice stays up; this text follows once the server is back
        return;
    }
    app().form<frmRec>().setLabel1(text);
}

void Form1::onAudioInput(bool available)
{
    // Only a change passes this check: losing the input while not yet lost, or regaining it while
    // lost. A repeated report of the same state is dropped.
    if (m_unloading || available != m_soundServerLost)
        return;
    // Saves the shown text so it can be put back later; setStatus keeps this copy up to date while
    // the notice is shown.
    if (!available)
        m_statusBeforeLoss = app().form<frmRec>().label1();
    m_soundServerLost = !available;
    app().form<frmRec>().setLabel1(available ? m_statusBeforeLoss : statustext::NoSoundServer);
}

void Form1::showHeard(const QString& name)
{
    if (ListeningMode == listeningmode::OnComputer) {
        if (CommandGiven)
            return; // a command just ran: waiting for the wake word again shows nothing
        // The first recognition after the wake word marks the command as given, so later ones in
        // the same window show nothing.
        CommandGiven = true;
    }
    QString shown = name;
    shown.replace(u'_', u' ');
    frmRec& status = app().form<frmRec>();
    if (m_unloading)
        return;
    status.setLabel1(statustext::HeardPrefix + shown);
    enable(status.Timer1());
}

void Form1::onRecognition(const RecoResult& result)
{
    // Events that arrive while a handler is still running are dropped rather than handled inside
    // it.
    if (RecognitionBusy)
        return;
    RecognitionBusy = true;
    const auto done = qScopeGuard([this] { RecognitionBusy = false; }); // also when the handler fails
    ProgramFlags& flags = app().flags;
    // Recognitions made during dictation are not commands and are left to the dictation path.
    if (flags.DictationActive)
        return;
    if (!m_unloading)
        app().form<frmRec>().hideNow();
    app().parts.handleCommand(*this, result.ruleName);
    showHeard(result.ruleName);
    // Ends a single-command listen started by listenForOneCommand.
    if (flags.SingleCommandPending) {
        flags.SingleCommandPending = false;
        switchRules(GrammarId, false);
    }
}

void Form1::onFalseRecognition(const RecoResult& result)
{
    if (RecognitionBusy)
        return;
    RecognitionBusy = true;
    const auto done = qScopeGuard([this] { RecognitionBusy = false; }); // also when the handler fails
    const ProgramFlags& flags = app().flags;
    if (flags.DictationActive)
        return;
    if (ListeningMode == listeningmode::OnComputer && CommandGiven) {
        setStatus(statustext::OnComputer); // waiting for the wake word: never a guess
        return;
    }
    setStatus(statustext::LowConfidence);
    // tmrLowC later puts back the status of the current mode.
    enable(*m_tmrLowC);
    if (ShowDidYouSay == 1) {
        lowConfPhrasRes = result.ruleName;
        // No guess is offered when the engine named no rule or when the did-you-say window is
        // already shown.
        if (!lowConfPhrasRes.isEmpty() && !flags.DidYouSayShown && !m_unloading)
            app().parts.showDidYouSay(app());
    }
}

void Form1::tmrLowC_Timer()
{
    // Works as a one-shot: each tick stops the timer before restoring the status.
    m_tmrLowC->setEnabled(false);
    if (ListeningMode == listeningmode::AlwaysListening)
        setStatus(statustext::Listening);
    else if (ListeningMode == listeningmode::OnComputer)
        setStatus(CommandGiven ? statustext::OnComputer : statustext::Listening);
    else if (ListeningMode == listeningmode::OnF12)
        setStatus(QString());
}

void Form1::tmrStopListening_Timer()
{
    if (ListeningMode == listeningmode::AlwaysListening)
        return;
    if (StopTimeOut) {
        StopTimeOut = false; // F12 or the wake word came again: one more full window
        return;
    }
    // The window ran out without a command, so OnComputer goes back to waiting for the wake word.
    if (ListeningMode == listeningmode::OnComputer && !CommandGiven) {
        switchRules(GrammarId, false);
        switchRules(Grammar2Id, true);
        setStatus(statustext::OnComputer);
        CommandGiven = true;
    }
    if (ListeningMode == listeningmode::OnF12) {
        switchRules(GrammarId, false);
        setStatus(QString());
    }
    // Works as a one-shot: a new window needs listenForOneCommand or StartListeningAfterWakeWord.
    m_tmrStopListening->setEnabled(false);
}

void Form1::EmulateRec(const QString& WhatRec)
{
    showHeard(WhatRec);
    app().parts.handleCommand(*this, WhatRec);
}

void Form1::Voice_StartStream()
{
    // Records whether this stream began after dontChangeCC was set; Voice_EndStream clears the
    // flag only for such a stream.
    m_startPassedOver = dontChangeCC;
    if (!dontChangeCC)
        EnDisCC(false); // the program must not hear itself
}

void Form1::Voice_EndStream()
{
    // Reading aloud leaves the command rules as they are; the player handles the end of the
    // stream.
    if (app().flags.ReadingAloud)
        return;
    // dontChangeCC belongs to the stream that starts after it was set. A stream cut off by F12's purge started
    // before and ends as any other; were it to clear the flag, the empty stream F12 speaks next would switch
    // command recognition off again.
    if (m_startPassedOver) {
        m_startPassedOver = false;
        dontChangeCC = false;
    } else {
        // Once the program's own speech has ended, command recognition is switched back on for the
        // current mode.
        EnDisCC(true);
    }
}

} // namespace sayo
