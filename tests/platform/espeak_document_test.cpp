// The espeak voice carrying a whole document: synthesis kept a bounded distance ahead, a rate change in the
// middle of a reading, volume as a gain, and a recording that is cut short or refused by the disk.
#include "platform/espeak/EspeakSynth.h"
#include "platform/espeak/EspeakVoice.h"
#include "support/QtTestApp.h"
#include "support/RecordedVoice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include <sys/resource.h>

using namespace sayo;

namespace {

using Event = testsupport::VoiceEvent;

QString words(int count)
{
    static const char* const pool[] = {"reading", "a", "long", "document", "aloud", "takes", "the", "whole", "evening"};
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(pool[i % 9]);
    return out.join(' ') + '.';
}

// Emoji (two UTF-16 units), right-to-left scripts and combining marks among plain English words.
const QString MixedText = QString::fromUtf8("Start with caf\u00e9 and e\u0301cole, then a smile \U0001F600 here, "
                                            "\u05e9\u05dc\u05d5\u05dd and \u0645\u0631\u062d\u0628\u0627 "
                                            "\U0001F44D\U0001F3FD thumbs, na\u00efve words go on one two three "
                                            "four five six seven eight nine ten eleven twelve thirteen fourteen.");

/// A voice without a sound server (its clock paced in real time), recording every event it raises.
class EspeakDocumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qtTestApp();
        QString error;
        m_voice = EspeakVoice::create(m_trace, {}, &error);
        ASSERT_TRUE(m_voice) << error.toStdString();
        m_voice->setEvents(testsupport::recordInto(m_events, [this] {
            if (m_onWord)
                m_onWord();
        }));
    }

    void TearDown() override { m_voice.reset(); }

    template <typename Pred> bool waitFor(Pred pred, int ms = 60000) { return testsupport::runEventsUntil(pred, ms); }

    std::vector<Event> of(int stream, char kind) const
    {
        std::vector<Event> out;
        for (const Event& e : m_events)
            if (e.stream == stream && e.kind == kind)
                out.push_back(e);
        return out;
    }

    bool ended(int stream)
    {
        return waitFor([&] { return !of(stream, 'E').empty(); });
    }

    testsupport::EnvOverride m_noServer{"PULSE_SERVER", testsupport::NoSoundServer};
    Trace m_trace;
    std::unique_ptr<EspeakVoice> m_voice;
    std::vector<Event> m_events;
    std::function<void()> m_onWord;
};

// Every word event selects text inside one blank-separated token, never half of a surrogate pair; positions never
// go back (a word in a script the voice spells out letter by letter has an event per letter, all on the word).
void expectOnTheWords(const QString& text, const std::vector<Event>& wordEvents)
{
    ASSERT_FALSE(wordEvents.empty());
    int last = 0;
    for (const Event& e : wordEvents) {
        const QString seen = text.mid(e.pos, e.length);
        ASSERT_GT(e.length, 0) << e.pos;
        ASSERT_LE(e.pos + e.length, text.size()) << e.pos;
        EXPECT_FALSE(text[e.pos].isLowSurrogate()) << e.pos;
        EXPECT_FALSE(text[e.pos + e.length - 1].isHighSurrogate()) << e.pos;
        EXPECT_FALSE(seen.contains(' ')) << "across words: " << seen.toStdString();
        EXPECT_GE(e.pos, last) << "out of order: " << seen.toStdString();
        last = e.pos;
    }
}

double seconds(const Event& end, bool toFile)
{
    return toFile ? end.streamPos / (48000.0 * 4) : end.streamPos / (22050.0 * 2);
}

TEST_F(EspeakDocumentTest, RateChangeGoesOnFromTheNextWordInTheSameStream)
{
    // The whole text at the normal rate, written to a file for its length and its words.
    QTemporaryDir dir;
    ASSERT_TRUE(m_voice->setAudioOutputFile(dir.filePath("ref.wav"), AudioFormat48kHz16BitStereo));
    const int reference = m_voice->speak(MixedText, speakflags::Sync);
    ASSERT_TRUE(m_voice->setAudioOutputSpeakers());
    expectOnTheWords(MixedText, of(reference, 'w'));
    QStringList spoken;
    std::map<int, int> referenceCount; // events per word position
    for (const Event& e : of(reference, 'w')) {
        spoken << MixedText.mid(e.pos, e.length);
        ++referenceCount[e.pos];
    }
    for (const char* word : {"caf\u00e9", "e\u0301cole", "here", "thumbs", "na\u00efve", "fourteen"})
        EXPECT_TRUE(spoken.contains(QString::fromUtf8(word))) << word << " in " << spoken.join('|').toStdString();
    const double normal = seconds(of(reference, 'E').front(), true);

    // On the speakers, the fastest rate from the fourth word on.
    const int stream = m_voice->speak(MixedText, speakflags::Async);
    ASSERT_TRUE(waitFor([&] { return of(stream, 'w').size() >= 4; }));
    const int before = static_cast<int>(of(stream, 'w').size());
    m_voice->setRate(10);
    ASSERT_TRUE(ended(stream));

    EXPECT_EQ(of(stream, 'S').size(), 1u);
    EXPECT_EQ(of(stream, 'E').size(), 1u);
    const std::vector<Event> heard = of(stream, 'w');
    expectOnTheWords(MixedText, heard);
    std::map<int, int> heardCount;
    for (const Event& e : heard)
        ++heardCount[e.pos];
    for (const auto& [pos, n] : heardCount)
        EXPECT_LE(n, referenceCount[pos]) << "spoken again: " << MixedText.mid(pos, 8).toStdString();
    EXPECT_GE(heardCount.size() + 1, referenceCount.size()) << "no word left out";
    EXPECT_EQ(MixedText.mid(heard.back().pos, heard.back().length), "fourteen");
    qint64 lastPos = 0;
    for (const Event& e : m_events) {
        if (e.stream != stream)
            continue;
        EXPECT_GE(e.streamPos, lastPos) << "stream positions only grow";
        lastPos = e.streamPos;
    }
    const double faster = seconds(of(stream, 'E').front(), false);
    EXPECT_LT(faster, normal * 0.75) << before << " words at the normal rate, the rest faster";
}

TEST_F(EspeakDocumentTest, VolumeScalesTheRecording)
{
    QTemporaryDir dir;
    std::vector<int> peaks;
    for (int volume : {100, 30}) {
        m_voice->setVolume(volume);
        const QString path = dir.filePath(QStringLiteral("v%1.wav").arg(volume));
        ASSERT_TRUE(m_voice->setAudioOutputFile(path, AudioFormat48kHz16BitStereo));
        m_voice->speak("Loud and clear, then softly.", speakflags::Sync);
        ASSERT_TRUE(m_voice->setAudioOutputSpeakers());
        SF_INFO info{};
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        std::vector<std::int16_t> data(static_cast<size_t>(info.frames * info.channels));
        sf_readf_short(f, data.data(), info.frames);
        sf_close(f);
        int peak = 0;
        for (std::int16_t v : data)
            peak = std::max(peak, std::abs(int(v)));
        peaks.push_back(peak);
    }
    ASSERT_GT(peaks[0], 3000);
    EXPECT_NEAR(double(peaks[1]) / peaks[0], 0.3, 0.03);
}

// A long document written to a file while synthesis is held to a bounded lead: every word arrives, in order.
TEST_F(EspeakDocumentTest, LongRecordingKeepsEveryWord)
{
    QTemporaryDir dir;
    const QString text = words(3000);
    const QString path = dir.filePath("long.wav");
    ASSERT_TRUE(m_voice->setAudioOutputFile(path, AudioFormat48kHz16BitStereo));
    const int stream = m_voice->speak(text, speakflags::Sync);
    ASSERT_TRUE(m_voice->setAudioOutputSpeakers());
    const std::vector<Event> heard = of(stream, 'w');
    expectOnTheWords(text, heard);
    EXPECT_GE(heard.size(), 2900u) << "espeak-ng skips a few short words, no more";
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_NEAR(double(info.frames), double(of(stream, 'E').front().streamPos / 4), 64.0);
}

TEST_F(EspeakDocumentTest, PurgeDuringASynchronousRecordingReturnsAndDiscardLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cancelled.wav");
    ASSERT_TRUE(m_voice->setAudioOutputFile(path, AudioFormat48kHz16BitStereo));
    int words = 0;
    m_onWord = [&] {
        if (++words == 3)
            m_voice->speak("", speakflags::PurgeBeforeSpeak);
    };
    const int stream = m_voice->speak(::words(5000), speakflags::Sync);
    m_onWord = nullptr;
    EXPECT_EQ(of(stream, 'E').size(), 1u);
    EXPECT_LT(of(stream, 'w').size(), 10u) << "the recording stopped at the purge";
    EXPECT_EQ(m_voice->runningState(), runningstate::Done);
    m_voice->discardAudioOutputFile();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Later speech goes to the speakers again.
    const int after = m_voice->speak("Back.", speakflags::Sync);
    EXPECT_LT(of(after, 'E').front().streamPos, 2 * 22050 * 2);
}

// A disk that refuses the recording (a file size limit stands in for a full disk): the stream ends early and the
// file is reported as not written, with nothing left behind.
TEST_F(EspeakDocumentTest, RefusedWriteEndsTheRecordingWithNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.wav");
    ASSERT_TRUE(m_voice->setAudioOutputFile(path, AudioFormat48kHz16BitStereo));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 200 * 1024; // about a second of 48 kHz stereo
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int stream = m_voice->speak(words(400), speakflags::Sync);
    const bool written = m_voice->setAudioOutputSpeakers();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_FALSE(written);
    EXPECT_EQ(of(stream, 'E').size(), 1u);
    EXPECT_LT(of(stream, 'w').size(), 40u) << "nothing more is made once the disk refused";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace

// The synthesis thread stops when its client holds as much as it allows, and goes on as the client takes it.
TEST(EspeakSynthLead, WaitsForItsClientAndGoesOnWhenTaken)
{
    std::mutex lock;
    std::condition_variable arrived;
    std::int64_t handed = 0;
    bool last = false;
    QString error;
    auto synth = EspeakSynth::start(
        [&](SynthChunk chunk) {
            std::lock_guard guard(lock);
            handed += static_cast<std::int64_t>(chunk.samples.size());
            last = last || chunk.last;
            arrived.notify_all();
        },
        &error);
    ASSERT_TRUE(synth) << error.toStdString();
    const std::int64_t lead = EspeakSynth::SampleRate; // a second
    synth->setMaxAhead(lead);
    SynthRequest request;
    request.stream = 1;
    request.text = words(300); // minutes of speech
    const int ticket = synth->submit(request);

    // Settled: nothing more comes while the client takes nothing.
    auto settle = [&] {
        std::unique_lock guard(lock);
        std::int64_t seen = -1;
        while (seen != handed) {
            seen = handed;
            arrived.wait_for(guard, std::chrono::milliseconds(500));
        }
        return seen;
    };
    const std::int64_t first = settle();
    EXPECT_GE(first, lead);
    EXPECT_LT(first, lead + EspeakSynth::SampleRate / 5) << "at most one piece past the limit";

    synth->chunkTaken(first);
    const std::int64_t second = settle();
    EXPECT_GT(second, first + lead / 2) << "taking the pieces lets it go on";

    // What the client still holds counts as well.
    synth->chunkTaken(second - first);
    synth->setBacklog(lead);
    EXPECT_EQ(settle(), second);
    synth->setBacklog(0);
    EXPECT_GT(settle(), second);

    // A cancel wakes a waiting worker: no last piece, and the client can go at once.
    synth->cancelUpTo(ticket);
    settle();
    std::lock_guard guard(lock);
    EXPECT_FALSE(last);
}
