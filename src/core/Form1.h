#pragma once

#include "Form.h"
#include "Settings.h"
#include "mEnumWindows.h"
#include "platform/Notifier.h"
#include "platform/SpeechEngine.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace sayo {

class Timer;

/// The look of the program-wide balloon tips.
struct TipStyle {
    QString fontName = QStringLiteral("Times New Roman");
    int tipWidth = 200;
    int delayTime = 0;
    int visibleTime = 30000;
    int style = 2;
    unsigned txtColor = 0x000000;
    unsigned bkColor = 0xC0FFFF;
};

/// The hidden main controller: created first, lives until exit, owns the
/// voice, the command recognition context and its two grammars, the hot keys
/// and the tray icon. GUI thread only.
class Form1 : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "Form1";
    explicit Form1(App& app);
    ~Form1() override;

    /// The Load event. False when another instance is running: then nothing
    /// was created and the program must end at once.
    bool Form_Load();
    /// The start-up sequence; called once, by the splash window.
    void LoadDetails();
    /// The settings pass: at start and when the voice console closes.
    void CheckMenuSettings();
    /// Starts the updater beside the program, if there is one.
    void CheckForUpdates(bool Quiet);
    /// Opens a document, folder or web address with the desktop's opener.
    void Execute(const QString& action);
    /// Opens the engine's Add/Remove Word dialog (titled "Sayo Custom Words Dictionary"), filled with word when it is
    /// not empty. Modal: returns when the user closes it. The engine stores what the user adds or removes; an engine
    /// without the dialog shows nothing.
    void Addwords(const QString& word);
    /// Starts a command line as a program, else through the shell; returns 0
    /// or the shell's result.
    int RunProgram(const QString& commandLine);
    void SetTips();
    void DestroyTips();
    /// The tray menu's Exit: removes the icon and unloads the program.
    void mnuExit_Click();
    /// The Unload event: grammars off, every window unloaded, hot keys removed, and the clipboard handed to the
    /// clipboard manager when Sayo holds it.
    void Form_Unload();

    // ---- Listening modes and recognition routing (Form1Listening.cpp) ----
    /// Switches command recognition on (true) or off (false) for the mode in force.
    void EnDisCC(bool State);
    /// Acts as if rule WhatRec had been recognized (command browser, did-you-say).
    void EmulateRec(const QString& WhatRec);
    /// Registers F12 and Alt+F12 as hot keys 4 and 5.
    void ActivateF12();
    /// The dispatcher's wake-word step ("Hey", "Computer").
    void StartListeningAfterWakeWord();
    /// The dispatcher's tail after every other command; interrupted is true
    /// when an error ended the command early.
    void AfterCommand(bool interrupted);
    /// Switches a command grammar's rules (all at once) and traces it.
    void setGrammarActive(RecoGrammar* grammar, bool active);
    /// Enables or disables a command grammar as a whole and traces it.
    void setGrammarEnabled(RecoGrammar* grammar, bool enabled);
    /// Sets the status window's text (the status window decides what to show);
    /// loads the status window when it is not loaded.
    void setStatus(const QString& text);

    // ---- Tray icon and pop-up menu (Form1Tray.cpp) ----
    /// The icon's clicks: a click shows the menu after the double-click time,
    /// a double-click opens the voice console, a right click shows the menu at once.
    void onTrayActivated(Notifier::TrayActivation how);
    /// Runs the pop-up menu item with this control name ("mVMC", "mPopExit" ...);
    /// false for an unknown or disabled item.
    bool runMenuItem(const QString& item);
    /// The pop-up menu; its actions carry the items' control names.
    QMenu& mApps() { return *m_mApps; }

    // ---- Command grammars and voice shortcuts (commands/CommandGrammars.cpp) ----
    void LoadCommandsIntoEngine(bool dontendCC);
    void LoadGrammar2();
    void LoadCommandsIntoArray();
    /// One row per "udc.cmd" record: rule name, target, flag.
    std::vector<std::array<QString, 3>> VoiceShortcutTable;

    // ---- Built-in commands (commands/HandleCommand.cpp) ----
    void HandleCommand(const QString& name);
    /// The window list of "Next_Window" / "Previous_Window".
    WindowSwitcher winlist;

    // ---- Speech output services ----
    /// Control+1: copies the selection of the program in front, speaks it (flags 3) and puts the user's clipboard
    /// back, also when nothing was copied (speech_out/Form1Reading.cpp).
    void cmdReadThis_Click();
    /// The announcer's tick: a dialog box that came to the front is read once (speech_out/Form1Reading.cpp).
    void AnnounceDialog();
    /// Control+2 and the Stop buttons of the reading windows: silences the voice.
    void StopReading();
    /// Speaks TextToRead for Read as I Type after what is queued (flags 1; 65 with punctuation spoken by name).
    void SpeakType(const QString& TextToRead, bool speakPunc);
    /// Switches the dialog announcer (Timer1), traced as `announcer on|off` when its state changes. Switching it on
    /// while it runs leaves its countdown alone.
    void SetAnnouncer(bool on);
    /// The window handles of the last three announced dialog boxes, newest first.
    std::array<WindowId, 3> RecentDialogs{};
    QString LastAnnouncement;

    // Public fields other windows read and write.
    std::unique_ptr<Voice> voice;
    std::unique_ptr<RecoContext> rc;
    RecoGrammar* Grammar = nullptr;
    RecoGrammar* Grammar2 = nullptr;
    QString PrevLisMode;
    bool StopTimeOut = false;
    int ShowDidYouSay = 1;
    bool dontChangeCC = false;
    bool CommandGiven = true;
    QString lowConfPhrasRes;
    bool calledByProgram = false;
    bool StopRepeating = false;
    std::optional<TipStyle> tips;

    // Read by tests and later windows.
    QString ListeningMode;
    Timer& tmrStopListening() { return *m_tmrStopListening; }
    Timer& tmrLowC() { return *m_tmrLowC; }

    QString FloppyDriveLetter = QStringLiteral("a");
    QString CdDriveLetter = QStringLiteral("d");
    bool LoadComplete = false;
    bool RecognitionBusy = false;
    bool TrayDoubleClicked = false;
    Timer& Timer1() { return *m_timer1; }
    Timer& tmrDClick() { return *m_tmrDClick; }

private:
    void createEngineObjects();
    void applyVoiceSettings();
    void registerReadingHotKeys();
    void onHotKey(int id);
    void Timer1_Timer();
    /// Purges speech unless the user asked for what is playing.
    void stopSpeaking();
    void applyListeningMode();
    void onRecognition(const RecoResult& result);
    void onFalseRecognition(const RecoResult& result);
    /// The engine's microphone lost its sound server (false) or has it back (true).
    void onAudioInput(bool available);
    void tmrStopListening_Timer();
    void tmrLowC_Timer();
    void tmrDClick_Timer();
    // Listening helpers (Form1Listening.cpp).
    void registerEngineEvents();
    void listenForOneCommand();
    void settleDictationActive();
    void showHeard(const QString& name);
    void switchRules(int grammarId, bool active);
    void switchGrammarState(int grammarId, bool enabled);
    void Voice_StartStream();
    void Voice_EndStream();
    // Tray helpers (Form1Tray.cpp).
    void buildTrayMenu();
    /// The address a [LINKS] key names, or the shipped README when it names none.
    QString linkAddress(const TextKey& key) const;
    void popUpMenu();

    QMenu* m_mApps = nullptr;
    /// Set once Unload has begun: nothing may load the status window again.
    bool m_unloading = false;
    /// The sound server is gone: its notice stays up, and the latest status asked for meanwhile comes back with it.
    bool m_soundServerLost = false;
    QString m_statusBeforeLoss;
    /// Control+1 is copying the selection (it lets the event loop run meanwhile).
    bool m_readingSelection = false;
    /// The stream being spoken started while dontChangeCC was set: its end clears the flag.
    bool m_startPassedOver = false;

    std::unique_ptr<Timer> m_timer1;
    std::unique_ptr<Timer> m_tmrDClick;
    std::unique_ptr<Timer> m_tmrStopListening;
    std::unique_ptr<Timer> m_tmrLowC;
};

} // namespace sayo
