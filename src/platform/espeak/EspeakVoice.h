#pragma once

#include "platform/SpeechEngine.h"
#include "platform/Trace.h"

#include <QString>

#include <functional>
#include <memory>

namespace sayo {

class AudioOutput;
class EspeakSynth;
struct SynthChunk;

/// The text-to-speech voice over espeak-ng. Speech is synthesised on a worker
/// thread and played through the sound server (or paced in real time when
/// there is none, or written to a 48 kHz stereo WAV file); every event is
/// raised on the GUI thread when its audio is heard (or written).
/// Synthesis stays about ten seconds ahead of playback (a file: of writing),
/// so a document of hours costs what a sentence does, paused or not. A new
/// rate takes over from the next word not yet heard, in the same stream; a
/// new volume applies to everything not yet handed to the sound server.
/// GUI thread only; trace must outlive the voice.
class EspeakVoice : public Voice {
public:
    /// Null with a one-line reason when espeak-ng cannot start (no data).
    /// audioReport receives, once, the one line "no audio output: <why>" when
    /// no sound server answers (the voice then paces its events without sound).
    static std::unique_ptr<EspeakVoice> create(
        Trace& trace, std::function<void(const QString&)> audioReport, QString* error);
    ~EspeakVoice() override;

    /// Words per minute espeak-ng speaks at for a rate of -10..10 (0 is 175).
    static int wordsPerMinute(int rate);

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
    bool setVoice(int index) override;
    bool setAudioOutputFile(const QString& path, int formatType) override;
    bool setAudioOutputSpeakers() override;
    void discardAudioOutputFile() override;

    /// True when the audio goes to a sound server.
    bool hasSoundServer() const;

    struct State;

private:
    explicit EspeakVoice(Trace& trace);
    std::unique_ptr<State> m_state;
};

} // namespace sayo
