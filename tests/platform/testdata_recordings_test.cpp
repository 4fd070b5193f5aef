// The recognizer on real recordings: the pocketsphinx-testdata package (people, not a synthetic voice).
#include "platform/grammar/GrammarXml.h"
#include "platform/linux/AudioInput.h"
#include "platform/pocketsphinx/GrammarCompiler.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SphinxDecoder.h"
#include "platform/pocketsphinx/SphinxDictation.h"
#include "support/SpokenAudio.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <algorithm>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

// goforward.raw in this directory serves as the sign that the package is installed.
const QString TestData = QStringLiteral("/usr/share/pocketsphinx/test/data");

// Why these tests cannot run here, or empty.
QString missing()
{
    // This check runs first, so the package message wins when both the recordings and the model
    // are missing.
    if (!QFileInfo::exists(TestData + "/goforward.raw"))
        return QStringLiteral("pocketsphinx-testdata is not installed");
    const ModelPaths paths = ModelPaths::installed();
    // The model must exist and the language model must be a regular file, because dictation loads
    // it.
    if (!paths.exists() || !QFileInfo(paths.lm).isFile())
        return QStringLiteral("the pocketsphinx en-us model is not installed");
    return {};
}

std::vector<std::int16_t> readRecording(const QString& path)
{
    QString error;
    auto input = AudioInput::open(path, false, &error);
    // A recording that cannot be opened gives an empty vector, which the tests reject with
    // ASSERT_FALSE(audio.empty()).
    return input ? testsupport::readAll(*input) : std::vector<std::int16_t>{};
}

// Fed in uneven pieces, as a microphone delivers them.
template <typename Feed> void feedInPieces(const std::vector<std::int16_t>& audio, Feed feed)
{
    // Pieces alternate 700 and 2300 samples and the last is cut short. For 6000 samples the pieces
    // are 700, 2300, 700 and 1300.
    size_t piece = 700;
    for (size_t at = 0; at < audio.size(); at += piece, piece = piece == 700 ? 2300 : 700)
        feed(audio.data() + at, std::min(piece, audio.size() - at));
}

QString dictate(SphinxDictation& dictation, const std::vector<std::int16_t>& audio)
{
    // Hypotheses are not needed here; only final texts count.
    const auto ignore = [](const QString&) {};
    QStringList text;
    feedInPieces(audio, [&](const std::int16_t* s, size_t n) {
        for (const DictationResult& r : dictation.process(s, n, ignore))
            text += r.text;
    });
    for (const DictationResult& r : dictation.finish(ignore))
        text += r.text;
    // Results from process() and finish() are joined with single blanks, in the order they
    // arrived.
    return text.join(' ');
}

// Gives the raw edit distance over words, not a rate. A fresh row is built for each reference
// word. For "go forward ten meters" against "go forward ten" the result is 1.
int wordErrors(const QStringList& ref, const QStringList& hyp)
{
    std::vector<int> row(size_t(hyp.size()) + 1);
    for (int j = 0; j <= hyp.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= ref.size(); ++i) {
        std::vector<int> next(row.size());
        next[0] = i;
        for (int j = 1; j <= hyp.size(); ++j)
            next[size_t(j)] = std::min(
                {row[size_t(j)] + 1, next[size_t(j) - 1] + 1, row[size_t(j) - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
        row = std::move(next);
    }
    return row.back();
}

class TestdataRecordings : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = missing(); !why.isEmpty())
            GTEST_SKIP() << "testdata recognizer tests skipped: " << why.toStdString();
    }
};

TEST_F(TestdataRecordings, DictationGetsMostWordsRight)
{
    QString error;
    auto dictation = SphinxDictation::create(ModelPaths::installed(), &error);
    ASSERT_NE(dictation, nullptr) << error.toStdString();
    const std::vector<std::pair<QString, QString>> recordings = {
        {"goforward.raw", "go forward ten meters"},
        {"something.raw", "go somewhere and do something"},
        {"cards/002.wav", "four queen of clubs"},
        {"cards/005.wav", "eight of spades four of clubs seven of hearts"},
    };
    int errors = 0;
    int words = 0;
    for (const auto& [file, reference] : recordings) {
        const std::vector<std::int16_t> audio = readRecording(TestData + "/" + file);
        ASSERT_FALSE(audio.empty()) << file.toStdString();
        const QString heard = dictate(*dictation, audio);
        const QStringList ref = reference.split(' ');
        // The references are lowercase, so the heard text is lowered before comparing.
        errors += wordErrors(ref, heard.toLower().split(' ', Qt::SkipEmptyParts));
        words += int(ref.size());
        std::printf("  %s: \"%s\"\n", qPrintable(file), qPrintable(heard));
    }
    // 3 of 22 words wrong when measured; the language model is general English, the cards are a card game.
    EXPECT_LE(errors * 100, words * 35) << errors << " of " << words << " words wrong";
}

// Every recording goes through both a grammar decoder and dictation. The grammar decoder must find
// at least one utterance in each, and dictation must produce some text.
TEST_F(TestdataRecordings, EveryRecordingDecodesWithoutHarm)
{
    QString error;
    Pronunciations dictionary;
    ASSERT_TRUE(dictionary.loadDictionary(ModelPaths::installed().dict, &error)) << error.toStdString();
    const grammar::LoadResult parsed = grammar::parseGrammar(R"(<GRAMMAR>
<RULE NAME="Go" TOPLEVEL="ACTIVE">go <L><P>forward</P><P>back</P></L> <O>ten meters</O></RULE>
<RULE NAME="Card" TOPLEVEL="ACTIVE"><L><P>ten</P><P>four</P><P>seven</P></L> of clubs</RULE></GRAMMAR>)");
    ASSERT_TRUE(parsed.ok());
    // The grammar is paired with the names of the rules to compile, and the words are looked up in
    // the loaded dictionary.
    const CompileResult compiled = compileRules({{&*parsed.grammar, {"Go", "Card"}}}, dictionary);
    ASSERT_TRUE(compiled.ok()) << compiled.error.toStdString();
    auto decoder = SphinxDecoder::create(ModelPaths::installed(), &error);
    ASSERT_NE(decoder, nullptr) << error.toStdString();
    ASSERT_TRUE(decoder->setGrammar(*compiled.grammar, &error)) << error.toStdString();
    auto dictation = SphinxDictation::create(ModelPaths::installed(), &error);
    ASSERT_NE(dictation, nullptr) << error.toStdString();

    int files = 0;
    // .wav and .raw files are searched recursively, which reaches cards/ and any other
    // subdirectories.
    QDirIterator it(TestData, {"*.wav", "*.raw"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        const std::vector<std::int16_t> audio = readRecording(path);
        ASSERT_FALSE(audio.empty());
        size_t utterances = 0;
        // Utterances found while feeding are added to those that finish() returns for the rest.
        feedInPieces(audio, [&](const std::int16_t* s, size_t n) { utterances += decoder->process(s, n).size(); });
        utterances += decoder->finish().size();
        EXPECT_GE(utterances, 1u); // every recording holds speech
        EXPECT_FALSE(dictate(*dictation, audio).isEmpty());
        ++files;
    }
    // This guards against an iterator that found almost nothing, which would make the loop pass
    // emptily.
    EXPECT_GE(files, 10);
}

TEST_F(TestdataRecordings, DictationWithUserWordsDecodesEveryRecording)
{
    // Run under valgrind to check the user's words never reach the shipped language model (see SphinxDictation).
    QString error;
    auto dictation = SphinxDictation::create(ModelPaths::installed(), &error);
    ASSERT_NE(dictation, nullptr) << error.toStdString();
    const std::map<QString, QString> words = {{"zorblat", "Z AO R B L AE T"}, {"quindle", "K W IH N D AH L"},
        {"flumox", "F L UW M AA K S"}, {"tomato", "T AH M AA T OW"}, {"spadex", "S P EY D EH K S"}};
    // An empty list of refused words means all five were accepted, including "tomato", which is
    // already in the vocabulary.
    ASSERT_TRUE(dictation->setUserWords(words).isEmpty());

    int files = 0;
    QDirIterator it(TestData, {"*.wav", "*.raw"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        const std::vector<std::int16_t> audio = readRecording(path);
        ASSERT_FALSE(audio.empty());
        const QString heard = dictate(*dictation, audio);
        EXPECT_FALSE(heard.isEmpty());
        std::printf("  %s: \"%s\"\n", qPrintable(QFileInfo(path).fileName()), qPrintable(heard));
        // Halfway, a word goes and another comes, as the dialog's Remove and Add do.
        if (++files == 6) {
            std::map<QString, QString> changed = words;
            changed.erase("quindle");
            changed.emplace("brastic", "B R AE S T IH K");
            ASSERT_TRUE(dictation->setUserWords(changed).isEmpty());
        }
    }
    EXPECT_GE(files, 10);
}

TEST_F(TestdataRecordings, AGrammarOfTheSentenceRecognisesIt)
{
    QString error;
    Pronunciations dictionary;
    ASSERT_TRUE(dictionary.loadDictionary(ModelPaths::installed().dict, &error)) << error.toStdString();
    const grammar::LoadResult parsed = grammar::parseGrammar(R"(<GRAMMAR>
<RULE NAME="Forward" TOPLEVEL="ACTIVE">go forward <L><P>ten</P><P>five</P><P>twenty</P></L> meters</RULE>
<RULE NAME="Back" TOPLEVEL="ACTIVE">go back <L><P>ten</P><P>five</P></L> meters</RULE>
<RULE NAME="Turn" TOPLEVEL="ACTIVE">turn <L><P>left</P><P>right</P></L></RULE>
<RULE NAME="Halt" TOPLEVEL="ACTIVE">stop</RULE></GRAMMAR>)");
    ASSERT_TRUE(parsed.ok());
    const CompileResult compiled = compileRules({{&*parsed.grammar, {"Forward", "Back", "Turn", "Halt"}}}, dictionary);
    ASSERT_TRUE(compiled.ok()) << compiled.error.toStdString();
    auto decoder = SphinxDecoder::create(ModelPaths::installed(), &error);
    ASSERT_NE(decoder, nullptr) << error.toStdString();
    ASSERT_TRUE(decoder->setGrammar(*compiled.grammar, &error)) << error.toStdString();

    const std::vector<std::int16_t> audio = readRecording(TestData + "/goforward.raw");
    // Here the whole recording goes in one call, unlike the uneven pieces of the other tests.
    std::vector<Utterance> heard = decoder->process(audio.data(), audio.size());
    for (const Utterance& u : decoder->finish())
        heard.push_back(u);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].ruleName, "Forward");
    EXPECT_EQ(heard[0].text, "go forward ten meters");
    // accepted is checked last, and on failure the utterance's confidence is printed.
    EXPECT_TRUE(heard[0].accepted) << "confidence " << heard[0].confidence;
}

} // namespace
