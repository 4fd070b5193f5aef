#pragma once

#include "core/Form.h"

#include <array>

class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace sayo {

/// "Read as I Type": speaks what the user types in any program. While monitoring, the keyboard monitor of
/// frmSpeakTypeSupp reports every key; typed characters collect in the hidden buffer txtLog, and a trigger key hands
/// the buffer to Form1::SpeakType: after each sentence (Full Sentences), each word (Words) or each key (Letters,
/// punctuation spoken by name).
///
/// Call order: loaded and shown by ShowReadAsIType; Start and Stop switch monitoring, which sets the program's
/// ReadingAloud and DictationActive (F12 and command recognitions are ignored meanwhile) and turns the dialog
/// announcer off. Unload stops monitoring and stores the window's place ("SPKPOSW"/"SPKPOSH"). GUI thread only;
/// failures of the monitor and the voice are left to them, the window goes on.
class frmSpeakType : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmSpeakType";
    enum ReadOption { FullSentences = 0, Words = 1, Letters = 2 };

    explicit frmSpeakType(App& app);
    ~frmSpeakType() override;
    void onLoad() override;
    void onUnload() override;

    void cmdStart_Click();
    void cmdStop_Click();
    /// An option button was chosen (0 Full Sentences, 1 Words, 2 Letters); while monitoring the new triggers
    /// take effect at once and the buffer is kept.
    void optReadOptions_Click(int index);
    /// What Control+1 does to this window: Start enabled and Stop disabled; the monitor keeps running.
    void SelectionRead();
    bool monitoring() const;

    /// The read option in force.
    int theOptionsIndex = FullSentences;
    /// Letters: punctuation is spoken by name.
    bool tospeakPunc = false;

private:
    void buildControls();
    void StartKeyMonitor();
    void StopKeyMonitor();
    void SayoTextLogger_KeyPressed(QString& key);
    void SayoTextLogger_MacroFired(const QString& macro);

    QPushButton* m_cmdStart = nullptr;
    QPushButton* m_cmdStop = nullptr;
    std::array<QRadioButton*, 3> m_optReadOptions{};
    QPlainTextEdit* m_txtLog = nullptr;
    bool m_initializing = false;
};

/// The voice console's "Read as I Type": refused with a message box while Sayo is always listening; otherwise shows
/// frmSpeakType (loading it first). GUI thread.
void ShowReadAsIType(App& app);
/// Control+1 found the program reading the selection: Read as I Type, when open and monitoring, shows Start enabled
/// and Stop disabled again (its monitor goes on until Stop or Unload). GUI thread.
void ReadAsITypeSelectionRead(App& app);

} // namespace sayo
