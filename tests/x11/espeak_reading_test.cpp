// The espeak voice reading on the test desktop's sound server: the highlight keeps up with what is heard, a
// volume change is heard at once, and a sound server that goes away or freezes in the middle of a reading
// neither stops the reading nor holds the GUI thread.
#include "platform/espeak/EspeakVoice.h"
#include "support/QtTestApp.h"
#include "support/SinkRecorder.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

using namespace sayo;
using namespace sayo::testsupport;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point origin, Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - origin).count();
}

int playingStreams()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return 0;
    return static_cast<int>(pactl.readAllStandardOutput().count('\n'));
}

QString soundServerHelper()
{
    return qEnvironmentVariable("SAYO_TEST_SOUND_SERVER");
}

/// The voice on the desktop's sound server, with the time each word event was raised.
struct Reader {
    Reader()
    {
        qtTestApp();
        QString error;
        voice = EspeakVoice::create(trace, {}, &error);
        EXPECT_TRUE(voice) << error.toStdString();
        if (!voice)
            return;
        VoiceEvents events;
        events.word = [this](int, qint64, int pos, int length) {
            words.push_back({Clock::now(), pos, length});
            if (onWord)
                onWord();
        };
        events.endStream = [this](int stream, qint64) { ended.push_back(stream); };
        voice->setEvents(events);
    }
    bool hasEnded(int stream, int ms = 90000)
    {
        return runEventsUntil([&] { return std::count(ended.begin(), ended.end(), stream) > 0; }, ms);
    }

    struct Word {
        Clock::time_point at;
        int pos;
        int length;
    };
    Trace trace;
    std::unique_ptr<EspeakVoice> voice;
    std::vector<Word> words;
    std::vector<int> ended;
    std::function<void()> onWord;
};

/// Loudness of the sink's monitor in 10 ms windows, each stamped with the moment it was played (read time less
/// the recording latency). Runs on its own thread from construction to stop().
class TimedMonitor {
public:
    static constexpr int Rate = 16000;
    static constexpr int Window = Rate / 100;

    TimedMonitor()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, Rate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = Window * 2;
        int err = 0;
        m_pa = pa_simple_new(
            nullptr, "sayo-test", PA_STREAM_RECORD, "sayo_null.monitor", "lag", &spec, nullptr, &attr, &err);
        if (!m_pa) {
            m_error = pa_strerror(err);
            return;
        }
        m_thread = std::thread([this] { run(); });
    }
    ~TimedMonitor() { stop(); }

    const char* error() const { return m_error; }

    /// Ends the recording and puts every window on one clock: the recording is continuous, so window k was
    /// played k × 10 ms after the first; where the first was comes from the later, settled latency reports
    /// (the first ones after the sink wakes are off by up to a second).
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pa)
            pa_simple_free(m_pa);
        m_pa = nullptr;
        if (windows.empty())
            return;
        std::vector<Clock::duration> starts;
        for (size_t k = windows.size() / 2; k < windows.size(); ++k)
            starts.push_back(windows[k].playedAt - std::chrono::milliseconds(10 * k) - windows[0].playedAt);
        std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
        const Clock::time_point first = windows[0].playedAt + starts[starts.size() / 2];
        for (size_t k = 0; k < windows.size(); ++k)
            windows[k].playedAt = first + std::chrono::milliseconds(10 * k);
    }

    struct Window_ {
        Clock::time_point playedAt;
        double peak;
    };
    std::vector<Window_> windows; // read after stop()

    /// Start of each burst of sound that follows at least quietMs of silence.
    std::vector<Clock::time_point> onsets(int threshold = 800, int quietMs = 250) const
    {
        std::vector<Clock::time_point> out;
        int quiet = quietMs;
        for (const Window_& w : windows) {
            if (w.peak >= threshold) {
                if (quiet >= quietMs)
                    out.push_back(w.playedAt);
                quiet = 0;
            } else {
                quiet += 10;
            }
        }
        return out;
    }

private:
    void run()
    {
        std::vector<std::int16_t> buffer(Window);
        while (!m_stop) {
            int err = 0;
            if (pa_simple_read(m_pa, buffer.data(), buffer.size() * 2, &err) < 0)
                return;
            const pa_usec_t latency = pa_simple_get_latency(m_pa, &err);
            // The window's first sample was played its own length plus the latency ago.
            const auto playedAt = Clock::now() - std::chrono::microseconds(latency + 10000);
            int peak = 0;
            for (std::int16_t v : buffer)
                peak = std::max(peak, std::abs(int(v)));
            windows.push_back({playedAt, double(peak)});
        }
    }

    pa_simple* m_pa = nullptr;
    const char* m_error = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The highlight lag: each word's event against the moment its sound was played, on the desktop's sink. Words
// stand between pauses so that each one's onset is plain in the recording.
TEST(EspeakReading, WordEventsKeepUpWithTheSound)
{
    Reader reader;
    ASSERT_TRUE(reader.voice && reader.voice->hasSoundServer());
    TimedMonitor monitor;
    ASSERT_EQ(monitor.error(), nullptr) << monitor.error();
    // Quiet before the first word, so that its onset stands out, and latency reports to anchor the clock on.
    runEventsUntil([] { return false; }, 2000);
    const QString text = "Bravo. Delta. Papa. Tango. Kilo. Bravo. Delta. Papa. Tango. Kilo.";
    const int stream = reader.voice->speak(text, speakflags::Async);
    ASSERT_TRUE(reader.hasEnded(stream));
    runEventsUntil([] { return false; }, 300); // the tail reaches the monitor
    monitor.stop();

    const auto onsets = monitor.onsets();
    ASSERT_EQ(onsets.size(), reader.words.size()) << "one burst of sound per word";
    std::vector<double> lags;
    for (size_t i = 0; i < onsets.size(); ++i)
        lags.push_back(msSince(onsets[i], reader.words[i].at));
    std::sort(lags.begin(), lags.end());
    const double median = lags[lags.size() / 2];
    std::cout << "highlight lag over " << lags.size() << " words: min " << lags.front() << " ms, median " << median
              << " ms, max " << lags.back() << " ms\n";
    ::testing::Test::RecordProperty("lag_median_ms", std::to_string(median));
    ::testing::Test::RecordProperty("lag_max_ms", std::to_string(lags.back()));
    EXPECT_LE(lags.back(), 150.0) << "a word is highlighted at most 150 ms after it is heard";
    EXPECT_GE(lags.front(), -150.0) << "nor long before";
}

// The volume slider during a reading: the gain reaches audio already made (synthesis runs seconds ahead).
TEST(EspeakReading, VolumeChangeIsHeardAtOnce)
{
    Reader reader;
    ASSERT_TRUE(reader.voice && reader.voice->hasSoundServer());
    SinkRecorder recorder;
    ASSERT_TRUE(recorder.start());
    const QString text = "One two three four five six seven eight nine ten eleven twelve thirteen fourteen.";
    reader.onWord = [&] {
        if (reader.words.size() == 7)
            reader.voice->setVolume(20);
    };
    const int stream = reader.voice->speak(text, speakflags::Async);
    ASSERT_TRUE(reader.hasEnded(stream));
    runEventsUntil([] { return false; }, 300);
    const std::vector<std::int16_t>& samples = recorder.stop();
    const long first = SinkRecorder::firstLoud(samples, 300);
    ASSERT_GE(first, 0);
    const long length = static_cast<long>(SinkRecorder::soundSeconds(samples, 300) * SinkRecorder::Rate);
    auto peak = [&](double from, double to) {
        int p = 0;
        for (long i = first + long(from * length); i < first + long(to * length); ++i)
            p = std::max(p, std::abs(int(samples[static_cast<size_t>(i)])));
        return p;
    };
    const int loud = peak(0.0, 0.3);
    const int soft = peak(0.7, 1.0);
    ASSERT_GT(loud, 3000);
    EXPECT_LT(soft, loud * 0.35) << "the words after the change are quieter";
}

// The rate slider during a reading on the server: what the server already holds plays out, the rest is made
// again faster, and every word is still raised once.
TEST(EspeakReading, RateChangeIsHeardFromTheNextWord)
{
    Reader reader;
    ASSERT_TRUE(reader.voice && reader.voice->hasSoundServer());
    const QString text = "One two three four five six seven eight nine ten eleven twelve thirteen fourteen.";
    std::vector<double> seconds;
    for (const bool change : {false, true}) {
        reader.words.clear();
        reader.voice->setRate(0);
        reader.onWord = [&] {
            if (change && reader.words.size() == 4)
                reader.voice->setRate(10);
        };
        SinkRecorder recorder;
        ASSERT_TRUE(recorder.start());
        const int stream = reader.voice->speak(text, speakflags::Async);
        ASSERT_TRUE(reader.hasEnded(stream));
        runEventsUntil([] { return false; }, 300);
        seconds.push_back(SinkRecorder::soundSeconds(recorder.stop(), 300));
        QStringList heard;
        for (const Reader::Word& w : reader.words)
            heard << text.mid(w.pos, w.length);
        EXPECT_EQ(heard.size(), 14) << heard.join('|').toStdString();
        EXPECT_EQ(heard.removeDuplicates(), 0) << heard.join('|').toStdString();
    }
    EXPECT_GT(seconds[0], 3.0);
    EXPECT_LT(seconds[1], seconds[0] * 0.75) << "the words after the change were spoken faster";
}

// Whether the server is killed and comes back, or freezes: words go on at the pace of speech, the reading ends,
// and the voice plays again on the server once it answers.
TEST(EspeakReading, ReadingGoesOnWhileTheSoundServerIsGoneOrFrozen)
{
    if (soundServerHelper().isEmpty())
        GTEST_SKIP() << "needs the sound server of scripts/test-desktop";
    Reader reader;
    ASSERT_TRUE(reader.voice && reader.voice->hasSoundServer());
    reader.voice->setRate(6);
    QString text;
    for (int i = 0; i < 8; ++i)
        text += "The reader carries on through the document while the sound goes away. ";

    for (const bool freeze : {false, true}) {
        SCOPED_TRACE(freeze ? "frozen" : "killed");
        reader.words.clear();
        const int stream = reader.voice->speak(text, speakflags::Async);
        ASSERT_TRUE(runEventsUntil([&] { return reader.words.size() >= 3; }, 20000));
        ASSERT_GT(playingStreams(), 0);
        QProcess pid;
        pid.start(soundServerHelper(), {"pid"});
        ASSERT_TRUE(pid.waitForFinished(10000));
        const qint64 server = pid.readAllStandardOutput().trimmed().toLongLong();
        ASSERT_GT(server, 0);

        // Meanwhile the event loop runs: a slice that takes long would be a GUI thread held by the voice.
        QProcess restart;
        restart.setProcessChannelMode(QProcess::MergedChannels);
        if (freeze)
            ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGSTOP), 0);
        else
            restart.start(soundServerHelper(), {"restart", "3"});
        const size_t before = reader.words.size();
        QElapsedTimer outage;
        outage.start();
        qint64 longestSlice = 0;
        qint64 last = 0;
        runEventsUntil(
            [&] {
                longestSlice = std::max(longestSlice, outage.elapsed() - last);
                last = outage.elapsed();
                return outage.elapsed() > 5000;
            },
            10000);
        EXPECT_GT(reader.words.size(), before + 3) << "words go on at the pace of speech without the server";
        EXPECT_LT(longestSlice, 1000);
        if (freeze) {
            ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGCONT), 0);
        } else {
            ASSERT_TRUE(
                (restart.state() == QProcess::NotRunning || restart.waitForFinished(60000)) && restart.exitCode() == 0)
                << restart.readAll().toStdString();
            // The server is back well before the reading ends: the rest of it is heard from where it stands.
            auto over = [&] { return std::count(reader.ended.begin(), reader.ended.end(), stream) > 0; };
            EXPECT_TRUE(runEventsUntil([&] { return over() || playingStreams() > 0; }, 15000));
            EXPECT_FALSE(over()) << "heard again before the end";
        }

        ASSERT_TRUE(reader.hasEnded(stream));
        EXPECT_EQ(text.mid(reader.words.back().pos, reader.words.back().length), "away");
        const int next = reader.voice->speak("And the sound is back.", speakflags::Async);
        EXPECT_TRUE(runEventsUntil([] { return playingStreams() > 0; }, 20000)) << "heard on the server again";
        EXPECT_TRUE(reader.hasEnded(next));
    }
}

} // namespace
