/*
 * Checks the espeak voice and the audio output on the test desktop's sound server. A spoken
 * two-sentence text must open a playback stream and raise its events, recorded as one letter per
 * kind. The output's played-sample clock must advance, stand still while paused, reach the full
 * count once drained, and return to zero after stop. Both tests poll by pumping Qt events through
 * waitFor.
 */
#include "platform/espeak/EspeakVoice.h"
#include "platform/linux/AudioOutput.h"
#include "support/QtTestApp.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <vector>

using namespace sayo;

// These run on the test desktop, whose PulseAudio daemon plays into a null sink.

namespace {

// Runs the event loop until pred holds or ms passes; the 30 s default leaves room for a whole
// spoken sentence.
template <typename Pred> bool waitFor(Pred pred, int ms = 30000)
{
    return testsupport::runEventsUntil(pred, ms);
}

// One line per open playback stream; empty output means nothing is playing.
QString sinkInputs()
{
    QProcess p;
    p.start("pactl", {"list", "short", "sink-inputs"});
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

TEST(EspeakAudio, VoicePlaysThroughTheSoundServerWithItsEvents)
{
    testsupport::qtTestApp();
    Trace trace;
    QStringList reports;
    QString error;
    auto voice = EspeakVoice::create(
        trace, [&](const QString& line) { reports << line; }, &error);
    ASSERT_TRUE(voice) << error.toStdString();
    ASSERT_TRUE(voice->hasSoundServer());
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();

    QString kinds;
    QStringList words;
    const QString text = "The sound server hears every word. Then it stops.";
    // Each callback appends its own letter to kinds; word callbacks also record the word cut from
    // text at pos and len.
    voice->setEvents({[&](int, qint64) { kinds += 'S'; },
        [&](int, qint64, int pos, int len) {
            kinds += 'w';
            words << text.mid(pos, len);
        },
        [&](int, qint64, int) { kinds += 's'; }, [&](int, qint64) { kinds += 'E'; }});
    const int stream = voice->speak(text, speakflags::Async);
    ASSERT_TRUE(waitFor([&] { return words.size() >= 2; }));
    EXPECT_FALSE(sinkInputs().isEmpty()) << "a playback stream while speaking";

    ASSERT_TRUE(waitFor([&] { return kinds.endsWith('E'); }));
    EXPECT_EQ(stream, 1);
    EXPECT_TRUE(kinds.startsWith("Ss")) << kinds.toStdString();
    // Two sentences in text give two 's' events.
    EXPECT_EQ(kinds.count('s'), 2);
    EXPECT_TRUE(words.contains("sound") && words.contains("stops")) << words.join('|').toStdString();
    EXPECT_EQ(voice->runningState(), runningstate::Done);
}

TEST(EspeakAudio, OutputClockFollowsPlaybackAndStops)
{
    testsupport::qtTestApp();
    QString why;
    auto out = AudioOutput::create(22050, &why);
    ASSERT_TRUE(out->hasSoundServer()) << why.toStdString();
    // One second of silence at the output's 22050 Hz rate.
    const std::vector<std::int16_t> second(22050, 0);
    out->start();
    out->append(second.data(), static_cast<std::int64_t>(second.size()));
    out->finish();
    // 2205 samples is a tenth of that second, so playback is under way before the pause.
    ASSERT_TRUE(waitFor([&] { return out->playedSamples() > 2205; }));

    // Corked, the clock comes to a standstill short of the end.
    out->setPaused(true);
    std::int64_t seen = -1;
    // Starts expired so the first poll samples at once; after that the count is compared with the
    // previous reading every 200 ms until two readings match.
    QDeadlineTimer settle(0);
    ASSERT_TRUE(waitFor([&] {
        if (!settle.hasExpired())
            return false;
        const std::int64_t now = out->playedSamples();
        const bool still = now == seen;
        seen = now;
        settle.setRemainingTime(200);
        return still;
    }));
    EXPECT_LT(seen, 22050);
    EXPECT_FALSE(out->drained());
    out->setPaused(false);
    ASSERT_TRUE(waitFor([&] { return out->drained(); }));
    EXPECT_EQ(out->playedSamples(), 22050);

    // A stopped stream starts afresh at 0.
    out->start();
    out->append(second.data(), static_cast<std::int64_t>(second.size()));
    out->stop();
    EXPECT_EQ(out->playedSamples(), 0);
    EXPECT_FALSE(out->drained());
}

} // namespace
