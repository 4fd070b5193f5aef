/*
 * Tests QuietSpeechEngine, which reports itself unavailable with a reason yet still acts as a
 * voice. speak hands out stream numbers and raises start and end events only through the
 * ManualClock's posted work; pause holds streams, a purge drops them, and its grammars load
 * nothing. The fixture wires a voice's events into log, and takeLog runs posted work before
 * handing the log over and clearing it.
 */
#include "platform/QuietSpeech.h"
#include "platform/sim/ManualClock.h"

#include <gtest/gtest.h>

using namespace sayo;

namespace {

struct QuietVoiceTest : testing::Test {
    // Members are built in declaration order, so clock and trace exist before engine receives
    // them.
    QuietVoiceTest()
        : trace([this](const QString& line) { traced << line; })
        , engine(clock, trace, QStringLiteral("no speech engine"))
        , voice(engine.createVoice())
    {
        VoiceEvents ev;
        ev.startStream = [this](int s, qint64) { log << QStringLiteral("start %1").arg(s); };
        ev.word = [this](int s, qint64, int, int) { log << QStringLiteral("word %1").arg(s); };
        ev.endStream = [this](int s, qint64) { log << QStringLiteral("end %1").arg(s); };
        voice->setEvents(ev);
    }

    QStringList takeLog()
    {
        clock.runPosted();
        return std::exchange(log, {});
    }

    ManualClock clock;
    QStringList traced;
    Trace trace;
    QuietSpeechEngine engine;
    std::unique_ptr<Voice> voice;
    QStringList log;
};

} // namespace

TEST_F(QuietVoiceTest, EveryStreamStartsAndEndsThroughTheEventLoop)
{
    // speak returns the stream number; its events are only posted, so log stays empty until the
    // clock runs posted work.
    EXPECT_EQ(voice->speak("Hello there", speakflags::Async), 1);
    EXPECT_TRUE(log.isEmpty()) << "nothing is raised from inside speak";
    EXPECT_EQ(voice->runningState(), runningstate::Speaking);
    EXPECT_EQ(takeLog(), (QStringList{"start 1", "end 1"}));
    EXPECT_EQ(voice->runningState(), runningstate::Done);

    // The stop F12 sends is a stream too; a synchronous stop of nothing is not.
    EXPECT_EQ(voice->speak("", speakflags::Async | speakflags::PurgeBeforeSpeak), 2);
    EXPECT_EQ(voice->speak("", speakflags::PurgeBeforeSpeak), 0);
    EXPECT_EQ(voice->speak("Now", speakflags::Sync), 3);
    EXPECT_EQ(takeLog(), (QStringList{"start 2", "end 2", "start 3", "end 3"}));
    // The number after "speak" in the trace is the flags value, not the stream: 1 for Async, 3 for
    // Async with purge, 2 for purge alone and 0 for Sync, listed in call order.
    EXPECT_EQ(traced, (QStringList{"speak 1 \"Hello there\"", "speak 3 \"\"", "speak 2 \"\"", "speak 0 \"Now\""}));
}

TEST_F(QuietVoiceTest, APauseHoldsStreamsAndAPurgeDropsThem)
{
    voice->pause();
    voice->speak("held", speakflags::Async);
    EXPECT_TRUE(takeLog().isEmpty());
    // A stream held by the pause still counts as Speaking.
    EXPECT_EQ(voice->runningState(), runningstate::Speaking);
    voice->resume();
    EXPECT_EQ(takeLog(), (QStringList{"start 1", "end 1"}));

    voice->pause();
    voice->speak("dropped", speakflags::Async);
    voice->speak("", speakflags::Async | speakflags::PurgeBeforeSpeak);
    EXPECT_TRUE(takeLog().isEmpty());
    voice->resume();
    // Stream 2 was purged before it started, so it raises no events at all, and numbering goes on
    // from 3.
    EXPECT_EQ(takeLog(), (QStringList{"start 3", "end 3"}));

    // A synchronous speak cannot wait for a resume.
    voice->pause();
    voice->speak("now", speakflags::Sync);
    EXPECT_EQ(takeLog(), (QStringList{"start 4", "end 4"}));
}

TEST_F(QuietVoiceTest, TheEngineSaysWhyAndItsGrammarsLoadNothing)
{
    EXPECT_FALSE(engine.available());
    EXPECT_EQ(engine.reason(), "no speech engine");
    auto context = engine.createSharedContext();
    ASSERT_TRUE(context);
    RecoGrammar* grammar = context->createGrammar(1);
    ASSERT_TRUE(grammar);
    // Grammars are cached by id: the same id returns the same object, and another id returns a new
    // one.
    EXPECT_EQ(context->createGrammar(1), grammar);
    EXPECT_NE(context->createGrammar(2), grammar);
    const GrammarLoad load = grammar->loadCommandsFromFile("total.xml", true);
    EXPECT_FALSE(load.ok);
    // The failed load reports the engine's reason as its error.
    EXPECT_EQ(load.error, "no speech engine");
    EXPECT_TRUE(grammar->rules().isEmpty());
    grammar->setState(0);
    EXPECT_EQ(grammar->state(), 0);
    EXPECT_FALSE(engine.isUISupported("MicTraining", ""));

    voice->setVolume(140);
    voice->setRate(-3);
    // Volume is clamped to 100; rate -3 is inside its range and is kept.
    EXPECT_EQ(voice->volume(), 100);
    EXPECT_EQ(voice->rate(), -3);
    EXPECT_TRUE(voice->voices().empty());
    EXPECT_FALSE(voice->setVoice(0));
    EXPECT_FALSE(voice->setAudioOutputFile("speech.wav", AudioFormat48kHz16BitStereo));
}
