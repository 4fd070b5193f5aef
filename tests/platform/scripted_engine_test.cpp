/*
 * Tests ScriptedSpeechEngine, a scripted recognizer and voice driven by ManualClock. Calls such as
 * recognize, falseRecognize, hypothesis and dictate return whether an enabled grammar with an
 * active rule could hear the input, and the result is delivered only when posted work runs. The
 * voice paces speech at msPerWord per word, raising stream, sentence and word events as the clock
 * advances, and can write a WAV file. The engine also records its calls in calls() and writes some
 * of them to the Trace. The fixture's context and voice helpers turn events into text lines in
 * log, so each test compares plain string lists.
 */
#include "platform/sim/ManualClock.h"
#include "platform/sim/ScriptedSpeechEngine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

// Sayo has no ID and Cut carries optional words. Open_CD_Tray is loaded inactive and reaches tray
// only through RULEREF; tray itself is not top-level, so it never matches alone.
const char* const CommandGrammar = R"(<GRAMMAR LANGID="409">
  <RULE NAME="Sayo" TOPLEVEL="ACTIVE">sayo</RULE>
  <RULE NAME="Cut" ID="5" TOPLEVEL="ACTIVE"><O>please</O> cut <O>that</O></RULE>
  <RULE NAME="Open_CD_Tray" ID="6" TOPLEVEL="INACTIVE">open the <RULEREF NAME="tray"/></RULE>
  <RULE NAME="tray"><L><P>cd tray</P><P>disc drawer</P></L></RULE>
</GRAMMAR>
)";

class ScriptedEngineTest : public testing::Test {
protected:
    // clock, traced and trace are declared before engine, so they are built before the engine
    // takes them.
    ScriptedEngineTest()
        : trace([this](const QString& line) { traced << line; })
        , engine(clock, trace)
    {
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // A failed write is reported but not fatal; the path is still returned and the test goes
        // on.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    // A context whose events land in log as "<name> <rule or text>".
    std::unique_ptr<RecoContext> context(const QString& name)
    {
        auto ctx = engine.createSharedContext();
        RecoEvents ev;
        ev.recognition = [this, name](const RecoResult& r) {
            // An empty ruleName marks a dictation result, logged as its text followed by every
            // alternate.
            log << name + " reco " + (r.ruleName.isEmpty() ? r.text + " / " + r.alternates.join('|') : r.ruleName);
        };
        ev.falseRecognition = [this, name](const RecoResult& r) { log << name + " false " + r.ruleName; };
        ev.hypothesis = [this, name](const RecoResult& r) { log << name + " hyp " + r.text; };
        ev.requestUI = [this, name](const QString& type) { log << name + " ui " + type; };
        ctx->setEvents(ev);
        return ctx;
    }

    // A voice whose events land in log as "<time> <event> <arguments>".
    std::unique_ptr<Voice> voice()
    {
        auto v = engine.createVoice();
        VoiceEvents ev;
        // Stamps each voice event with the clock time at delivery, which is when posted work runs,
        // not when speak was called.
        auto at = [this] { return QString::number(clock.tickCount()) + ' '; };
        ev.startStream = [this, at](int s, qint64) { log << at() + QString("start %1").arg(s); };
        ev.word = [this, at](int s, qint64, int pos, int len) {
            log << at() + QString("word %1 %2 %3").arg(s).arg(pos).arg(len);
        };
        ev.sentence = [this, at](int s, qint64, int pos) { log << at() + QString("sentence %1 %2").arg(s).arg(pos); };
        ev.endStream = [this, at](int s, qint64 pos) { log << at() + QString("end %1 %2").arg(s).arg(pos); };
        v->setEvents(ev);
        return v;
    }

    QStringList takeLog()
    {
        QStringList out;
        // Unlike the quiet-engine fixture, this takeLog does not run posted work; tests call
        // clock.runPosted or clock.advance first.
        out.swap(log);
        return out;
    }

    ManualClock clock;
    QStringList traced;
    Trace trace;
    ScriptedSpeechEngine engine;
    QTemporaryDir dir;
    QStringList log;
};

// --- recognition ---------------------------------------------------------

TEST_F(ScriptedEngineTest, CommandIsHeardOnlyWhileItsGrammarIsEnabledAndTheRuleActive)
{
    auto rc = context("rc");
    RecoGrammar* g = rc->createGrammar(1);
    EXPECT_EQ(rc->createGrammar(1), g);
    const GrammarLoad load = g->loadCommandsFromFile(writeFile("total.xml", CommandGrammar), true);
    ASSERT_TRUE(load.ok) << load.error.toStdString();
    EXPECT_EQ(g->rules(), (QStringList{"Sayo", "Cut", "Open_CD_Tray", "tray"}));
    // A successful load leaves the grammar enabled.
    EXPECT_EQ(g->state(), 1);

    EXPECT_TRUE(engine.recognize("Cut"));
    EXPECT_TRUE(log.isEmpty()) << "delivered only from the message loop";
    clock.runPosted();
    EXPECT_EQ(takeLog(), QStringList{"rc reco Cut"});

    EXPECT_FALSE(engine.recognize("Open_CD_Tray")); // INACTIVE in the file
    EXPECT_FALSE(engine.recognize("tray"));         // not top-level
    EXPECT_FALSE(engine.recognize("Nothing"));

    // Rule 6 is Open_CD_Tray; activating it by ID makes it hearable although the file marked it
    // INACTIVE.
    EXPECT_TRUE(g->setRuleIdState(6, 1));
    EXPECT_TRUE(engine.recognize("Open_CD_Tray"));
    EXPECT_FALSE(g->setRuleIdState(99, 1));

    EXPECT_TRUE(g->setRuleIdState(0, 0)); // a command heard, grammar off: the next is not heard
    EXPECT_FALSE(engine.recognize("Cut"));
    EXPECT_FALSE(engine.falseRecognize("Cut"));
    // Id 0 addresses every rule at once, so this restores all of them, including rule 6, and
    // leaves the grammar switch as the only thing under test.
    EXPECT_TRUE(g->setRuleIdState(0, 1));
    g->setState(0);
    EXPECT_FALSE(engine.recognize("Sayo"));
    g->setState(1);
    // Once the grammar is enabled again, a false recognition is delivered under its own event.
    EXPECT_TRUE(engine.falseRecognize("Sayo"));
    clock.runPosted();
    EXPECT_EQ(takeLog(), (QStringList{"rc reco Open_CD_Tray", "rc false Sayo"}));

    // calls() records each grammar call as "context <n> grammar <id> <method> <arguments>".
    EXPECT_TRUE(engine.calls().contains("context 1 grammar 1 setRuleIdState 0 0"));
    EXPECT_TRUE(engine.calls().contains("context 1 grammar 1 setState 0"));
}

TEST_F(ScriptedEngineTest, ResultCarriesTheTopLevelRuleAndAPhraseOfIt)
{
    auto rc = engine.createSharedContext();
    std::vector<RecoResult> results;
    RecoEvents ev;
    ev.recognition = [&](const RecoResult& r) { results.push_back(r); };
    rc->setEvents(ev);
    RecoGrammar* g = rc->createGrammar(1);
    ASSERT_TRUE(g->loadCommandsFromFile(writeFile("g.xml", CommandGrammar), true).ok);
    g->setRuleIdState(0, 1);
    ASSERT_TRUE(engine.recognize("Open_CD_Tray"));
    clock.runPosted();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ruleName, "Open_CD_Tray");
    // The text expands the RULEREF to the first phrase of the tray list, and ruleName names the
    // top-level rule rather than tray.
    EXPECT_EQ(results[0].text, "open the cd tray");
}

TEST_F(ScriptedEngineTest, FailedLoadLeavesNoRulesAndSaysWhereItFailed)
{
    auto rc = context("rc");
    RecoGrammar* g = rc->createGrammar(1);
    ASSERT_TRUE(g->loadCommandsFromFile(writeFile("total.xml", CommandGrammar), true).ok);

    const QString bad = writeFile("bad.xml", "<GRAMMAR>\n<RULE NAME=\"Cut\">\n<P>cut\n</RULE>\n</GRAMMAR>");
    const GrammarLoad load = g->loadCommandsFromFile(bad, true);
    EXPECT_FALSE(load.ok);
    EXPECT_TRUE(load.error.startsWith(bad + ": line 4: ")) << load.error.toStdString();
    // The failed load discards the rules of the earlier good load.
    EXPECT_TRUE(g->rules().isEmpty());
    EXPECT_FALSE(engine.recognize("Cut"));

    const GrammarLoad missing = g->loadCommandsFromFile(dir.filePath("none.xml"), true);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_TRUE(g->setRuleIdState(0, 1)) << "switching an empty grammar is harmless";
}

TEST_F(ScriptedEngineTest, ResultsGoToTheContextThatListens)
{
    auto rc = context("rc");
    RecoGrammar* commands = rc->createGrammar(1);
    ASSERT_TRUE(commands->loadCommandsFromFile(writeFile("total.xml", CommandGrammar), true).ok);
    // A second grammar in the same context; rules from both grammars are heard through rc.
    auto wake = rc->createGrammar(2);
    ASSERT_TRUE(wake->loadCommandsFromFile(writeFile("oncomputer.xml",
                                               "<GRAMMAR><RULE NAME=\"Computer\" TOPLEVEL=\"ACTIVE\">computer</RULE>"
                                               "<RULE NAME=\"Hey\" TOPLEVEL=\"ACTIVE\">hey</RULE></GRAMMAR>"),
                        true)
                    .ok);
    auto dic = context("dic");
    RecoGrammar* dictation = dic->createGrammar(1);

    EXPECT_FALSE(engine.hypothesis("hello")) << "dictation not loaded";
    // dictationSetState is refused until dictationLoad has run.
    EXPECT_FALSE(dictation->dictationSetState(1));
    ASSERT_TRUE(dictation->dictationLoad());
    EXPECT_FALSE(engine.dictate("hello", {})) << "loaded but not listening";
    ASSERT_TRUE(dictation->dictationSetState(1));

    EXPECT_TRUE(engine.hypothesis("hello"));
    // The alternates start with the recognized text itself, followed by the given ones.
    EXPECT_TRUE(engine.dictate("hello world", {"hello word", "yellow world"}));
    EXPECT_TRUE(engine.recognize("Hey"));
    // requestUI reaches every context, in the order the contexts were created.
    engine.requestUI("UserTraining");
    clock.runPosted();
    EXPECT_EQ(takeLog(),
        (QStringList{"dic hyp hello", "dic reco hello world / hello world|hello word|yellow world", "rc reco Hey",
            "rc ui UserTraining", "dic ui UserTraining"}));

    dictation->setState(0);
    EXPECT_FALSE(engine.hypothesis("x")) << "a disabled grammar hears nothing";
    dictation->setState(1);
    ASSERT_TRUE(dictation->dictationUnload());
    EXPECT_FALSE(engine.dictate("x", {}));

    // A context destroyed before its event is delivered simply misses it.
    EXPECT_TRUE(engine.recognize("Cut"));
    // The posted recognition is dropped along with its context, and afterwards no grammar holds
    // Cut, so recognize returns false.
    rc.reset();
    clock.runPosted();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(engine.recognize("Cut"));
}

TEST_F(ScriptedEngineTest, RecordsCallsAndOffersTheFourDialogs)
{
    auto v = engine.createVoice();
    auto rc = engine.createSharedContext();
    rc->createGrammar(2)->setRuleIdState(0, 1);
    v->speak("Hi", speakflags::Async);
    for (const char* type : {"AddRemoveWord", "MicTraining", "RecoProfileProperties", "UserTraining"})
        EXPECT_TRUE(engine.isUISupported(type, ""));
    EXPECT_FALSE(engine.isUISupported("Nonsense", ""));
    EXPECT_TRUE(engine.displayUI(nullptr, "Sayo Custom Words Dictionary", "AddRemoveWord", "zyo"));
    EXPECT_TRUE(engine.available());

    const QStringList calls = engine.calls();
    EXPECT_TRUE(calls.contains("engine createVoice 1"));
    EXPECT_TRUE(calls.contains("context 1 grammar 2 setRuleIdState 0 1"));
    EXPECT_TRUE(calls.contains("voice 1 speak 1 \"Hi\""));
    EXPECT_TRUE(calls.contains("engine displayUI \"Sayo Custom Words Dictionary\" \"AddRemoveWord\" \"zyo\""));
    // Only speak and displayUI reach the Trace; grammar and createVoice calls appear only in
    // calls().
    EXPECT_EQ(
        traced, (QStringList{"speak 1 \"Hi\"", "engine-ui AddRemoveWord \"Sayo Custom Words Dictionary\" \"zyo\""}));
}

// --- voice -----------------------------------------------------------------

TEST_F(ScriptedEngineTest, AsyncSpeechRaisesStreamSentenceAndWordEventsAtThePace)
{
    ASSERT_EQ(engine.msPerWord(), 250);
    auto v = voice();
    EXPECT_EQ(v->speak("Hello world. How are you?", speakflags::Async), 1);
    EXPECT_EQ(v->runningState(), runningstate::Speaking);
    EXPECT_TRUE(log.isEmpty());
    // All five words fall within 1000 ms, each 250 ms after the last. A sentence event shares the
    // time of its first word, at positions 0 and 13.
    clock.advance(1000);
    EXPECT_EQ(v->runningState(), runningstate::Speaking);
    EXPECT_EQ(takeLog(),
        (QStringList{"0 start 1", "0 sentence 1 0", "0 word 1 0 5", "250 word 1 6 5", "500 sentence 1 13",
            "500 word 1 13 3", "750 word 1 17 3", "1000 word 1 21 3"}));
    // The last word starts at 1000 and lasts 250 ms, so the stream ends at 1250.
    clock.advance(250);
    EXPECT_EQ(v->runningState(), runningstate::Done);
    // The end position counts bytes of 1250 ms of 22 kHz 16-bit mono speaker audio.
    EXPECT_EQ(takeLog(), QStringList{"1250 end 1 55124"});
    // Stream numbers keep counting for the life of the voice.
    EXPECT_EQ(v->speak("Again", speakflags::Async), 2);
}

TEST_F(ScriptedEngineTest, WordPositionsAreUtf16AndPunctuationIsSpokenOnlyWhenAsked)
{
    struct Case {
        QString text;
        int flags;
        QStringList events; // after "start"
    };
    const QString emoji = QString::fromUtf8("I \xF0\x9F\x98\x80 you"); // a non-BMP character: two UTF-16 units
    // Positions and lengths count UTF-16 units, so after the two-unit character at 2, "you" starts
    // at 5. With flags 18 commas and stops are skipped, while flags 65 adds them as one-unit
    // words. "3.5" stays one word, but "e.g." splits into e and g and opens a sentence at 12. The
    // silence tag is skipped, so its only word sits at 21.
    const std::vector<Case> cases{
        {emoji, 0, {"sentence 1 0", "word 1 0 1", "word 1 2 2", "word 1 5 3"}},
        {"Hi, there! Don't go.", 18,
            {"sentence 2 0", "word 2 0 2", "word 2 4 5", "sentence 2 11", "word 2 11 5", "word 2 17 2"}},
        {"Hi, there! Don't go.", 65,
            {"sentence 3 0", "word 3 0 2", "word 3 2 1", "word 3 4 5", "word 3 9 1", "sentence 3 11", "word 3 11 5",
                "word 3 17 2", "word 3 19 1"}},
        {"3.5 is e.g. a number", 0,
            {"sentence 4 0", "word 4 0 3", "word 4 4 2", "word 4 7 1", "word 4 9 1", "sentence 4 12", "word 4 12 1",
                "word 4 14 6"}},
        {"<silence msec=\"500\"/>Go", 0, {"sentence 5 21", "word 5 21 2"}},
        {"<b>", 16, {"sentence 6 0", "word 6 0 3"}}, // plain text: the symbols are said
        {" - ", 0, {}},
    };
    auto v = voice();
    for (const Case& c : cases) {
        v->speak(c.text, c.flags);
        // 10000 ms is more than any case needs, so each stream ends before the next speak; one
        // voice is reused, so the stream numbers run 1 to 7.
        clock.advance(10000);
        QStringList got = takeLog();
        // Times and the stream's start and end are covered elsewhere.
        ASSERT_GE(got.size(), 2);
        got = got.mid(1, got.size() - 2);
        for (auto& line : got)
            line = line.section(' ', 1);
        EXPECT_EQ(got, c.events) << c.text.toStdString() << " flags " << c.flags;
    }
}

TEST_F(ScriptedEngineTest, PurgeEndsTheCurrentStreamDropsTheQueueAndStartsTheNewText)
{
    auto v = voice();
    EXPECT_EQ(v->speak("one two three", speakflags::Async), 1);
    EXPECT_EQ(v->speak("queued", speakflags::Async), 2);
    clock.advance(300); // inside "two"
    takeLog();
    // The purge ends stream 1 at once, drops queued stream 2 without any events and starts stream
    // 3.
    EXPECT_EQ(v->speak("stop now", speakflags::Async | speakflags::PurgeBeforeSpeak), 3);
    // advance(0) only delivers posted events; no time passes.
    clock.advance(0);
    // 300 ms spoken of stream 1, at 44.1 bytes per ms.
    EXPECT_EQ(takeLog(), (QStringList{"300 end 1 13230", "300 start 3", "300 sentence 3 0", "300 word 3 0 4"}));

    // Stopping with "" and flags 3 is a stream of its own, even when nothing plays any more.
    EXPECT_EQ(v->speak("", speakflags::Async | speakflags::PurgeBeforeSpeak), 4);
    // The purge ended stream 3 before any of its time elapsed, so nothing is playing and the state
    // is Done right away.
    EXPECT_EQ(v->runningState(), runningstate::Done);
    clock.advance(5000);
    // Stream 3 ends at position 0 because none of its audio was played.
    EXPECT_EQ(takeLog(), (QStringList{"300 end 3 0", "300 start 4", "300 end 4 0"}));
    EXPECT_EQ(v->speak("", speakflags::Async | speakflags::PurgeBeforeSpeak), 5);
    clock.runPosted();
    // Even with the voice idle, the stop gets its own start and end at the current time.
    EXPECT_EQ(takeLog(), (QStringList{"5300 start 5", "5300 end 5 0"}));
    EXPECT_EQ(v->speak("", speakflags::PurgeBeforeSpeak), 0) << "a synchronous stop of nothing raises nothing";
    clock.runPosted();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ScriptedEngineTest, QueuedStreamsFollowEachOtherAndAnEmptyTextIsAStreamToo)
{
    auto v = voice();
    v->speak("a b", speakflags::Async);
    v->speak("", speakflags::Async);
    v->speak("c", speakflags::Async);
    clock.advance(1000);
    // "a b" takes 500 ms (22050 bytes), the empty stream starts and ends at the same instant, and
    // "c" takes the next 250 ms.
    EXPECT_EQ(takeLog(),
        (QStringList{"0 start 1", "0 sentence 1 0", "0 word 1 0 1", "250 word 1 2 1", "500 end 1 22050", "500 start 2",
            "500 end 2 0", "500 start 3", "500 sentence 3 0", "500 word 3 0 1", "750 end 3 11024"}));
}

TEST_F(ScriptedEngineTest, PauseFreezesTheTimelineWithinTheWordAndResumeContinues)
{
    auto v = voice();
    v->speak("one two", speakflags::Async);
    clock.advance(100);
    v->pause();
    clock.advance(10000);
    EXPECT_EQ(v->runningState(), runningstate::Speaking);
    EXPECT_EQ(takeLog(), (QStringList{"0 start 1", "0 sentence 1 0", "0 word 1 0 3"}));
    v->resume();
    clock.advance(150);
    // The pause came 100 ms into "one", leaving 150 ms; after resume those run out first, so "two"
    // starts at 10100 + 150.
    EXPECT_EQ(takeLog(), QStringList{"10250 word 1 4 3"});
    clock.advance(250);
    // 22050 bytes is exactly 500 ms of speech, so the paused time adds nothing to the end
    // position.
    EXPECT_EQ(takeLog(), QStringList{"10500 end 1 22050"});
    EXPECT_EQ(v->runningState(), runningstate::Done);

    // Text spoken while paused waits for the resume.
    v->pause();
    v->speak("later", speakflags::Async);
    clock.advance(1000);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(v->runningState(), runningstate::Speaking);
    v->resume();
    clock.advance(0);
    // The held stream begins at the moment of resume, not when it was spoken.
    EXPECT_EQ(takeLog().value(0), "11500 start 2");
}

TEST_F(ScriptedEngineTest, SyncSpeechTakesItsTimeBeforeReturningAfterWhatIsQueued)
{
    auto v = voice();
    v->speak("a b", speakflags::Async);
    clock.advance(100);
    // A Sync speak advances the ManualClock itself: 400 ms remain of "a b", then 750 ms of "c d
    // e", so the clock ends at 1250.
    EXPECT_EQ(v->speak("c d e", speakflags::Sync), 2);
    EXPECT_EQ(clock.tickCount(), 500 + 750) << "the queue first, then the new text";
    EXPECT_EQ(v->runningState(), runningstate::Done);
    // The synchronous run's events are only posted, so every one of them carries 1250, the time it
    // is delivered.
    clock.runPosted();
    const QStringList got = takeLog();
    // The first three lines are the start, sentence and first word of stream 1, logged at 0 during
    // the earlier advance.
    ASSERT_EQ(got.size(), 11);
    EXPECT_EQ(got.mid(3),
        (QStringList{"1250 word 1 2 1", "1250 end 1 22050", "1250 start 2", "1250 sentence 2 0", "1250 word 2 0 1",
            "1250 word 2 2 1", "1250 word 2 4 1", "1250 end 2 33074"}));

    // 18: purge, then plain text, synchronously.
    v->speak("x y z", speakflags::Async);
    clock.advance(0);
    takeLog();
    EXPECT_EQ(v->speak("<b>", speakflags::PurgeBeforeSpeak | speakflags::IsNotXml), 4);
    // The purge ends stream 3 with nothing spoken, and "<b>" as plain text is one 250 ms word.
    EXPECT_EQ(clock.tickCount(), 1250 + 250);
    clock.runPosted();
    EXPECT_EQ(takeLog(),
        (QStringList{"1500 end 3 0", "1500 start 4", "1500 sentence 4 0", "1500 word 4 0 3", "1500 end 4 11024"}));
}

TEST_F(ScriptedEngineTest, WavOutputHoldsSilenceAsLongAsTheSpeech)
{
    auto v = voice();
    const QString path = dir.filePath("out.wav");
    ASSERT_TRUE(v->setAudioOutputFile(path, AudioFormat48kHz16BitStereo));
    v->speak("one two three four", speakflags::Sync);
    // After switching back to speakers, the following speech is expected not to reach the file.
    v->setAudioOutputSpeakers();
    v->speak("not recorded", speakflags::Sync);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    const qint64 dataBytes = 48000 * 4; // one second: four words
    // 44 header bytes plus one second of audio; the exact size also shows the second speak added
    // nothing.
    ASSERT_EQ(wav.size(), 44 + dataBytes);
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    EXPECT_EQ(wav.mid(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    EXPECT_EQ(u32(4), 36 + dataBytes);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 2);      // stereo
    EXPECT_EQ(u32(24), 48000u); // sample rate
    // Byte rate 48000 × 4 and block align 4 follow from two channels of 16-bit samples.
    EXPECT_EQ(u32(28), 192000u);
    EXPECT_EQ(u16(32), 4);
    EXPECT_EQ(u16(34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), dataBytes);
    // Fewer than half of the data bytes may be zero.
    EXPECT_LT(wav.mid(44).count('\0'), dataBytes / 2) << "a tone, not silence";

    EXPECT_FALSE(v->setAudioOutputFile(dir.filePath("no/such/folder/x.wav"), AudioFormat48kHz16BitStereo));
    // An unknown format number is refused, just as an unwritable path is.
    EXPECT_FALSE(v->setAudioOutputFile(dir.filePath("y.wav"), 99));
}

TEST_F(ScriptedEngineTest, VoiceSettingsAreClampedAndBoundsChecked)
{
    auto v = voice();
    v->setRate(25);
    // Rate is clamped to the range -10 to 10, and volume below to the range 0 to 100.
    EXPECT_EQ(v->rate(), 10);
    v->setRate(-11);
    EXPECT_EQ(v->rate(), -10);
    v->setVolume(150);
    EXPECT_EQ(v->volume(), 100);
    v->setVolume(-1);
    EXPECT_EQ(v->volume(), 0);
    const auto voices = v->voices();
    ASSERT_GE(voices.size(), 2u);
    EXPECT_EQ(voices[0].description, "Sayo Scripted Voice 1 (en-US)");
    EXPECT_EQ(v->currentVoice(), 0);
    EXPECT_TRUE(v->setVoice(1));
    // An index equal to the count is out of range; the failed setVoice calls leave voice 1
    // selected.
    EXPECT_FALSE(v->setVoice(static_cast<int>(voices.size())));
    EXPECT_FALSE(v->setVoice(-1));
    EXPECT_EQ(v->currentVoice(), 1);
}

} // namespace
