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
    int ticket = 0; // of the request it comes from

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
    /// Where synthesis begins, in UTF-16 units of text (the start of a word); event positions stay offsets
    /// into the whole text and sample offsets count from this start.
    int startAt = 0;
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
/// process (espeak-ng is not thread-safe). Requests are synthesised in order
/// and handed out in chunks as they are produced. With setMaxAhead() the
/// worker stays at most that many samples ahead of its client: it waits while
/// the chunks handed out and not yet taken (chunkTaken()) plus the client's own
/// backlog (setBacklog()) reach the limit, so a long text never piles up.
/// The worker waits inside that request: requests of other clients wait
/// behind it (Sayo has one voice; a second client must not need to speak
/// while the first is held, paused say).
/// Every method may be called from any thread; the sink is called on the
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
    /// Queues a request and returns its ticket (1, 2, ... for this client), which its chunks carry.
    int submit(SynthRequest request);
    /// Drops queued requests and stops the one in hand when their ticket is at
    /// most ticket; a stopped request sends no further chunks.
    void cancelUpTo(int ticket);
    /// The most samples the worker may be ahead of the client; unlimited until set.
    void setMaxAhead(std::int64_t samples);
    /// The client has taken a chunk of samples off the hand-over (call once per chunk received).
    void chunkTaken(std::int64_t samples);
    /// Samples the client holds that are not yet played or written.
    void setBacklog(std::int64_t samples);

    struct Worker;

private:
    explicit EspeakSynth(std::unique_ptr<Worker> worker);
    std::unique_ptr<Worker> m_worker;
};

/// Index of every code point of text in its UTF-16 units, plus the length at
/// the end: table[i] is where code point i starts.
std::vector<int> codePointOffsets(const QString& text);

} // namespace sayo
