/*
 * Drives SphinxSpeechEngine with synthesized recordings written to a temporary raw file, which the
 * engine reads as its audio input. Contexts receive event callbacks and grammars. Each test pumps
 * the Qt event loop until the expected results arrive or 30 seconds pass. The command grammar is
 * written to disk first because grammars are loaded from files. The tests that need recognised
 * speech skip when speech tools are missing; the test for a missing input does not.
 */
#include "platform/linux/QtClock.h"
#include "platform/pocketsphinx/SphinxDecoder.h"
#include "platform/pocketsphinx/SphinxSpeechEngine.h"
#include "support/QtTestApp.h"
#include "support/SpokenAudio.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

// Words in <O> are optional. The spoken "open calculator" therefore has to match Open_Calculator
// with "open" and "the" filled or left out, and "close the window" matches Close_Window.
const char* CommandGrammar = R"(<GRAMMAR LANGID="409">
  <RULE NAME="Open_Calculator" TOPLEVEL="ACTIVE"><O>open</O><O>the</O>calculator</RULE>
  <RULE NAME="Close_Window" TOPLEVEL="ACTIVE">close <O>the</O> window</RULE>
  <RULE NAME="Scroll_Down" TOPLEVEL="ACTIVE">scroll down</RULE>
  <RULE NAME="Next_Window" TOPLEVEL="ACTIVE">next window</RULE>
</GRAMMAR>)";

} // namespace

TEST(SphinxSpeechEngine, RoutesEachCommandToTheContextThatHearsItsRule)
{
    testsupport::qtTestApp();
    if (const QString missing = testsupport::missingSpeechTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("commands.raw"));
    ASSERT_TRUE(testsupport::writeRaw(audio,
        testsupport::fliteRecording(
            {QStringLiteral("open calculator"), QStringLiteral("scroll down"), QStringLiteral("close the window")})));
    const QString grammarFile = dir.filePath(QStringLiteral("commands.xml"));
    QFile g(grammarFile);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(CommandGrammar);
    g.close();

    QtClock clock;
    Trace trace;
    SphinxSpeechEngine engine(clock, trace, {audio, false, {}});
    ASSERT_TRUE(engine.available()) << engine.reason().toStdString();

    // Two contexts load the same grammar; the second hears only what the first has switched off.
    auto first = engine.createSharedContext();
    auto second = engine.createSharedContext();
    QStringList heard;
    // The first two callback slots label each RecoResult with its context, plain or "false"; the
    // other three slots stay empty.
    first->setEvents({[&](const RecoResult& r) { heard << "first " + r.ruleName; },
        [&](const RecoResult& r) { heard << "first false " + r.ruleName; }, {}, {}, {}});
    second->setEvents({[&](const RecoResult& r) { heard << "second " + r.ruleName; },
        [&](const RecoResult& r) { heard << "second false " + r.ruleName; }, {}, {}, {}});
    RecoGrammar* a = first->createGrammar(1);
    RecoGrammar* b = second->createGrammar(1);
    ASSERT_TRUE(a->loadCommandsFromFile(grammarFile, true).ok);
    ASSERT_TRUE(b->loadCommandsFromFile(grammarFile, true).ok);
    EXPECT_EQ(a->rules(), QStringList({"Open_Calculator", "Close_Window", "Scroll_Down", "Next_Window"}));
    // After this only the second context's grammar is active, so every command should reach it.
    a->setState(0); // disabled: the first context hears nothing

    const QDeadlineTimer deadline(30000);
    // Each pass processes events for up to 50 ms. The loop stops after three entries or after 30
    // s, whichever comes first.
    while (heard.size() < 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // The exact list also shows that there were no false recognitions, that the first context
    // heard nothing, and that the order of speech was kept. Next_Window is never spoken.
    EXPECT_EQ(heard, QStringList({"second Open_Calculator", "second Scroll_Down", "second Close_Window"}));
}

TEST(SphinxSpeechEngine, ABadGrammarIsALoadErrorAndAMissingInputMakesItUnavailable)
{
    testsupport::qtTestApp();
    QTemporaryDir dir;
    QtClock clock;
    Trace trace;
    // The input file does not exist, so the engine must report itself unavailable and give a
    // reason.
    SphinxSpeechEngine engine(clock, trace, {dir.filePath(QStringLiteral("nothing.wav")), false, {}});
    EXPECT_FALSE(engine.available());
    EXPECT_FALSE(engine.reason().isEmpty());

    auto context = engine.createSharedContext(); // contexts exist without speech input
    RecoGrammar* g = context->createGrammar(1);
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The rule refers to a rule named "nowhere", which is never defined.
    f.write("<GRAMMAR><RULE NAME=\"x\" TOPLEVEL=\"ACTIVE\">open <RULEREF NAME=\"nowhere\"/></RULE></GRAMMAR>");
    f.close();
    const GrammarLoad load = g->loadCommandsFromFile(bad, true);
    EXPECT_FALSE(load.ok);
    // The error has to name the file, and a failed load must keep none of the file's rules.
    EXPECT_TRUE(load.error.contains(bad)) << load.error.toStdString();
    EXPECT_TRUE(g->rules().isEmpty());
}

TEST(SphinxSpeechEngine, DictationGivesHypothesesThenTheTextWithItsAlternates)
{
    testsupport::qtTestApp();
    if (const QString missing = testsupport::missingSpeechTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("dictation.raw"));
    ASSERT_TRUE(
        testsupport::writeRaw(audio, testsupport::fliteRecording({QStringLiteral("please send the report today")})));

    QtClock clock;
    Trace trace;
    SphinxSpeechEngine engine(clock, trace, {audio, false, {}});
    auto context = engine.createSharedContext();
    int hypotheses = 0;
    std::optional<RecoResult> final;
    // Slot one records the final result and slot three counts hypotheses.
    context->setEvents({[&](const RecoResult& r) { final = r; }, {}, [&](const RecoResult&) { ++hypotheses; }, {}, {}});
    RecoGrammar* g = context->createGrammar(1);
    ASSERT_TRUE(g->dictationLoad());
    ASSERT_TRUE(g->dictationSetState(1));

    const QDeadlineTimer deadline(30000);
    while (!final && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(final);
    EXPECT_GE(hypotheses, 1);
    EXPECT_TRUE(final->text.contains(QStringLiteral("report"))) << final->text.toStdString();
    ASSERT_FALSE(final->alternates.isEmpty());
    // The engine's alternates start with the final text itself, so up to five entries are allowed
    // here. The DictationResult alternates checked in the dictation tests exclude the text and
    // allow up to four.
    EXPECT_EQ(final->alternates.first(), final->text);
    EXPECT_LE(final->alternates.size(), 5);
}
