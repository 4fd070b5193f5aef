#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace sayo {

/// Plays one stream of 16-bit mono PCM at a time through the desktop's sound
/// server (PulseAudio API) and tells how much of it has been heard. Without a
/// sound server it plays nothing but keeps the same clock in real time, so
/// whatever follows the audio keeps its pace.
///
/// Call order: start(), append() any number of times, finish(); stop() at any
/// time drops what is not yet heard; truncate() takes back what is not yet
/// handed to the server, and appending may go on after it (even after finish()).
/// Samples already heard are not kept, so a long stream costs only what is
/// ahead of playback. When the server goes away (or stops answering) in the
/// middle of a stream, the stream goes on paced in real time without sound
/// and is heard again from its current place once the server is back.
/// GUI thread only (the sound server is serviced on its own thread internally).
class AudioOutput {
public:
    /// Never null. When no sound server answers within about two seconds,
    /// noServerReason receives one line saying why and the output is paced.
    static std::unique_ptr<AudioOutput> create(int sampleRate, QString* noServerReason = nullptr);
    virtual ~AudioOutput() = default;

    /// True when the audio goes to a sound server.
    virtual bool hasSoundServer() const = 0;
    /// Begins a new stream; the played position starts at 0. Ends any stream before.
    virtual void start() = 0;
    virtual void append(const std::int16_t* samples, std::int64_t count) = 0;
    /// No more samples will follow for this stream.
    virtual void finish() = 0;
    /// Drops the stream at once.
    virtual void stop() = 0;
    /// Holds (corks) and releases playback; applies to later streams too.
    virtual void setPaused(bool paused) = 0;
    /// 0..1, applied to the samples not yet handed to the server (at once, for this stream and later ones).
    virtual void setGain(double gain) = 0;
    /// Drops the samples after keep that are not yet handed to the server and reopens a finished stream for
    /// more. Returns where appended samples now go (at least keep; more when the server holds them already),
    /// or -1 when the stream is draining and cannot take more.
    virtual std::int64_t truncate(std::int64_t keep) = 0;
    /// Samples of the current stream heard so far (never more than appended).
    virtual std::int64_t playedSamples() = 0;
    /// True once a finished stream has been heard to its end.
    virtual bool drained() = 0;
};

} // namespace sayo
