#pragma once

#include "Clock.h"
#include "SpeechEngine.h"
#include "Trace.h"

#include <memory>

namespace sayo {

/// A voice that says nothing, for a program without a working voice (no
/// espeak-ng data, no engine at all). It keeps the voice's contract so that
/// whoever switches recognition around speech stays consistent: every stream
/// raises StartStream and then EndStream (positions 0) through Clock::post,
/// with no Word or Sentence in between since no word is heard. A pause holds
/// streams not yet raised until resume(); a purge drops them without events.
/// Each speak is traced as `speak FLAGS "TEXT"`. No output file can be
/// written. GUI thread only; clock and trace must outlive the voice.
class QuietVoice : public Voice {
public:
    QuietVoice(Clock& clock, Trace& trace);
    ~QuietVoice() override;

    void setEvents(VoiceEvents events) override;
    int speak(const QString& text, int flags) override;
    void pause() override;
    void resume() override;
    int runningState() override;
    void setAlertBoundary(int boundary) override;
    int rate() override;
    void setRate(int rate) override;
    int volume() override;
    void setVolume(int volume) override;
    std::vector<VoiceToken> voices() override;
    int currentVoice() override;
    /// False: a quiet voice has no voices to choose from.
    bool setVoice(int index) override;
    /// False: there is no speech to write.
    bool setAudioOutputFile(const QString& path, int formatType) override;
    bool setAudioOutputSpeakers() override;
    void discardAudioOutputFile() override;

    struct State;

private:
    void release();

    Clock& m_clock;
    Trace& m_trace;
    std::shared_ptr<State> m_state;
};

/// The engine of a program that has none: unavailable, with reason() saying
/// why in one line (whoever starts the program reports it once). It hands out
/// quiet voices and contexts that hear nothing; their grammars keep the rule
/// and state switches they are given but load no file (the load fails with
/// the reason), so the program runs on as without an engine.
/// GUI thread only; clock and trace must outlive the engine and its objects.
class QuietSpeechEngine : public SpeechEngine {
public:
    QuietSpeechEngine(Clock& clock, Trace& trace, QString reason);

    bool available() const override { return false; }
    QString reason() const override { return m_reason; }
    std::unique_ptr<Voice> createVoice() override;
    std::unique_ptr<RecoContext> createSharedContext() override;
    /// False for every dialog: there is no engine to configure.
    bool isUISupported(const QString& type, const QString& extra) override;
    bool displayUI(QWidget* owner, const QString& title, const QString& type, const QString& extra) override;

private:
    Clock& m_clock;
    Trace& m_trace;
    QString m_reason;
};

} // namespace sayo
