/*
 * Runs the pocketsphinx-based recognizer on synthesized speech. Once per suite, it loads the
 * pronunciation dictionary, creates one decoder, parses an XML grammar with one active rule per
 * command, compiles those rules and sets them on the decoder. Each test feeds audio from
 * testsupport::fliteSpeech in a named voice through process and finish, then checks the rule
 * names, texts, acceptance and sample ranges it reports. Tests that change the shared decoder's
 * grammar or threshold put it back before asserting, so a failed assertion cannot leave later
 * tests with different settings. If missingSpeechTools returns a reason, every test is skipped.
 */
#include "platform/grammar/GrammarXml.h"
#include "platform/pocketsphinx/GrammarCompiler.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SphinxDecoder.h"
#include "support/SpokenAudio.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

// Commands like the desktop's, one rule each; the rule name is the phrase with blanks as "_".
const QStringList Commands = {
    "open calculator",
    "close window",
    "next window",
    "previous window",
    "scroll down",
    "scroll up",
    "computer",
    "maximise window",
    "minimise window",
    "show desktop",
    "open file",
    "save file",
    "print",
    "go back",
    "go forward",
    "refresh",
    "copy",
    "paste",
    "undo",
    "empty recycle bin",
};

// Sentences that use none of the command phrases, used to measure how often speech is wrongly
// accepted.
const QStringList OutOfGrammar = {
    "the weather is lovely today",
    "my sister bought a new bicycle",
    "please remember to feed the cat",
    "we drove to the mountains last summer",
    "this soup needs a little more salt",
    "a thousand birds flew over the lake",
    "he forgot his umbrella at the station",
    "the meeting starts at half past nine",
};

// Copies the phrase before replacing, so "open calculator" becomes "open_calculator" and Commands
// itself is untouched.
QString ruleName(const QString& phrase)
{
    return QString(phrase).replace(' ', '_');
}

// Builds one top-level active RULE per command, named by ruleName and whose body is the phrase
// itself.
QByteArray commandGrammar()
{
    QByteArray xml = "<GRAMMAR>\n";
    for (const QString& c : Commands)
        xml += "<RULE NAME=\"" + ruleName(c).toUtf8() + "\" TOPLEVEL=\"ACTIVE\">" + c.toUtf8() + "</RULE>\n";
    return xml + "</GRAMMAR>\r\n";
}

// process returns the utterances it completes while reading the buffer. finish returns whatever is
// left, typically the last utterance, so both are joined in order.
std::vector<Utterance> decode(SphinxDecoder& decoder, const std::vector<int16_t>& audio)
{
    std::vector<Utterance> all = decoder.process(audio.data(), audio.size());
    const std::vector<Utterance> rest = decoder.finish();
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

class SphinxDecoderTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. When tools are missing it returns early with the pointers
    // still null, and SetUp then skips every test so none of them is touched.
    static void SetUpTestSuite()
    {
        s_skip = testsupport::missingSpeechTools();
        if (!s_skip.isEmpty())
            return;
        QString error;
        s_dictionary = new Pronunciations;
        // The dictionary must be loaded before compileRules, which looks up pronunciations in it.
        ASSERT_TRUE(s_dictionary->loadDictionary(ModelPaths::installed().dict, &error)) << error.toStdString();
        s_decoder = SphinxDecoder::create(ModelPaths::installed(), &error).release();
        ASSERT_NE(s_decoder, nullptr) << error.toStdString();
        s_grammar = new grammar::Grammar(*grammar::parseGrammar(commandGrammar()).grammar);
        QStringList names;
        for (const QString& c : Commands)
            names += ruleName(c);
        const CompileResult compiled = compileRules({{s_grammar, names}}, *s_dictionary);
        ASSERT_TRUE(compiled.ok()) << compiled.error.toStdString();
        s_compiled = new CompiledGrammar(*compiled.grammar);
        ASSERT_TRUE(s_decoder->setGrammar(*s_compiled, &error)) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also works when setup returned early.
        delete s_decoder;
        delete s_compiled;
        delete s_grammar;
        delete s_dictionary;
    }
    void SetUp() override
    {
        if (!s_skip.isEmpty())
            GTEST_SKIP() << "real-audio recognizer tests skipped: " << s_skip.toStdString();
    }

    static inline QString s_skip;
    static inline Pronunciations* s_dictionary = nullptr;
    static inline SphinxDecoder* s_decoder = nullptr;
    static inline grammar::Grammar* s_grammar = nullptr;
    static inline CompiledGrammar* s_compiled = nullptr;
};

TEST_F(SphinxDecoderTest, WordsMissingFromTheDictionaryGetPronunciations)
{
    // cmudict lacks the British spellings; they are recognised in the two-voice test below.
    std::vector<QString> extra;
    // Words not found in the dictionary are given generated pronunciations and listed in
    // extraWords.
    for (const auto& [word, phones] : s_compiled->extraWords)
        extra.push_back(word);
    EXPECT_EQ(extra, (std::vector<QString>{"maximise", "minimise"}));
}

TEST_F(SphinxDecoderTest, NewGrammarReplacesTheRulesAndTheirNames)
{
    const grammar::Grammar other = *grammar::parseGrammar(R"(<GRAMMAR>
<RULE NAME="Back_Again" TOPLEVEL="ACTIVE">go back</RULE>
<RULE NAME="Onwards" TOPLEVEL="ACTIVE">go forward</RULE></GRAMMAR>)")
                                        .grammar;
    // The new grammar reuses phrases from the command set under different rule names, so the
    // reported name shows which grammar is active.
    const CompileResult compiled = compileRules({{&other, {"Back_Again", "Onwards"}}}, *s_dictionary);
    ASSERT_TRUE(compiled.ok()) << compiled.error.toStdString();
    QString error;
    ASSERT_TRUE(s_decoder->setGrammar(*compiled.grammar, &error)) << error.toStdString();
    const auto got = decode(*s_decoder, testsupport::fliteSpeech("slt", "go back"));
    // The command grammar is restored before any assertion. A failing ASSERT returns early and
    // would otherwise leave the shared decoder on this two-rule grammar.
    ASSERT_TRUE(s_decoder->setGrammar(*s_compiled, &error)) << error.toStdString();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].ruleName, "Back_Again");
    EXPECT_EQ(got[0].text, "go back");
    // After the restore, the same audio is reported under the command grammar's rule name.
    EXPECT_EQ(decode(*s_decoder, testsupport::fliteSpeech("slt", "go back")).at(0).ruleName, "go_back");
}

TEST_F(SphinxDecoderTest, RecognisesCommandsWithTheirRuleInTwoVoices)
{
    for (const QString voice : {"slt", "rms"}) {
        int right = 0;
        int accepted = 0;
        for (const QString& command : Commands) {
            const std::vector<Utterance> result = decode(*s_decoder, testsupport::fliteSpeech(voice, command));
            // A command counts as right only if it yields exactly one utterance with the command's
            // rule. Acceptance is counted only on top of that.
            const bool ok = result.size() == 1 && result[0].ruleName == ruleName(command);
            right += ok;
            accepted += ok && result[0].accepted;
            // Misses and rejections are printed with every utterance heard, so a failing run shows
            // what was recognised instead.
            if (!ok || !result[0].accepted) {
                std::printf("  %s \"%s\":", qPrintable(voice), qPrintable(command));
                for (const Utterance& u : result)
                    std::printf(" [%s \"%s\" %.1f]", qPrintable(u.ruleName), qPrintable(u.text), u.confidence);
                std::printf("\n");
            }
        }
        std::printf(
            "voice %s: %d/%d right rule, %d accepted\n", qPrintable(voice), right, int(Commands.size()), accepted);
        // Requires at least 90% right: with 20 commands that is 18. The next line requires 80%
        // accepted, which is 16.
        EXPECT_GE(right * 10, Commands.size() * 9) << voice.toStdString();
        EXPECT_GE(accepted * 10, Commands.size() * 8) << voice.toStdString();
    }
}

TEST_F(SphinxDecoderTest, RejectsMostOutOfGrammarSpeech)
{
    int utterances = 0;
    int accepted = 0;
    for (const QString& sentence : OutOfGrammar) {
        // A different voice from the command tests. One sentence may produce no utterance or
        // several, so the count is per utterance.
        for (const Utterance& u : decode(*s_decoder, testsupport::fliteSpeech("awb", sentence))) {
            ++utterances;
            accepted += u.accepted;
            std::printf("  \"%s\" → %s \"%s\" %.1f%s\n", qPrintable(sentence), qPrintable(u.ruleName),
                qPrintable(u.text), u.confidence, u.accepted ? " ACCEPTED" : "");
        }
    }
    std::printf("out of grammar: %d of %d utterances accepted\n", accepted, utterances);
    EXPECT_GT(utterances, 0);
    // At most a quarter may be accepted: with 12 utterances, 3 are allowed.
    EXPECT_LE(accepted * 4, utterances);
}

TEST_F(SphinxDecoderTest, CutsContinuousAudioIntoUtterancesInOrder)
{
    std::vector<int16_t> stream;
    for (const char* c : {"scroll down", "copy", "go back"}) {
        const std::vector<int16_t> part = testsupport::fliteSpeech("rms", c);
        stream.insert(stream.end(), part.begin(), part.end());
    }
    // Fed in uneven pieces, as a microphone delivers them.
    std::vector<Utterance> got;
    // Pieces are 1000 samples long, and min shortens the last one to what remains, so no read goes
    // past the stream.
    for (size_t at = 0; at < stream.size(); at += 1000) {
        const auto done = s_decoder->process(stream.data() + at, std::min<size_t>(1000, stream.size() - at));
        got.insert(got.end(), done.begin(), done.end());
    }
    const auto rest = s_decoder->finish();
    got.insert(got.end(), rest.begin(), rest.end());
    for (const Utterance& u : got)
        std::printf("  %s \"%s\" %lld..%lld\n", qPrintable(u.ruleName), qPrintable(u.text), qint64(u.startSample),
            qint64(u.endSample));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].ruleName, "scroll_down");
    EXPECT_EQ(got[0].text, "scroll down");
    EXPECT_EQ(got[1].ruleName, "copy");
    EXPECT_EQ(got[2].ruleName, "go_back");
    // Each utterance must have a nonempty range and start no earlier than the previous one ended.
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_LT(got[i].startSample, got[i].endSample);
        if (i > 0) {
            EXPECT_GE(got[i].startSample, got[i - 1].endSample);
        }
    }
    EXPECT_LE(got[2].endSample, qint64(stream.size()));
}

TEST_F(SphinxDecoderTest, ThresholdDecidesAcceptance)
{
    const std::vector<int16_t> audio = testsupport::fliteSpeech("slt", "next window");
    // 1e9 is set so high that nothing can pass. The rule is still reported, but with accepted
    // false.
    s_decoder->setThreshold(1e9);
    const auto strict = decode(*s_decoder, audio);
    // Restored before the assertions, for the same reason as the grammar restore above.
    s_decoder->setThreshold(DefaultThreshold);
    ASSERT_EQ(strict.size(), 1u);
    EXPECT_EQ(strict[0].ruleName, "next_window");
    EXPECT_FALSE(strict[0].accepted);
}

TEST(SphinxDecoderSetup, MissingModelGivesAMessage)
{
    QString error;
    // Paths that do not exist make create return null and fill in error.
    EXPECT_EQ(SphinxDecoder::create({"/nonexistent/hmm", "/nonexistent/dict", {}}, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

// The wake words: "computer" is spotted as a keyword, "hey" stays a grammar rule; both follow the active rules.
TEST(SphinxWakeWords, TheLongWordIsSpottedOnlyWhileItsRuleIsActive)
{
    // Builds its own dictionary and decoder rather than using the suite's, so it checks for the
    // tools itself.
    if (const QString why = testsupport::missingSpeechTools(); !why.isEmpty())
        GTEST_SKIP() << "real-audio recognizer tests skipped: " << why.toStdString();
    QString error;
    Pronunciations dictionary;
    ASSERT_TRUE(dictionary.loadDictionary(ModelPaths::installed().dict, &error)) << error.toStdString();
    const grammar::LoadResult wake = grammar::parseGrammar(R"(<GRAMMAR>
<RULE NAME="Computer" TOPLEVEL="ACTIVE">computer</RULE>
<RULE NAME="Hey" TOPLEVEL="ACTIVE"><L><P>hey</P><P>hey computer</P></L></RULE></GRAMMAR>)");
    ASSERT_TRUE(wake.ok());
    // One compile has both rules active and the other only Hey, to show the keyword appears only
    // while its rule is active.
    const CompileResult both = compileRules({{&*wake.grammar, {"Computer", "Hey"}}}, dictionary);
    const CompileResult heyOnly = compileRules({{&*wake.grammar, {"Hey"}}}, dictionary);
    ASSERT_TRUE(both.ok() && heyOnly.ok());
    // The keyword map goes from the spoken word to its rule name, while Hey alone stays in
    // tagToRule.
    EXPECT_EQ(both.grammar->keywords, (std::map<QString, QString>{{"computer", "Computer"}}));
    EXPECT_EQ(both.grammar->tagToRule.size(), 1u);
    EXPECT_TRUE(heyOnly.grammar->keywords.empty());

    auto decoder = SphinxDecoder::create(ModelPaths::installed(), &error);
    ASSERT_NE(decoder, nullptr) << error.toStdString();
    const std::vector<int16_t> computer = testsupport::fliteSpeech("slt", "computer");
    ASSERT_TRUE(decoder->setGrammar(*both.grammar, &error)) << error.toStdString();
    const std::vector<Utterance> heard = decode(*decoder, computer);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].ruleName, "Computer");
    EXPECT_TRUE(heard[0].accepted);
    EXPECT_LT(heard[0].startSample, heard[0].endSample);
    const std::vector<Utterance> hey = decode(*decoder, testsupport::fliteSpeech("slt", "hey"));
    ASSERT_EQ(hey.size(), 1u);
    EXPECT_EQ(hey[0].ruleName, "Hey");

    ASSERT_TRUE(decoder->setGrammar(*heyOnly.grammar, &error)) << error.toStdString();
    // With only Hey active, the same audio may still match Hey, but it must never be accepted as
    // Computer.
    for (const Utterance& u : decode(*decoder, computer))
        EXPECT_FALSE(u.ruleName == "Computer" && u.accepted);
}

} // namespace
