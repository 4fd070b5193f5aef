/*
 * Drives the program's life. Form_Load claims the single instance and shows the splash window,
 * whose Load calls LoadDetails. LoadDetails then creates the speech objects, tray icon, command
 * grammars, status window and reading hot keys, and applies the settings in that order.
 * CheckMenuSettings turns stored settings into run key, announcer, repeat and tip state, and is
 * run again later. Form_Unload undoes all of this, handing the clipboard over last.
 * calledByProgram links SpeakType, StopReading and stopSpeaking: speech started by the program is
 * not purged until StopReading clears the flag.
 */
#include "Form1.h"

#include "App.h"
#include "Module1.h"
#include "ProgramStart.h"
#include "RegStuff.h"
#include "frmRec.h"
#include "frmSplash.h"
#include "mHotKey.h"
#include "platform/CommandLine.h"
#include "platform/VirtualKeys.h"

#include <QFileInfo>

namespace sayo {

Form1::Form1(App& app)
    : Form(app, QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Sayo"));
    // The timers are created here; other code enables them, and tmrDClick's interval is later set
    // to the system double-click time.
    m_timer1 = app.clock().createTimer(500, [this] { Timer1_Timer(); });
    m_tmrDClick = app.clock().createTimer(500, [this] { tmrDClick_Timer(); });
    m_tmrStopListening = app.clock().createTimer(10000, [this] { tmrStopListening_Timer(); });
    m_tmrLowC = app.clock().createTimer(2000, [this] { tmrLowC_Timer(); });
    buildTrayMenu();
}

Form1::~Form1() = default;

bool Form1::Form_Load()
{
    LoadComplete = false;
    // A second instance stops here, before any trace or window.
    if (!app().shell().claimSingleInstance())
        return false;
    app().trace(QStringLiteral("load Form1"));
    SetAnnouncer(true);
    PrevLisMode.clear();
    // On later loads the splash window, and with it LoadDetails, does not run again.
    if (app().flags.FirstLoadDone)
        return true;
    // The splash window's Load runs LoadDetails.
    app().form<frmSplash>().show();
    app().flags.FirstLoadDone = true;
    return true;
}

void Form1::LoadDetails()
{
    App& a = app();
    ShowDidYouSay = a.settings.integer(keys::ShowDidYouSay);
    const DriveLetters drives = scanDriveLetters([&a](QChar l) { return a.drives().driveType(l); });
    FloppyDriveLetter = drives.floppy;
    CdDriveLetter = drives.cd;
    // The engine objects must exist before the grammars are loaded into them below.
    createEngineObjects();
    StopTimeOut = false;
    CommandGiven = true;
    dontChangeCC = false;
    a.flags.DictationActive = false;
    Module1::AddTrayIcon(a, QStringLiteral("Sayo"));
    a.notifier().setTrayHandler([this](Notifier::TrayActivation how) { onTrayActivated(how); });
    app().parts.loadCommandsIntoEngine(*this, true);
    app().parts.loadCommandsIntoArray(*this);
    // With this set, stopSpeaking does nothing until StopReading clears it.
    calledByProgram = true;
    m_tmrDClick->setInterval(a.windows().doubleClickTime());
    applyVoiceSettings();
    // The splash window's timer starts only once loading is done.
    if (auto* splash = a.find<frmSplash>())
        splash->tmrSplash().setEnabled(true);
    // form<frmRec>() loads the status window; setting its title does not show it.
    a.form<frmRec>().setWindowTitle(QStringLiteral("Sayo:")); // loads the status window, hidden
    registerReadingHotKeys();
    CheckMenuSettings();
    CheckForUpdates(true);
    LoadComplete = true;
}

void Form1::createEngineObjects()
{
    // Without an engine these are quiet objects: the program runs without speech.
    SpeechEngine& engine = *app().platform.engine;
    voice = engine.createVoice();
    rc = engine.createSharedContext();
    // Grammar ids 1 and 2 are the ids that switchRules is given at unload.
    Grammar = rc->createGrammar(1);
    Grammar2 = rc->createGrammar(2);
    registerEngineEvents();
}

void Form1::applyVoiceSettings()
{
    const int voiceIndex = app().settings.integer(keys::Voice);
    const int volume = app().settings.integer(keys::Volume);
    const int rate = app().settings.integer(keys::Rate);
    // The value 200 skips setVoice, leaving the voice as the engine chose it.
    if (voiceIndex != 200)
        voice->setVoice(voiceIndex); // an index past the list is ignored
    voice->setVolume(volume);
    voice->setRate(rate);
}

void Form1::registerReadingHotKeys()
{
    // The handler is set before the keys are registered, so no press arrives without it.
    app().hotKeys().setHotKeyHandler([this](int id) { onHotKey(id); });
    for (int key : {'1', '2', '3'})
        mHotKey::AddHotKey(app(), vk::ModControl, key);
}

void Form1::onHotKey(int id)
{
    switch (id) {
    case 1: app().parts.readSelection(*this); break;
    case 2: StopReading(); break;
    case 3: app().parts.openDocumentPlayer(app(), app().windows().foreground()); break;
    default: // F12 and Alt+F12 (ids 4 and 5): listen for one command, unless dictation owns the microphone
        if (!app().flags.DictationActive)
            listenForOneCommand();
        break;
    }
}

void Form1::CheckMenuSettings()
{
    App& a = app();
    const int didYouSay = a.settings.integer(keys::ShowDidYouSay);
    const bool onBoot = a.settings.boolean(keys::StartupOnBoot);
    const bool stopAnnouncing = a.settings.boolean(keys::StopAnnouncing);
    const bool stopRepeat = a.settings.boolean(keys::StopRepeat);
    a.flags.BalloonHelpOn = a.settings.boolean(keys::BalloonHelp);

    // A stored value other than 0 or 1 leaves the field as it already is.
    if (didYouSay == 1 || didYouSay == 0)
        ShowDidYouSay = didYouSay;
    // The run key is added or removed on every pass, so it follows the setting.
    if (onBoot)
        RegStuff::AddToRunKey(a, a.paths.exeName);
    else
        RegStuff::RemoveFromRunKey(a, a.paths.exeName);
    SetAnnouncer(!stopAnnouncing);
    StopRepeating = stopRepeat;
    if (a.flags.BalloonHelpOn)
        SetTips();
    else
        DestroyTips();
    applyListeningMode();
}

void Form1::CheckForUpdates(bool Quiet)
{
    const QString updater = RegStuff::RunKeyCommand(app().paths.programDir, QStringLiteral("WiseUpdt.EXE"));
    if (!app().shell().programExists(updater))
        return; // no updater installed: nothing to say
    // A path containing a blank is quoted, so the splitting in RunProgram keeps it as one program
    // name.
    const QString program = updater.contains(u' ') ? u'"' + updater + u'"' : updater;
    // A quiet check adds " /c" to the command line.
    RunProgram(Quiet ? program + QStringLiteral(" /c") : program);
}

void Form1::Addwords(const QString& word)
{
    app().platform.engine->displayUI(
        this, QStringLiteral("Sayo Custom Words Dictionary"), QStringLiteral("AddRemoveWord"), word);
}

void Form1::Execute(const QString& action)
{
    app().trace(QStringLiteral("open ") + Trace::quote(action));
    app().shell().open(action, app().paths.dataDir);
}

int Form1::RunProgram(const QString& commandLine)
{
    App& a = app();
    const QString line = commandLine.trimmed();
    const QStringList argv = commandLineArguments(line);
    // First the line is started directly as program plus arguments; on success the result is 0.
    if (!argv.isEmpty() && a.shell().startProgram(argv.first(), argv.mid(1))) {
        a.clock().doEvents();
        a.trace(QStringLiteral("run %1 -> 0").arg(Trace::quote(line)));
        return 0;
    }
    // The shell's result is returned unchanged when the direct start fails or the line splits into
    // nothing.
    const ShellCommand split = splitForShellExecute(line);
    const int result = a.shell().shellExecute(split.file, split.parameters);
    // The event loop gets one pass before the run is traced.
    a.clock().doEvents();
    a.trace(QStringLiteral("run %1 -> %2").arg(Trace::quote(line)).arg(result));
    return result;
}

void Form1::SetTips()
{
    // Tips are always reset to the default style, whatever they were.
    tips = TipStyle{};
}

void Form1::DestroyTips()
{
    tips.reset();
}

void Form1::mnuExit_Click()
{
    // The icon is removed by both of its handles; the second finds nothing.
    Module1::RemoveTrayIcon(app());
    Module1::RemoveTrayIcon(app());
    app().unloadMainForm();
}

void Form1::Form_Unload()
{
    switchRules(1, false);
    switchRules(2, false);
    // From here on nothing may load the status window, just before every window is unloaded.
    m_unloading = true;
    m_tmrStopListening->setEnabled(false);
    m_tmrLowC->setEnabled(false);
    // Tray clicks are cut off before the windows go, so none can be reopened during unload.
    app().notifier().setTrayHandler({});
    app().unloadAllForms();
    mHotKey::RemoveAllHotKeys(app());
    app().hotKeys().setHotKeyHandler({});
    DestroyTips();
    SetAnnouncer(false);
    m_tmrDClick->setEnabled(false);
    // Last, once every window put the user's clipboard back: what Sayo holds would otherwise leave with it.
    app().clipboard().handOverAtExit();
}

void Form1::Timer1_Timer()
{
    app().parts.announceDialog(*this);
}

void Form1::SetAnnouncer(bool on)
{
    // Asking for the current state changes nothing: no trace, and a running countdown is not
    // restarted.
    if (m_timer1->enabled() == on)
        return;
    m_timer1->setEnabled(on);
    app().trace(on ? QStringLiteral("announcer on") : QStringLiteral("announcer off"));
}

void Form1::StopReading()
{
    // Clearing the flag first makes the purge below happen even after SpeakType set it.
    calledByProgram = false;
    stopSpeaking();
}

void Form1::stopSpeaking()
{
    if (calledByProgram)
        return;
    dontChangeCC = false;
    // Speaking empty text with the purge flag silences what is queued.
    voice->speak(QString(), speakflags::Async | speakflags::PurgeBeforeSpeak);
}

void Form1::SpeakType(const QString& TextToRead, bool speakPunc)
{
    calledByProgram = true;
    voice->speak(TextToRead, speakPunc ? speakflags::Async | speakflags::SpeakPunctuation : speakflags::Async);
}

} // namespace sayo
