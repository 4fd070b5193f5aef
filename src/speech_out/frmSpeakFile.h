#pragma once

#include "core/Form.h"
#include "platform/Types.h"

#include <memory>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QStatusBar;

namespace sayo {

class Form1;
class Voice;

/// The document player: reads the text taken from another program's editor aloud through the main controller's
/// voice, selecting each word as it is spoken, with pause, stop, a progress slider to seek, rate and volume
/// sliders stored under "PLAYDOC", and a recording of the whole document to a 48 kHz 16-bit stereo WAV file.
///
/// Call order: loaded through App::form (Load reads the sliders' settings and switches the announcer off), then
/// cmdOpen_Click takes a document (Control+3: PlayerTargetWindow set first); the voice's Word events come through
/// WordDone and the end of its streams through StreamEnded while ReadingAloud. Unload puts the voice's volume and
/// rate back. GUI thread only. The recording speaks synchronously: the voice runs the event loop meanwhile, so
/// its Word events, the Cancel button and Escape reach the window during it.
///
/// Errors: nothing throws; a voice that is missing makes every operation a no-op, and the only messages are the
/// window's own (nothing taken, recording complete, save error).
class frmSpeakFile : public Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmSpeakFile";

    explicit frmSpeakFile(App& app);
    ~frmSpeakFile() override;
    void onLoad() override;
    void onUnload() override;

    // ---- State (discarded with the window) ----
    QString DocumentText;
    QString RemainingText;
    int TotalLength = 0;
    double SeekOffset = 0;
    bool Paused = false;
    int SavedVolume = 0;
    int SavedRate = 0;
    QString ReadyMessage;
    /// The window that was in front when Control+3 was pressed; 0 when none is pending.
    WindowId PlayerTargetWindow = 0;

    // ---- Operations and handlers ----
    /// Takes the document from the editor (Control+3).
    void cmdOpen_Click();
    void cmdPlay_Click();
    /// Pauses a speaking voice, or resumes a paused one.
    void cmdPR_Click();
    void cmdStop_Click();
    /// Records the whole document to a WAV file the user names; returns when it is written or abandoned.
    void cmdRecord_Click();
    /// Abandons the recording being written (Cancel, Escape): no file is left.
    void cmdCancel_Click();
    /// A Word event: CharPos and Lngth in the text being spoken.
    void WordDone(int CharPos, int Lngth);
    /// The voice finished stream: when it is this window's reading, the reading is over.
    void StreamEnded(int stream);
    /// Rewinds the progress slider when the reading has reached the end.
    void StreamOver();
    bool recording() const { return m_recording; }

    QPlainTextEdit* txtText() const { return m_txtText; }
    QSlider* SldrProgress() const { return m_progress; }
    QSlider* RateSldr() const { return m_rate; }
    QSlider* VolumeSldr() const { return m_volume; }
    /// Status panel 1: the document window's title.
    QString panelText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Escape during a recording is its Cancel (the keys of the window's controls come here when they ignore them).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    QWidget* buildButtonRow();
    QWidget* buildSliderColumn();
    void connectControls();
    Form1* main() const;
    Voice* voice() const;
    /// dontChangeCC, then the voice speaks; 0 without a voice.
    int speak(const QString& text, int flags);
    void announcerBack();
    void setPanelText(const QString& text);
    /// The box shows text: filled once per reading.
    void showText(const QString& text);
    void selectWord(int CharPos, int Lngth);

    bool CopyTextFromEditor();
    void LockScreenUpdates(bool lock);
    void ShowTargetTitle();
    void PrepareRemainingText();
    void SentenceRead();
    void SldrProgress_MouseDown();
    void SldrProgress_MouseUp();
    void RateSldr_Scroll(int value);
    void VolumeSldr_Scroll(int value);
    void finishReading();

    // Recording (PlayerRecording.cpp).
    void setRecordingControls(bool recording);
    void recordingProgress(int end);
    void endRecording(bool cancelled, const QString& keptPanel);

    QFrame* m_fraControls = nullptr;
    QPlainTextEdit* m_txtText = nullptr;
    QPushButton* m_cmdPlay = nullptr;
    QPushButton* m_cmdPR = nullptr;
    QPushButton* m_cmdStop = nullptr;
    QPushButton* m_cmdRecord = nullptr;
    QPushButton* m_cmdOpen = nullptr;
    QPushButton* m_cmdCancel = nullptr;
    QSlider* m_progress = nullptr;
    QSlider* m_rate = nullptr;
    QSlider* m_volume = nullptr;
    QStatusBar* m_sBR1 = nullptr;
    QLabel* m_panel1 = nullptr;

    /// The stream of the reading under way (0: none): only its Word events and its end move the player.
    int m_readingStream = 0;
    bool m_recording = false;
    bool m_recordCancelled = false;
    int m_lastPercent = -1;
    /// Cleared when the window goes, for a recording whose synchronous speak returns after that.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// Control+3: the player takes the text of target (the window in front) and shows itself.
void OpenDocumentPlayer(App& app, WindowId target);
/// A Word event while ReadingAloud; nothing when the player is not loaded.
void PlayerWordDone(App& app, int charPos, int length);
/// The end of a voice stream while ReadingAloud; nothing when the player is not loaded.
void PlayerStreamEnd(App& app, int stream);

} // namespace sayo
