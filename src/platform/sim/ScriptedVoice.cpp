/*
 * Simulates a text-to-speech voice on the program's clock. speak() splits text into word units and
 * queues them as a numbered stream, and one timer advances one unit every msPerWord milliseconds,
 * posting StartStream, Sentence, Word and EndStream through Clock::post. A synchronous speak
 * instead sleeps the clock through each remaining word. Pause, resume and purge work on the same
 * queue and keep the time already spent in the current word, so a resume finishes only the
 * remainder. While an output file is set, WavWriter appends a tone for each word's time, and event
 * stream positions count bytes of that file's format.
 */
#include "ScriptedVoice.h"

#include "platform/Guard.h"

#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <deque>
#include <optional>
#include <vector>

namespace sayo::scripted {

namespace {

// ---------------------------------------------------------------------------
// WAV output

struct AudioFormat {
    int rate = 22050;
    int bits = 16;
    int channels = 1;
    int blockAlign() const { return bits / 8 * channels; }
    // Frames come from milliseconds by truncation: at 22050 Hz, 250 ms gives 5512 frames (5512.5
    // truncated).
    qint64 framesFor(qint64 ms) const { return ms * rate / 1000; }
};

// The stream format types: from 4 (8 kHz, 8-bit, mono) up to 39 (48 kHz,
// 16-bit, stereo), four per sample rate.
std::optional<AudioFormat> formatOfType(int type)
{
    static const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (type < 4 || type > 39)
        return std::nullopt;
    // Each rate has four types: the first two are 8-bit and the last two 16-bit, alternating mono
    // and stereo. For example, type 22 gives i = 18, rates[4] = 22050, 18 % 4 = 2 so 16-bit, and
    // 18 % 2 = 0 so mono.
    const int i = type - 4;
    return AudioFormat{rates[i / 4], (i % 4) >= 2 ? 16 : 8, (i % 2) ? 2 : 1};
}

/// A PCM WAV file that receives a quiet tone as speech time passes. It is written
/// under a temporary name and appears at its path only when completed.
class WavWriter {
public:
    ~WavWriter() { close(); }

    bool isOpen() const { return m_file.isOpen(); }
    const AudioFormat& format() const { return m_format; }

    bool open(const QString& path, const AudioFormat& format)
    {
        // Any previous file is completed and committed first, and its result is not reported here.
        close();
        m_file.setFileName(path);
        m_format = format;
        m_totalMs = 0;
        m_frames = 0;
        m_failed = false;
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        // The header is written now with a zero data size and rewritten with the real sizes by
        // close(). If even this first write fails, cancelling and committing removes the temporary
        // file, so nothing appears at path.
        if (!writeHeader()) {
            m_file.cancelWriting();
            m_file.commit();
            return false;
        }
        return true;
    }

    void addSpeech(qint64 ms)
    {
        if (!isOpen() || ms <= 0)
            return;
        // Frames are derived from the running total rather than from ms alone, so truncation does
        // not drift: at 22050 Hz, two 250 ms words write 5512 frames and then 11025 - 5512 = 5513.
        // The tone is written in chunks of 16384 frames, each continuing the wave from frame
        // m_frames + done.
        m_totalMs += ms;
        const qint64 frames = m_format.framesFor(m_totalMs) - m_frames;
        constexpr qint64 ChunkFrames = 16 * 1024;
        for (qint64 done = 0; done < frames; done += ChunkFrames) {
            const QByteArray chunk = tone(m_frames + done, std::min(ChunkFrames, frames - done));
            if (m_file.write(chunk) != chunk.size()) {
                discard(); // a full disk ends the recording, not the program
                // After discard() the file is no longer open, so later calls write nothing, and
                // m_failed makes the next close() report false once.
                m_failed = true;
                return;
            }
        }
        m_frames += frames;
    }

    /// Completes the file and puts it in place; false when it could not be written in full.
    bool close()
    {
        // With no open file, the result reports a write failure left by addSpeech. The flag is
        // cleared, so a second close() returns true.
        if (!isOpen()) {
            const bool ok = !m_failed;
            m_failed = false;
            return ok;
        }
        // The header is rewritten in place with the final data size. If seeking or writing fails,
        // the file is cancelled, commit() returns false and nothing is put at the path.
        const bool header = m_file.seek(0) && writeHeader();
        if (!header)
            m_file.cancelWriting();
        return m_file.commit() && header;
    }

    void discard()
    {
        if (!isOpen())
            return;
        m_file.cancelWriting();
        m_file.commit(); // removes the temporary file
    }

private:
    // A quiet square wave (a period of 48 frames), so a written file holds sound as a voice's would.
    QByteArray tone(qint64 firstFrame, qint64 count) const
    {
        QByteArray out;
        out.reserve(static_cast<qsizetype>(count * m_format.blockAlign()));
        for (qint64 i = 0; i < count; ++i) {
            // The level flips every 24 frames counted from the file's first frame, so the period
            // stays 48 across chunk boundaries. 8-bit PCM samples are unsigned, so the two levels
            // sit either side of the midpoint; 16-bit samples are signed, swing ±1000 around zero
            // and are stored little-endian as WAV requires.
            const bool high = ((firstFrame + i) / 24) % 2 != 0;
            for (int c = 0; c < m_format.channels; ++c) {
                if (m_format.bits == 8) {
                    out.append(char(high ? 0x90 : 0x70));
                } else {
                    char b[2];
                    qToLittleEndian<qint16>(high ? 1000 : -1000, b);
                    out.append(b, 2);
                }
            }
        }
        return out;
    }

    bool writeHeader()
    {
        // This is a 44-byte PCM header, and the RIFF size counts everything after its own 8 bytes:
        // 36 header bytes plus the data. Sizes come from m_frames, so they are zero at open() and
        // cover every written frame at close().
        const quint32 data = static_cast<quint32>(m_frames * m_format.blockAlign());
        QByteArray h;
        auto u32 = [&](quint32 v) {
            char b[4];
            qToLittleEndian(v, b);
            h.append(b, 4);
        };
        auto u16 = [&](quint16 v) {
            char b[2];
            qToLittleEndian(v, b);
            h.append(b, 2);
        };
        h.append("RIFF");
        u32(36 + data);
        h.append("WAVEfmt ");
        u32(16);
        u16(1); // PCM
        u16(static_cast<quint16>(m_format.channels));
        u32(static_cast<quint32>(m_format.rate));
        u32(static_cast<quint32>(m_format.rate * m_format.blockAlign()));
        u16(static_cast<quint16>(m_format.blockAlign()));
        u16(static_cast<quint16>(m_format.bits));
        h.append("data");
        u32(data);
        return m_file.write(h) == h.size();
    }

    QSaveFile m_file;
    bool m_failed = false;
    AudioFormat m_format;
    qint64 m_totalMs = 0;
    qint64 m_frames = 0;
};

// ---------------------------------------------------------------------------
// The voice

struct Token {
    // pos and len are UTF-16 offsets into the spoken text, and sentence marks the first unit of a
    // sentence.
    int pos = 0;
    int len = 0;
    bool sentence = false;
};

// number is the value speak() returned for this text.
struct Stream {
    int number = 0;
    std::vector<Token> tokens;
};

bool isSentenceEnd(char32_t c)
{
    return c == U'.' || c == U'!' || c == U'?';
}

// "don't", "3.5", "1,000": the mark at i continues the word around it.
bool joinsWord(const QString& text, int i, bool inWord)
{
    // Requiring inWord means a word precedes the mark, so i >= 1 and text[i - 1] exists. A mark at
    // the very end never joins.
    if (!inWord || i + 1 >= text.size())
        return false;
    const QChar c = text[i];
    const QChar next = text[i + 1];
    // A straight or typographic apostrophe joins when a letter, a digit or a high surrogate
    // follows it.
    if (c == u'\'' || c == QChar(0x2019))
        return next.isLetterOrNumber() || next.isHighSurrogate();
    return (c == u'.' || c == u',') && text[i - 1].isDigit() && next.isDigit();
}

/// Splits text into the units the voice speaks, in UTF-16 positions. Words
/// are runs of anything but blanks and punctuation (an apostrophe inside a
/// word and a decimal point or comma inside a number stay part of it); with
/// speakPunctuation every punctuation mark is a unit too. A unit starts a
/// sentence when it is the first one or follows ". ", "! " or "? ". Markup
/// is skipped when the text is taken as XML.
std::vector<Token> tokenize(const QString& text, bool speakPunctuation, bool xml)
{
    std::vector<Token> out;
    // For example, "Hi. Don't stop!" without punctuation yields Hi (0, 2, sentence), Don't (4, 5,
    // sentence) and stop (10, 4). The final '!' sets sentencePending, but no unit follows it.
    bool sentencePending = true;
    int wordStart = -1;
    const int n = static_cast<int>(text.size());
    auto push = [&](int pos, int len) {
        out.push_back({pos, len, sentencePending});
        sentencePending = false;
    };
    auto flushWord = [&](int end) {
        if (wordStart >= 0)
            push(wordStart, end - wordStart);
        wordStart = -1;
    };
    auto codePointAt = [&](int i, int& width) -> char32_t {
        width = 1;
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
            width = 2;
            return QChar::surrogateToUcs4(text[i], text[i + 1]);
        }
        return text[i].unicode();
    };
    int i = 0;
    while (i < n) {
        // A tag ends the current word and is skipped up to its '>'. An unclosed '<' hides the rest
        // of the text, and tags leave sentencePending as it was.
        if (xml && text[i] == u'<') {
            flushWord(i);
            const int close = static_cast<int>(text.indexOf(u'>', i));
            i = close < 0 ? n : close + 1;
            continue;
        }
        int w = 1;
        // Characters are classified by code point, so a surrogate pair is tested and stepped over
        // as one character of width 2.
        const char32_t c = codePointAt(i, w);
        if (QChar::isSpace(c)) {
            flushWord(i);
        } else if (QChar::isPunct(c)) {
            if (!joinsWord(text, i, wordStart >= 0)) {
                flushWord(i);
                if (speakPunctuation)
                    push(i, w);
                // A mark ends a sentence only when a blank or the end follows it, so "a.b" does
                // not start a sentence at b.
                if (isSentenceEnd(c) && (i + w >= n || text[i + w].isSpace()))
                    sentencePending = true;
            }
        } else if (wordStart < 0) {
            wordStart = i;
        }
        i += w;
    }
    flushWord(n);
    return out;
}

// One stream speaks at a time, from the front of m_queue, and the timer calls tokenDone() when the
// current word's time is up.
class ScriptedVoice final : public Voice {
public:
    ScriptedVoice(Clock& clock, Trace& trace, int msPerWord, std::function<void(const QString&)> record)
        : m_clock(clock)
        , m_trace(trace)
        , m_msPerWord(msPerWord)
        , m_record(std::move(record))
        , m_events(std::make_shared<VoiceEvents>())
    {
        m_timer = m_clock.createTimer(m_msPerWord, [this] { tokenDone(); });
    }

    // The timer goes first because its callback calls into this object, and members such as m_wav
    // and m_queue are destroyed before it in reverse declaration order.
    ~ScriptedVoice() override { m_timer.reset(); }

    void setEvents(VoiceEvents events) override
    {
        record(QStringLiteral("setEvents"));
        *m_events = std::move(events);
    }

    int speak(const QString& text, int flags) override
    {
        record(QStringLiteral("speak %1 %2").arg(flags).arg(Trace::quote(text)));
        m_trace(QStringLiteral("speak %1 %2").arg(flags).arg(Trace::quote(text)));
        if (flags & speakflags::PurgeBeforeSpeak) {
            purge();
            // Only a synchronous purge without text is a bare stop; "" with flags 3 is a stream of its own.
            if (text.isEmpty() && !(flags & speakflags::Async))
                return 0;
        }
        // Without the plain-text flag, text that opens with a tag is markup.
        const bool xml = !(flags & speakflags::IsNotXml) && text.trimmed().startsWith(u'<');
        // Stream numbers start at 1 and rise with each speak that is not a bare stop.
        const int number = m_nextStream++;
        m_queue.push_back({number, tokenize(text, flags & speakflags::SpeakPunctuation, xml)});
        // An asynchronous stream waits in the queue while the voice is paused or another stream is
        // speaking; startNextStream() ignores the call then.
        if (flags & speakflags::Async) {
            if (!m_paused)
                startNextStream();
        } else {
            speakToEnd();
        }
        return number;
    }

    void pause() override
    {
        record(QStringLiteral("pause"));
        m_trace(QStringLiteral("voice pause"));
        if (m_paused)
            return;
        // Only a word in progress has time to keep. At 250 ms per word, pausing 100 ms into a word
        // stores 100, and resume() then arms the timer for the remaining 150.
        if (m_started && m_token >= 0) {
            m_spent = spentInToken(now());
            m_timer->setEnabled(false);
        }
        m_paused = true;
    }

    void resume() override
    {
        record(QStringLiteral("resume"));
        m_trace(QStringLiteral("voice resume"));
        if (!m_paused)
            return;
        m_paused = false;
        if (m_started && m_token >= 0) {
            m_segmentStart = now();
            armTimer(msPerWord() - m_spent);
        } else {
            // When paused between streams, resuming starts the next queued stream, if there is
            // one.
            startNextStream();
        }
    }

    // A paused voice with a queued stream still reports Speaking.
    int runningState() override { return m_queue.empty() ? runningstate::Done : runningstate::Speaking; }

    void setAlertBoundary(int boundary) override
    {
        record(QStringLiteral("setAlertBoundary %1").arg(boundary));
        m_alertBoundary = boundary;
    }

    int rate() override { return m_rate; }
    void setRate(int rate) override
    {
        record(QStringLiteral("setRate %1").arg(rate));
        // The clamped rate is stored and traced, but the speaking pace stays msPerWord.
        m_rate = std::clamp(rate, -10, 10);
        m_trace(QStringLiteral("voice rate %1").arg(m_rate));
    }
    int volume() override { return m_volume; }
    void setVolume(int volume) override
    {
        record(QStringLiteral("setVolume %1").arg(volume));
        m_volume = std::clamp(volume, 0, 100);
        m_trace(QStringLiteral("voice volume %1").arg(m_volume));
    }

    std::vector<VoiceToken> voices() override
    {
        return {{QStringLiteral("scripted-1"), QStringLiteral("Sayo Scripted Voice 1 (en-US)")},
            {QStringLiteral("scripted-2"), QStringLiteral("Sayo Scripted Voice 2 (en-GB)")},
            {QStringLiteral("scripted-3"), QStringLiteral("Sayo Scripted Voice 3 (en-US)")}};
    }
    int currentVoice() override { return m_voice; }
    bool setVoice(int index) override
    {
        record(QStringLiteral("setVoice %1").arg(index));
        // An out-of-range index is still recorded but changes nothing.
        if (index < 0 || index >= static_cast<int>(voices().size()))
            return false;
        m_voice = index;
        m_trace(QStringLiteral("voice select %1").arg(Trace::quote(voices()[static_cast<size_t>(index)].description)));
        return true;
    }

    bool setAudioOutputFile(const QString& path, int formatType) override
    {
        record(QStringLiteral("setAudioOutputFile %1 %2").arg(Trace::quote(path)).arg(formatType));
        m_trace(QStringLiteral("voice output %1").arg(Trace::quote(path)));
        const auto format = formatOfType(formatType);
        // The previous file is completed first. An unknown format type then leaves output on the
        // speakers and returns false.
        m_wav.close();
        return format && m_wav.open(path, *format);
    }

    bool setAudioOutputSpeakers() override
    {
        record(QStringLiteral("setAudioOutputSpeakers"));
        m_trace(QStringLiteral("voice output default"));
        // Returns false when the file could not be written in full, including a write that failed
        // during speech. Returns true when no file was open and nothing had failed.
        return m_wav.close();
    }

    void discardAudioOutputFile() override
    {
        record(QStringLiteral("discardAudioOutputFile"));
        m_trace(QStringLiteral("voice output default"));
        // The temporary file is removed, so nothing appears at the path.
        m_wav.discard();
    }

private:
    int msPerWord() const { return m_msPerWord; }
    std::int64_t now() const { return m_clock.tickCount(); }
    void record(const QString& what)
    {
        if (m_record)
            m_record(what);
    }

    // Stream positions count bytes of the current output format, as a file
    // stream would hold them.
    qint64 streamPos(qint64 ms) const
    {
        // Without a file the default format is used (22050 Hz, 16-bit, mono). At 250 ms per word,
        // word index 2 starts at 500 ms, which is 11025 frames, or byte 22050.
        const AudioFormat f = m_wav.isOpen() ? m_wav.format() : AudioFormat{};
        return f.framesFor(ms) * f.blockAlign();
    }

    int spentInToken(std::int64_t at) const
    {
        // The time spent is m_spent plus, unless paused, the time since m_segmentStart, clamped to
        // one word.
        const std::int64_t running = m_paused ? 0 : at - m_segmentStart;
        return static_cast<int>(std::clamp<std::int64_t>(m_spent + running, 0, msPerWord()));
    }

    void armTimer(int ms)
    {
        // The interval is at least 1 ms, so a resume with no time left still fires rather than
        // arming a zero or negative interval.
        m_timer->setInterval(std::max(ms, 1));
        m_timer->setEnabled(true);
    }

    template <typename Call> void post(Call call)
    {
        // Through the weak pointer, an event posted before the voice is destroyed does nothing if
        // it runs afterwards.
        m_clock.post([events = std::weak_ptr<VoiceEvents>(m_events), call = std::move(call)] {
            if (auto e = events.lock())
                call(*e);
        });
    }

    void startNextStream()
    {
        if (m_started || m_queue.empty())
            return;
        m_started = true;
        const int number = m_queue.front().number;
        post([number](const VoiceEvents& e) { callHandler(e.startStream, number, qint64(0)); });
        // Text with no units still gets a StartStream and an EndStream at position 0.
        // finishStream() then moves on, so several empty streams can finish in one call.
        if (m_queue.front().tokens.empty())
            finishStream(0);
        else
            startToken(0);
    }

    void startToken(int index)
    {
        m_token = index;
        m_spent = 0;
        m_segmentStart = now();
        const Token t = m_queue.front().tokens[index];
        const int number = m_queue.front().number;
        // Both events carry the byte position where the word starts (index × msPerWord) and the
        // unit's UTF-16 offset. Sentence is posted before Word for the same point.
        const qint64 pos = streamPos(qint64(index) * msPerWord());
        if (t.sentence)
            post([=](const VoiceEvents& e) { callHandler(e.sentence, number, pos, t.pos); });
        post([=](const VoiceEvents& e) { callHandler(e.word, number, pos, t.pos, t.len); });
        // speakToEnd() advances words itself by sleeping, and a paused voice keeps the timer off
        // until resume().
        if (!m_speakingToEnd && !m_paused)
            armTimer(msPerWord());
    }

    // The current word's time is over.
    void tokenDone()
    {
        // A timer firing with no word in progress is ignored.
        if (!m_started || m_token < 0)
            return;
        // Each completed word adds one word's time of tone to the open file.
        m_wav.addSpeech(msPerWord());
        const auto count = static_cast<int>(m_queue.front().tokens.size());
        if (m_token + 1 < count)
            startToken(m_token + 1);
        else
            finishStream(qint64(count) * msPerWord());
    }

    void finishStream(qint64 endMs)
    {
        const int number = m_queue.front().number;
        const qint64 pos = streamPos(endMs);
        post([=](const VoiceEvents& e) { callHandler(e.endStream, number, pos); });
        // The next stream starts here only when the voice is neither paused nor inside
        // speakToEnd(), whose own loop starts it.
        m_queue.pop_front();
        m_started = false;
        m_token = -1;
        m_timer->setEnabled(false);
        if (!m_paused && !m_speakingToEnd)
            startNextStream();
    }

    // Stops what is speaking (it still gets its EndStream) and drops the queue.
    void purge()
    {
        m_timer->setEnabled(false);
        if (m_started) {
            // The part of the current word already spoken goes into the file and into the
            // EndStream position; 120 ms into word index 3 at 250 ms per word ends at 870 ms.
            // m_paused is left as it is, so an asynchronous speak after a purge while paused still
            // waits for resume().
            const int spent = m_token >= 0 ? spentInToken(now()) : 0;
            m_wav.addSpeech(spent);
            const int number = m_queue.front().number;
            const qint64 pos = streamPos(qint64(std::max(m_token, 0)) * msPerWord() + spent);
            post([=](const VoiceEvents& e) { callHandler(e.endStream, number, pos); });
        }
        m_queue.clear();
        m_started = false;
        m_token = -1;
    }

    // A synchronous speak: what is queued and the new text are spoken to
    // the end, the clock sleeping through each word. A pause does not hold
    // it up, as waiting for a resume nobody can give would hang the program.
    void speakToEnd()
    {
        m_speakingToEnd = true;
        // The timer stays off during the loop, so only the sleeps advance words.
        m_timer->setEnabled(false);
        while (!m_queue.empty()) {
            if (!m_started) {
                startNextStream();
                continue;
            }
            // The current word sleeps only its remainder, so an asynchronous stream caught
            // mid-word continues where it was. At 250 ms per word, three words spoken from idle
            // sleep 250 ms each.
            const int left = msPerWord() - spentInToken(now());
            m_clock.sleep(left);
            m_spent = msPerWord();
            m_segmentStart = now();
            tokenDone();
        }
        m_speakingToEnd = false;
    }

    Clock& m_clock;
    Trace& m_trace;
    int m_msPerWord;
    std::function<void(const QString&)> m_record;
    std::shared_ptr<VoiceEvents> m_events;
    std::unique_ptr<Timer> m_timer;
    std::deque<Stream> m_queue; // front() is speaking once m_started
    bool m_started = false;
    int m_token = -1; // index of the word being spoken
    int m_spent = 0;  // ms of that word spoken before m_segmentStart
    std::int64_t m_segmentStart = 0;
    bool m_paused = false;
    // True while speakToEnd() runs; startToken() and finishStream() then leave the timing to its
    // loop.
    bool m_speakingToEnd = false;
    int m_nextStream = 1;
    int m_alertBoundary = 0;
    int m_rate = 0;
    int m_volume = 100;
    int m_voice = 0;
    WavWriter m_wav;
};

} // namespace

std::unique_ptr<Voice> makeScriptedVoice(
    Clock& clock, Trace& trace, int msPerWord, std::function<void(const QString&)> record)
{
    // A pace below 1 ms is raised to 1, so every word takes clock time and the timer interval is
    // positive.
    return std::make_unique<ScriptedVoice>(clock, trace, std::max(msPerWord, 1), std::move(record));
}

} // namespace sayo::scripted
