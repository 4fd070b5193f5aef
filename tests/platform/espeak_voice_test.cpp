/*
 * Tests the espeak voice running with no sound server, and its synthesis thread on its own. Each
 * test gets a fresh voice; the fixture keeps the voice's report lines and every event it raises,
 * in order. Its helpers pick events out by kind letter and stream, turn word events back into
 * text, and run the Qt event loop until a condition holds. The last test drives EspeakSynth
 * directly, with a client callback that throws, to show that a failure ends only the request being
 * synthesised.
 */
#include "platform/espeak/EspeakSynth.h"
#include "platform/espeak/EspeakVoice.h"
#include "support/QtTestApp.h"
#include "support/RecordedVoice.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <condition_variable>
#include <mutex>
#include <new>

using namespace sayo;

namespace {

using Event = testsupport::VoiceEvent;

/// A voice without a sound server, recording every event it raises.
class EspeakVoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Qt application has to exist before the voice is created, and events only reach
        // m_events while the loop runs inside waitFor.
        testsupport::qtTestApp();
        QString error;
        // Each line the voice reports lands in m_reports; RaisesStreamSentenceAndWordEventsInOrder
        // expects exactly one, because no sound server is reachable.
        m_voice = EspeakVoice::create(
            m_trace, [this](const QString& line) { m_reports << line; }, &error);
        ASSERT_TRUE(m_voice) << error.toStdString();
        m_voice->setEvents(testsupport::recordInto(m_events));
    }

    // m_voice is reset here, while m_events and m_reports, which its callbacks write into, still
    // exist.
    void TearDown() override { m_voice.reset(); }

    // Returns false on timeout. Several tests pass a predicate that is never true, just to run the
    // loop for a fixed time and catch stray events.
    template <typename Pred> bool waitFor(Pred pred, int ms = 30000) { return testsupport::runEventsUntil(pred, ms); }

    bool ended(int stream)
    {
        // A stream counts as ended once its 'E' event has been recorded.
        return waitFor([&] { return find('E', stream) >= 0; });
    }

    // Returns the index in m_events of the first event of that kind and stream, or -1. Comparing
    // two indexes shows which event came first, even across streams.
    int find(char kind, int stream) const
    {
        for (size_t i = 0; i < m_events.size(); ++i)
            if (m_events[i].kind == kind && m_events[i].stream == stream)
                return static_cast<int>(i);
        return -1;
    }

    // Each 'w' event's pos and length are taken as UTF-16 offsets into text, so the caller must
    // pass the text that was spoken.
    QStringList spokenWords(const QString& text, int stream) const
    {
        QStringList out;
        for (const Event& e : m_events)
            if (e.kind == 'w' && e.stream == stream)
                out << text.mid(e.pos, e.length);
        return out;
    }

    int count(char kind, int stream) const
    {
        return static_cast<int>(std::count_if(
            m_events.begin(), m_events.end(), [&](const Event& e) { return e.kind == kind && e.stream == stream; }));
    }

    // Declared first, so the environment override is in place before SetUp creates the voice and
    // is undone only after every other member is gone.
    testsupport::EnvOverride m_noServer{"PULSE_SERVER", testsupport::NoSoundServer};
    Trace m_trace;
    QStringList m_reports;
    std::vector<Event> m_events;
    std::unique_ptr<EspeakVoice> m_voice;
};

TEST_F(EspeakVoiceTest, RaisesStreamSentenceAndWordEventsInOrder)
{
    const QString text = "Hello there. How are you?";
    const int stream = m_voice->speak(text, speakflags::Async);
    // A fresh voice numbers its first stream 1.
    EXPECT_EQ(stream, 1);
    EXPECT_EQ(m_voice->runningState(), runningstate::Speaking);
    // The speak call queues its events for the event loop and does not raise them directly.
    EXPECT_TRUE(m_events.empty()) << "an asynchronous speak raises nothing before the loop runs";
    ASSERT_TRUE(ended(stream));

    ASSERT_GE(m_events.size(), 2u);
    EXPECT_EQ(m_events.front().kind, 'S');
    EXPECT_EQ(m_events.back().kind, 'E');
    EXPECT_EQ(spokenWords(text, stream), (QStringList{"Hello", "there", "How", "are", "you"}));
    // One 's' event per sentence. The first comes right after the stream start and sits at text
    // position 0.
    EXPECT_EQ(count('s', stream), 2);
    EXPECT_EQ(m_events[1].kind, 's');
    EXPECT_EQ(m_events[1].pos, 0);
    qint64 last = 0;
    for (const Event& e : m_events) {
        EXPECT_GE(e.streamPos, last) << "stream positions only grow";
        last = e.streamPos;
    }
    // Positions here count 22050 Hz 16-bit mono bytes, so 22050 bytes is half a second.
    EXPECT_GT(m_events.back().streamPos, 22050) << "two sentences last more than half a second";
    EXPECT_EQ(m_voice->runningState(), runningstate::Done);
    EXPECT_FALSE(m_voice->hasSoundServer());
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_TRUE(m_reports[0].startsWith("no audio output: ")) << m_reports[0].toStdString();
}

TEST_F(EspeakVoiceTest, WordPositionsSelectTheWordsAroundEmojiAndAccents)
{
    // The emoji is two UTF-16 units but one code point to espeak-ng.
    const QString text = QString::fromUtf8("Un caf\u00e9 \U0001F600 pour mon ami, merci.");
    const int stream = m_voice->speak(text, speakflags::Async);
    ASSERT_TRUE(ended(stream));
    const QStringList words = spokenWords(text, stream);
    EXPECT_TRUE(words.contains(QString::fromUtf8("caf\u00e9"))) << words.join('|').toStdString();
    EXPECT_TRUE(words.contains("merci")) << words.join('|').toStdString();
    EXPECT_TRUE(words.contains("ami")) << words.join('|').toStdString();
}

TEST_F(EspeakVoiceTest, PurgeEndsTheCurrentStreamAndTheNextOnePlays)
{
    const QString longText = "This is a rather long text that keeps the voice busy for quite a few seconds, "
                             "so that it can be stopped in the middle of its words.";
    const int first = m_voice->speak(longText, speakflags::Async);
    const int queued = m_voice->speak("Never heard.", speakflags::Async);
    ASSERT_TRUE(waitFor([&] { return count('w', first) >= 2; }));

    // Stopping with "" and flags 3 is a stream of its own: it starts and ends after the one it cut off.
    const int silence = m_voice->speak("", speakflags::Async | speakflags::PurgeBeforeSpeak);
    // The stop gets a stream id after the queued stream, even though the queued one is never
    // started.
    EXPECT_GT(silence, queued);
    ASSERT_TRUE(ended(silence));
    EXPECT_LT(count('w', first), 15) << "the purged stream stopped early";
    EXPECT_EQ(count('E', first), 1);
    EXPECT_EQ(find('S', queued), -1) << "a purged queue is never spoken";
    // The cut-off stream has ended before the stop's own stream starts.
    EXPECT_LT(find('E', first), find('S', silence));
    EXPECT_LT(find('S', silence), find('E', silence));
    EXPECT_EQ(count('w', silence), 0);

    // The same while nothing plays; only a synchronous stop of nothing raises nothing.
    const int again = m_voice->speak("", speakflags::Async | speakflags::PurgeBeforeSpeak);
    ASSERT_TRUE(ended(again));
    // With nothing playing, the stop's start and end are the last two events recorded.
    EXPECT_EQ(find('S', again), static_cast<int>(m_events.size()) - 2);
    const size_t before = m_events.size();
    EXPECT_EQ(m_voice->speak("", speakflags::PurgeBeforeSpeak), 0);
    // Runs the loop for 200 ms so that any late event would still show up before the count is
    // checked.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(m_events.size(), before);
    EXPECT_EQ(m_voice->runningState(), runningstate::Done);

    const int next = m_voice->speak("Next one.", speakflags::Async | speakflags::PurgeBeforeSpeak);
    ASSERT_TRUE(ended(next));
    EXPECT_EQ(spokenWords("Next one.", next), (QStringList{"Next", "one"}));
}

TEST_F(EspeakVoiceTest, PauseHoldsEventsAndResumeContinues)
{
    const int stream = m_voice->speak("One two three four five six seven eight nine ten.", speakflags::Async);
    ASSERT_TRUE(waitFor([&] { return count('w', stream) >= 2; }));
    m_voice->pause();
    // m_events.size() is taken right after pause(). The check below then shows that nothing
    // further arrives in 400 ms, while the voice still reports Speaking.
    const size_t held = m_events.size();
    waitFor([] { return false; }, 400);
    EXPECT_EQ(m_events.size(), held) << "no event while paused";
    EXPECT_EQ(m_voice->runningState(), runningstate::Speaking);

    m_voice->resume();
    ASSERT_TRUE(ended(stream));
    // Exactly ten word events for the ten words once resumed.
    EXPECT_EQ(count('w', stream), 10);
}

TEST_F(EspeakVoiceTest, SynchronousSpeakReturnsAfterItsEndStream)
{
    // Sync returns only after the stream's end event has been recorded, so no wait is needed.
    const int stream = m_voice->speak("Wait for me.", speakflags::Sync);
    EXPECT_GE(find('E', stream), 0);
    EXPECT_EQ(m_voice->runningState(), runningstate::Done);

    // Plain text with purge, synchronously, even when it looks like markup.
    const int plain = m_voice->speak("<b> bold", speakflags::IsNotXml | speakflags::PurgeBeforeSpeak);
    EXPECT_GE(find('E', plain), 0);
    EXPECT_TRUE(spokenWords("<b> bold", plain).contains("bold"));
}

TEST_F(EspeakVoiceTest, PunctuationFlagSpeaksTheMarks)
{
    // Written to a file, so the events come as fast as the audio is made. The marks are selected where they
    // stand, also far into a text (the voice reports them at a moved position).
    QTemporaryDir dir;
    ASSERT_TRUE(m_voice->setAudioOutputFile(dir.filePath("p.wav"), AudioFormat48kHz16BitStereo));
    // The 600 repeated words push the marks far into the text. The .mid(600) calls below rely on
    // each "word" giving one word event.
    const QString text = QString("word ").repeated(600) + "Yes, no; maybe: fine.";
    const int plain = m_voice->speak(text, speakflags::Async);
    const int marks = m_voice->speak(text, speakflags::Async | speakflags::SpeakPunctuation);
    ASSERT_TRUE(ended(marks));
    EXPECT_EQ(spokenWords(text, plain).mid(600), (QStringList{"Yes", "no", "maybe", "fine"}));
    // With SpeakPunctuation the comma, semicolon and colon each get a word event at their own
    // position; the final full stop does not.
    EXPECT_EQ(spokenWords(text, marks).mid(600), (QStringList{"Yes", ",", "no", ";", "maybe", ":", "fine"}));
}

TEST_F(EspeakVoiceTest, WritesFileStreamsAs48kHzStereoWav)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("speech.wav");
    // An unsupported format code and a missing directory are both refused.
    EXPECT_FALSE(m_voice->setAudioOutputFile(dir.filePath("other.wav"), 38));
    EXPECT_FALSE(m_voice->setAudioOutputFile(dir.filePath("missing/x.wav"), AudioFormat48kHz16BitStereo));
    ASSERT_TRUE(m_voice->setAudioOutputFile(path, AudioFormat48kHz16BitStereo));
    // Without Async the call returns after the stream has ended, so the end event can be checked
    // at once.
    const int stream = m_voice->speak("One two three four five six.", speakflags::IsNotXml);
    ASSERT_GE(find('E', stream), 0);
    EXPECT_EQ(count('w', stream), 6);
    // The file does not exist until setAudioOutputSpeakers closes the recording.
    EXPECT_FALSE(QFile::exists(path)) << "the file appears complete or not at all";
    m_voice->setAudioOutputSpeakers();

    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    const qint64 endBytes = m_events[static_cast<size_t>(find('E', stream))].streamPos;
    // 16-bit stereo is 4 bytes per frame, so the end position divided by 4 should match the file's
    // frame count within 64 frames.
    EXPECT_NEAR(double(info.frames), double(endBytes / 4), 64.0) << "the file holds the stream";
    EXPECT_GT(info.frames, 48000) << "six words take more than a second";
    // Six words should take between one and six seconds at 48000 frames a second.
    EXPECT_LT(info.frames, 6 * 48000);
    // Only the finished file is left in the directory, so no temporary file is.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"speech.wav"}) << "no temporary file left";

    // Back on the speakers, positions count 22050 Hz mono bytes again.
    const int after = m_voice->speak("Done.", speakflags::Sync);
    // 2 * 22050 * 2 bytes is two seconds of 22050 Hz 16-bit mono, which "Done." stays under.
    EXPECT_LT(m_events[static_cast<size_t>(find('E', after))].streamPos, 2 * 22050 * 2);
}

TEST_F(EspeakVoiceTest, ListsVoicesAndChecksTheIndex)
{
    const auto voices = m_voice->voices();
    ASSERT_FALSE(voices.empty());
    for (const VoiceToken& v : voices)
        EXPECT_FALSE(v.description.isEmpty()) << v.id.toStdString();
    const int current = m_voice->currentVoice();
    ASSERT_GE(current, 0);
    // A fresh voice starts on the en-us voice.
    EXPECT_EQ(voices[static_cast<size_t>(current)].id, "en-us");
    // Indexes below 0 or past the end are refused and leave the current voice as it was.
    EXPECT_FALSE(m_voice->setVoice(-1));
    EXPECT_FALSE(m_voice->setVoice(static_cast<int>(voices.size())));
    EXPECT_EQ(m_voice->currentVoice(), current);
    EXPECT_TRUE(m_voice->setVoice(0));
    EXPECT_EQ(m_voice->currentVoice(), 0);

    // Out-of-range settings are clamped: rate 25 reads back as 10, and volume -3 reads back as 0.
    m_voice->setRate(25);
    EXPECT_EQ(m_voice->rate(), 10);
    m_voice->setVolume(-3);
    EXPECT_EQ(m_voice->volume(), 0);
}

TEST(EspeakRate, MapsTheRateScaleToWordsPerMinute)
{
    // Rate 0 is 175 words per minute, -10 is 80 and 10 is 450. Rates beyond ±10 give the same
    // values as the ends.
    const std::pair<int, int> table[] = {{0, 175}, {-10, 80}, {10, 450}, {-20, 80}, {20, 450}};
    for (const auto& [rate, wpm] : table)
        EXPECT_EQ(EspeakVoice::wordsPerMinute(rate), wpm) << rate;
    // Each step from -10 to 10 is strictly faster than the one before.
    for (int r = -10; r < 10; ++r)
        EXPECT_LT(EspeakVoice::wordsPerMinute(r), EspeakVoice::wordsPerMinute(r + 1)) << r;
}

} // namespace

// A failure on the synthesis thread ends only the request in hand: it still gets its last chunk, saying why, and
// the next request is spoken.
TEST(EspeakSynthThread, AFailingRequestEndsWithItsFailureAndTheNextIsSpoken)
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<SynthChunk> lasts;
    // Only the first chunk that carries samples throws; every chunk after it is handled normally.
    bool failNext = true;
    QString error;
    // The callback runs on the synthesis thread, so lasts is guarded by lock and the test waits on
    // arrived.
    auto synth = EspeakSynth::start(
        [&](SynthChunk chunk) {
            std::lock_guard guard(lock);
            if (failNext && !chunk.samples.empty()) {
                failNext = false;
                throw std::bad_alloc();
            }
            // Only final chunks are kept, one per request, in the order they arrive.
            if (chunk.last) {
                lasts.push_back(std::move(chunk));
                arrived.notify_all();
            }
        },
        &error);
    ASSERT_TRUE(synth) << error.toStdString();
    SynthRequest first;
    first.stream = 1;
    first.text = QStringLiteral("A sentence long enough to come in several pieces.");
    synth->submit(first);
    SynthRequest second;
    second.stream = 2;
    second.text = QStringLiteral("Hello.");
    synth->submit(second);
    std::unique_lock guard(lock);
    // Waits up to 30 s for both requests' final chunks, even though the first request's callback
    // threw.
    ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(30), [&] { return lasts.size() == 2; }));
    EXPECT_EQ(lasts[0].stream, 1);
    // The failure text is the prefix "error speech synthesis: " followed by the exception's
    // what().
    EXPECT_EQ(lasts[0].failure, "error speech synthesis: std::bad_alloc");
    EXPECT_EQ(lasts[1].stream, 2);
    EXPECT_TRUE(lasts[1].failure.isEmpty());
}
