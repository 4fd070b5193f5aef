// The document player's recording: the whole document spoken into a WAV file, with its progress shown and a way
// to abandon it.
#include "PlayerText.h"
#include "core/App.h"
#include "core/Form1.h"
#include "frmSpeakFile.h"
#include "platform/SpeechEngine.h"

#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

namespace sayo {

namespace {

const char* const SavingText = "Saving...Please Wait...";

} // namespace

void frmSpeakFile::cmdRecord_Click()
{
    App& a = app();
    Voice* v = voice();
    if (DocumentText.isEmpty() || !v || m_recording)
        return;
    cmdStop_Click();
    if (Form1* m = main())
        m->SetAnnouncer(false);
    a.flags.ReadingAloud = true;

    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.title = QStringLiteral("Save to a Wave File");
    request.filter = QStringLiteral("All Files (*.*)|*.*|Wave Files (*.wav)|*.wav");
    request.filterIndex = 2;
    request.fileName = player::suggestedWaveName(panelText());
    request.flags
        = FileDialogRequest::OverwritePrompt | FileDialogRequest::HideReadOnly | FileDialogRequest::PathMustExist;
    const auto alive = m_alive;
    const std::optional<QString> path = a.notifier().fileDialog(request);
    if (!*alive)
        return;
    const QString keptPanel = panelText();
    if (!path || path->isEmpty()) {
        endRecording(true, keptPanel);
        return;
    }
    setPanelText(QString::fromLatin1(SavingText));
    if (!v->setAudioOutputFile(*path, AudioFormat48kHz16BitStereo)) {
        endRecording(true, keptPanel); // the file cannot be made: ends as a cancel does, without a message
        return;
    }
    setRecordingControls(true);
    m_progress->setValue(1);
    showText(DocumentText);
    // Synchronous: returns when the whole document is written, or at once after Cancel purged the voice. An exit
    // meanwhile cancels it and waits for it to return.
    {
        const App::SynchronousSpeech onStack(a, [this] { cmdCancel_Click(); });
        m_readingStream = speak(DocumentText, speakflags::Sync | speakflags::IsNotXml);
    }
    if (!*alive)
        return;
    endRecording(m_recordCancelled, keptPanel);
}

void frmSpeakFile::cmdCancel_Click()
{
    if (!m_recording || m_recordCancelled)
        return;
    m_recordCancelled = true;
    speak(QString(), speakflags::PurgeBeforeSpeak);
}

void frmSpeakFile::setRecordingControls(bool recording)
{
    m_recording = recording;
    m_recordCancelled = false;
    m_lastPercent = -1;
    m_fraControls->setEnabled(!recording);
    m_cmdCancel->setVisible(recording);
    if (recording)
        m_cmdCancel->setFocus();
}

void frmSpeakFile::recordingProgress(int end)
{
    const int total = static_cast<int>(DocumentText.size());
    if (total == 0)
        return;
    const int percent = static_cast<int>(static_cast<qint64>(std::min(end, total)) * 100 / total);
    if (percent == m_lastPercent)
        return; // a label repaint per word would cost more than the word
    m_lastPercent = percent;
    setPanelText(QStringLiteral("%1 %2%").arg(QString::fromLatin1(SavingText)).arg(percent));
}

void frmSpeakFile::endRecording(bool cancelled, const QString& keptPanel)
{
    App& a = app();
    Voice* v = voice();
    const bool wasWriting = m_recording;
    m_readingStream = 0;
    setRecordingControls(false);
    m_progress->setValue(1);
    setPanelText(keptPanel);
    if (wasWriting && v) {
        if (cancelled) {
            v->discardAudioOutputFile();
        } else if (v->setAudioOutputSpeakers()) {
            a.notifier().messageBox(
                MsgIcon::Information, QStringLiteral("Sayo"), QStringLiteral("Recording is complete"), MsgButtons::OK);
        } else {
            a.notifier().messageBox(MsgIcon::Information, QStringLiteral("File Already Open"),
                QStringLiteral("An error has occured in saving the file"), MsgButtons::OK);
        }
    }
    if (cancelled || !wasWriting)
        m_txtText->setPlainText(ReadyMessage);
    a.flags.ReadingAloud = false;
    announcerBack();
}

} // namespace sayo
