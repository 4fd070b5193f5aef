#pragma once

#include "platform/Clock.h"
#include "platform/SpeechEngine.h"
#include "platform/Trace.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace sayo {

namespace sphinx {
struct Hub;
}

/// The real speech engine: the espeak-ng voice and a shared pocketsphinx
/// recognizer listening to one audio input (the microphone, or a sound file
/// or FIFO named with --audio-in / SAYO_AUDIO_IN).
///
/// Every context's command grammars feed one search: the union of the active
/// top-level rules of the enabled grammars of all contexts. A recognition
/// goes to the first context (in creation order) that has the matched rule
/// active in an enabled grammar; below the confidence threshold it arrives as
/// a FalseRecognition naming the best guess.
///
/// Threading: every method on the GUI thread. Audio is captured and decoded
/// on the input's own thread; results reach the contexts through
/// Clock::post, in order. Without a model or an audio input the engine is
/// unavailable (reason() says why in one line), but grammars still load and
/// contexts still exist, so the program runs on without speech input.
/// Without espeak-ng data the voice is a quiet one, reported once.
class SphinxSpeechEngine : public SpeechEngine {
public:
    struct Options {
        /// Empty: the default microphone; else a WAV file or a FIFO of 16 kHz 16-bit mono.
        QString audioIn;
        /// Read a file input at the pace it would be spoken.
        bool realTime = true;
        /// Receives once the line that there is no audio output (the voice still runs).
        std::function<void(const QString&)> report;
        /// The program folder: the user lexicon ("lexicon.txt") and the engine's settings ("engine.ini", key
        /// "threshold") live here. Empty: nothing is read or kept.
        QString dataDir = {};
    };

    SphinxSpeechEngine(Clock& clock, Trace& trace, Options options);
    ~SphinxSpeechEngine() override;

    bool available() const override;
    QString reason() const override;
    std::unique_ptr<Voice> createVoice() override;
    std::unique_ptr<RecoContext> createSharedContext() override;
    bool isUISupported(const QString& type, const QString& extra) override;
    bool displayUI(QWidget* owner, const QString& title, const QString& type, const QString& extra) override;

    /// The confidence threshold (score per frame of the grammar path over a free phone loop); kept in dataDir.
    void setThreshold(double threshold);
    double threshold() const;

    /// Builds the dialog displayUI shows (not yet shown); null for an unknown type. The dialog must not outlive
    /// the engine.
    std::unique_ptr<QDialog> createDialog(
        QWidget* owner, const QString& title, const QString& type, const QString& extra);
    /// Adds word to the user lexicon (saved), the pronunciations grammars compile with and the dictation
    /// vocabulary. False with a message when the word or phones are malformed or the lexicon cannot be saved.
    bool addUserWord(const QString& word, const QString& phones, QString* error);

private:
    std::shared_ptr<sphinx::Hub> m_hub;
    Options m_options;
    bool m_voiceReported = false;
};

} // namespace sayo
