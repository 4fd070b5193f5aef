#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sayo {

/// A word or sentence start found while synthesising, in the UTF-16 units of
/// the request's text (0-based), at a sample offset from the start of its stream.
struct SynthEvent {
    enum class Kind { Word, Sentence };
    Kind kind = Kind::Word;
    std::int64_t sample = 0;
    int pos = 0;
    int length = 0;
};

/// A piece of a stream's audio with the events that fall in it; the last
/// piece of a stream has last set (and may be empty).
struct SynthChunk {
    int stream = 0;
    std::vector<std::int16_t> samples;
    std::vector<SynthEvent> events;
    bool last = false;
    /// On the last chunk of a request whose synthesis failed: one line `error speech synthesis: WHAT`. The
    /// stream still ends, so nothing waits on it for ever.
    QString failure;
};

struct SynthRequest {
    int stream = 0;
    QString text;
    bool ssml = false;
    bool punctuation = false;
    int wordsPerMinute = 175;
    int volume = 100;
    QByteArray voice;
};

struct EspeakVoiceInfo {
    QString name;     // "English (America)"
    QString language; // "en-us"
    QByteArray identifier;
};

/// A client of espeak-ng, which runs on one worker thread for the whole
/// process (espeak-ng is not thread-safe). Requests are synthesised in order,
/// each in full, and handed out in chunks as they are produced. submit() and
/// cancelUpTo() may be called from any thread; the sink is called on the
/// worker thread. A failure on the worker (the sink throwing, say) ends only
/// the request in hand, which gets its last chunk with the failure.
class EspeakSynth {
public:
    static constexpr int SampleRate = 22050;
    using ChunkSink = std::function<void(SynthChunk)>;

    /// Null with a one-line reason when espeak-ng cannot start.
    static std::unique_ptr<EspeakSynth> start(ChunkSink sink, QString* error);
    /// Drops this client's requests and waits while the worker is busy with one.
    ~EspeakSynth();
    EspeakSynth(const EspeakSynth&) = delete;
    EspeakSynth& operator=(const EspeakSynth&) = delete;

    /// The installed voices, read once at start-up.
    const std::vector<EspeakVoiceInfo>& voices() const;
    void submit(SynthRequest request);
    /// Drops queued requests and stops the one in hand when their stream
    /// number is at most stream; a stopped request sends no further chunks.
    void cancelUpTo(int stream);

    struct Worker;

private:
    explicit EspeakSynth(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> m_worker;
};

/// Index of every code point of text in its UTF-16 units, plus the length at
/// the end: table[i] is where code point i starts.
std::vector<int> codePointOffsets(const QString& text);

} // namespace sayo
