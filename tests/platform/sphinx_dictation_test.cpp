/*
 * Runs pocketsphinx dictation on synthesized speech and checks the results against the text that
 * was spoken. words() and wordErrorRate() turn text into lowercase word lists and score how far
 * one list is from another. decode() feeds samples to a SphinxDictation in 100 ms chunks and logs
 * hypotheses and results in the order they arrive. The fixture creates one SphinxDictation that
 * every test in the suite shares, and it skips them all when testsupport::missingSpeechTools names
 * something absent. The user-word tests finish with setUserWords({}), which leaves the shared user
 * list empty for whatever test runs next.
 */
#include "platform/linux/AudioInput.h"
#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SphinxDictation.h"
#include "support/SpokenAudio.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

// Case and punctuation are dropped so that recogniser output can be compared with the reference
// sentences.
QStringList words(const QString& text)
{
    QString plain = text.toLower();
    // Everything except a–z, apostrophe and blank becomes a blank, so "Hello, World!" splits to
    // ["hello", "world"] and digits vanish too.
    plain.replace(QRegularExpression("[^a-z' ]"), " ");
    return plain.split(' ', Qt::SkipEmptyParts);
}

// Word error rate: edit distance over words / reference length.
double wordErrorRate(const QStringList& reference, const QStringList& hypothesis)
{
    // The edit-distance table is kept as a single row. row[j] = j is the cost of reaching the
    // first j hypothesis words from no reference words, which takes j insertions.
    std::vector<int> row(size_t(hypothesis.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        // diagonal keeps the previous row's value at j-1 before it is overwritten, because the
        // substitution cost needs it.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= hypothesis.size(); ++j) {
            const int above = row[size_t(j)];
            const int substitute = diagonal + (reference[i - 1] == hypothesis[j - 1] ? 0 : 1);
            // This takes the cheapest of a match or substitution, a deletion (above + 1) and an
            // insertion (left + 1).
            row[size_t(j)] = std::min({substitute, above + 1, row[size_t(j - 1)] + 1});
            diagonal = above;
        }
    }
    // For reference "a b c d" and hypothesis "a x c", the distance is 2 (b→x and a dropped d), so
    // the rate is 2/4 = 0.5. An empty reference gives 0 rather than dividing by zero, and an empty
    // hypothesis gives 1.
    return reference.isEmpty() ? 0.0 : double(row.back()) / double(reference.size());
}

// What a decoder reported for some audio, in order: "H:text" for hypotheses, "R:text" for results.
struct Decoded {
    // Each DictationResult from process() and finish(), in order, so that index i lines up with
    // the i-th spoken sentence.
    std::vector<DictationResult> results;
    QStringList events;
};

Decoded decode(SphinxDictation& dictation, const std::vector<int16_t>& audio)
{
    Decoded out;
    // The same callback goes to every process() and finish() call, so hypotheses land in events
    // between the results they precede.
    auto onHypothesis = [&out](const QString& text) { out.events += "H:" + text; };
    auto take = [&out](const std::vector<DictationResult>& results) {
        for (const DictationResult& r : results) {
            out.events += "R:" + r.text;
            out.results.push_back(r);
        }
    };
    // Chunks of 100 ms, as the audio input delivers them.
    for (size_t at = 0; at < audio.size(); at += AudioInput::SampleRate / 10)
        take(dictation.process(
            audio.data() + at, std::min<size_t>(AudioInput::SampleRate / 10, audio.size() - at), onHypothesis));
    // finish() runs once, after the last chunk. Its results go through take like the others, so
    // they come after every process() result in events.
    take(dictation.finish(onHypothesis));
    return out;
}

TEST(RecognisedWordsTest, FillersAndPronunciationMarksAreRemoved)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<s> hello <sil> world </s>", "hello world"},
        {"[NOISE] read(2) the ++BREATH++ book(3)", "read the book"},
        {"  spaced   out  ", "spaced out"},
        {"<sil> [NOISE]", ""},
        {"", ""},
        {"(NULL)", ""},
    };
    // A failing case prints its input.
    for (const auto& c : cases)
        EXPECT_EQ(cleanRecognisedWords(c.in), QString::fromUtf8(c.out)) << c.in;
}

TEST(RecognisedWordsTest, WordErrorRateOfTheTestItself)
{
    EXPECT_DOUBLE_EQ(wordErrorRate({"a", "b", "c", "d"}, {"a", "x", "c"}), 0.5);
    EXPECT_DOUBLE_EQ(wordErrorRate({"a", "b"}, {"a", "b"}), 0.0);
}

// s_dictation is created once for the suite and deleted in TearDownTestSuite. SetUp skips each
// test while s_skip is non-empty, so no test touches s_dictation unless the speech tools were
// found.
class SphinxDictationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_skip = testsupport::missingSpeechTools();
        if (!s_skip.isEmpty())
            return;
        QString error;
        // release() hands ownership to the static raw pointer, and TearDownTestSuite frees it.
        s_dictation = SphinxDictation::create(ModelPaths::installed(), &error).release();
        ASSERT_NE(s_dictation, nullptr) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_dictation;
        s_dictation = nullptr;
    }
    void SetUp() override
    {
        if (!s_skip.isEmpty())
            GTEST_SKIP() << "real-audio dictation tests skipped: " << s_skip.toStdString();
    }

    // Stays empty when the speech tools are present; otherwise it holds the reason the suite is
    // skipped.
    static inline QString s_skip;
    static inline SphinxDictation* s_dictation = nullptr;
};

TEST_F(SphinxDictationTest, MissingModelGivesAMessage)
{
    // Only the language model path is broken, so the error message has to name that part.
    ModelPaths paths = ModelPaths::installed();
    paths.lm = "/nonexistent/en-us.lm.bin";
    QString error;
    EXPECT_EQ(SphinxDictation::create(paths, &error), nullptr);
    EXPECT_TRUE(error.contains("language model")) << error.toStdString();
}

TEST_F(SphinxDictationTest, DictatesSentencesWithHypothesesAndAlternates)
{
    const QStringList sentences = {
        "the weather is lovely today",
        "my sister bought a new bicycle",
        "please remember to feed the cat",
    };
    std::vector<int16_t> audio;
    for (const QString& s : sentences) {
        const std::vector<int16_t> part = testsupport::fliteSpeech("slt", s, 0.5, 1.0);
        ASSERT_FALSE(part.empty()) << "flite failed for " << s.toStdString();
        audio.insert(audio.end(), part.begin(), part.end());
    }
    // The three sentences are decoded as one stream, and each one must come out as exactly one
    // result.
    const Decoded got = decode(*s_dictation, audio);
    // Prints the event trace, for example "H:the weather | R:the weather is lovely today | …", so
    // it can be inspected when the thresholds fail.
    std::printf("  %s\n", qPrintable(got.events.join(" | ")));
    ASSERT_EQ(got.results.size(), size_t(sentences.size()));

    QStringList spoken;
    QStringList heard;
    qint64 previousEnd = 0;
    for (size_t i = 0; i < got.results.size(); ++i) {
        const DictationResult& r = got.results[i];
        spoken += words(sentences[qsizetype(i)]);
        heard += words(r.text);
        EXPECT_LE(r.alternates.size(), 4);
        // Building a set from the alternates and comparing sizes shows that no alternate is
        // repeated.
        EXPECT_EQ(QSet<QString>(r.alternates.begin(), r.alternates.end()).size(), r.alternates.size());
        EXPECT_FALSE(r.alternates.contains(r.text));
        for (const QString& alternate : r.alternates)
            EXPECT_EQ(alternate, alternate.simplified()) << "fillers or marks left in " << alternate.toStdString();
        // Results must follow one another in sample position: each starts after the previous one
        // ends and has a positive length.
        EXPECT_LT(previousEnd, r.startSample);
        EXPECT_LT(r.startSample, r.endSample);
        previousEnd = r.endSample;
    }
    // The score is taken over all three sentences together, so a word lost at a sentence boundary
    // still counts.
    const double wer = wordErrorRate(spoken, heard);
    std::printf("  WER %.1f%%\n", wer * 100);
    EXPECT_LE(wer, 0.35);

    // Each result comes after at least one running guess of its own.
    qsizetype sinceResult = 0;
    // A pattern such as H H R H R passes. In H R R, the second R has no hypothesis of its own
    // since the last result, so it fails.
    for (const QString& event : got.events) {
        if (event.startsWith("R:")) {
            EXPECT_GT(sinceResult, 0) << "no hypothesis before " << event.toStdString();
            sinceResult = 0;
        } else {
            ++sinceResult;
        }
    }
}

TEST_F(SphinxDictationTest, SpokenPunctuationBecomesMarks)
{
    // The words around the marks may come out differently; the marks and their places must not. (The shipped
    // language model hears "comma" poorly: "hello comma world" comes out as "hello commonwealth".)
    const struct {
        const char* spoken;
        const char* contains;
        char last;
    } cases[] = {
        {"please call me tomorrow period", "tomorrow", '.'},
        {"is it raining question mark", "raining", '?'},
    };
    for (const auto& c : cases) {
        const Decoded got = decode(*s_dictation, testsupport::fliteSpeech("slt", c.spoken, 0.5, 1.0));
        ASSERT_EQ(got.results.size(), 1u) << c.spoken;
        const QString text = got.results[0].text;
        std::printf("  %s -> \"%s\"\n", c.spoken, qPrintable(text));
        EXPECT_TRUE(text.contains(c.contains)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.last)) << text.toStdString();
        // Leftover punctuation words, or a blank before a mark, would mean the mark was not
        // attached to the preceding word.
        EXPECT_FALSE(text.contains(QRegularExpression("comma|period|question|mark| [.,?]"))) << text.toStdString();
    }
}

TEST_F(SphinxDictationTest, SilenceGivesNothing)
{
    // Three seconds of zero samples must give neither hypotheses nor results.
    const Decoded got = decode(*s_dictation, std::vector<int16_t>(AudioInput::SampleRate * 3, 0));
    EXPECT_TRUE(got.events.isEmpty()) << got.events.join(" | ").toStdString();
}

TEST_F(SphinxDictationTest, RefusesMalformedWordsAndTakesKnownOnes)
{
    EXPECT_FALSE(s_dictation->addWord("two words", "T UW"));        // blank inside
    EXPECT_FALSE(s_dictation->addWord("odd(2)", "AA D"));           // alternate syntax
    EXPECT_FALSE(s_dictation->addWord("zimbly", "Z IH1 M B L IY")); // stress digit
    EXPECT_FALSE(s_dictation->addWord("zimbly", "Z QQ M"));         // not a phone
    EXPECT_FALSE(s_dictation->addWord("", "AA"));
    EXPECT_FALSE(s_dictation->addWord("zimbly", ""));
    // Every refused call left the user list unchanged.
    EXPECT_TRUE(s_dictation->userWords().empty());

    // A word of the shipped vocabulary takes the user's pronunciation as one more; one it has already is fine.
    EXPECT_TRUE(s_dictation->addWord("hello", "HH AH L OW"));
    EXPECT_TRUE(s_dictation->addWord("tomato", "T AH M AA T OW"));
    // setUserWords returns the words it refused and stores the others. Afterwards userWords()
    // holds only "nice", so the call replaces the whole earlier set, including "hello" and
    // "tomato".
    const QStringList refused = s_dictation->setUserWords({{"nice", "N AY S"}, {"bad word", "B AE D"}});
    EXPECT_EQ(refused, QStringList{"bad word"});
    EXPECT_EQ(s_dictation->userWords(), (std::map<QString, QString>{{"nice", "N AY S"}}));
    EXPECT_TRUE(s_dictation->setUserWords({}).isEmpty());
}

TEST_F(SphinxDictationTest, AMadeUpWordIsHeardOnceAddedAndNoLongerOnceRemoved)
{
    const std::vector<int16_t> spoken = testsupport::fliteSpeech("slt", "please send the zorblat today", 0.5, 1.0);
    const std::vector<int16_t> ordinary = testsupport::fliteSpeech("slt", "please remember to feed the cat", 0.5, 1.0);
    ASSERT_FALSE(spoken.empty());
    // Takes the first result's text, or an empty string when nothing was recognised.
    const auto heard = [](const Decoded& d) { return d.results.empty() ? QString() : d.results[0].text; };
    EXPECT_FALSE(words(heard(decode(*s_dictation, spoken))).contains("zorblat"));

    // The pronunciation the Add/Remove Word dialog guesses, not one made to fit flite.
    QString error;
    // Returns a map from word to pronunciation. Exactly one entry means espeak guessed a
    // pronunciation for the word.
    const std::map<QString, QString> guessed = Pronunciations::guessWithEspeak({"zorblat"}, &error);
    ASSERT_EQ(guessed.size(), 1u) << error.toStdString();
    ASSERT_TRUE(s_dictation->addWord("zorblat", guessed.begin()->second));
    const QString withWord = heard(decode(*s_dictation, spoken));
    std::printf("  with the word: \"%s\"\n", qPrintable(withWord));
    EXPECT_TRUE(words(withWord).contains("zorblat")) << withWord.toStdString();
    const QString plain = heard(decode(*s_dictation, ordinary));
    // The ordinary sentence must still decode normally while the new word is in the vocabulary.
    EXPECT_TRUE(words(plain).contains("remember") && !words(plain).contains("zorblat")) << plain.toStdString();

    // Clearing the list must also take the word back out of what is recognised.
    ASSERT_TRUE(s_dictation->setUserWords({}).isEmpty());
    const QString without = heard(decode(*s_dictation, spoken));
    EXPECT_FALSE(words(without).contains("zorblat")) << without.toStdString();
}

TEST(UserWordModelTest, IsAUnigramModelInArpaText)
{
    // Every user word gets this probability, written with two decimals, for example "-3.00" if the
    // constant were -3.
    const QByteArray p = QByteArray::number(UserWordLog10Probability, 'f', 2);
    // The count is the number of words plus two, for <s> and </s>, which get -99. Non-ASCII words
    // are written as their UTF-8 bytes.
    EXPECT_EQ(userWordModel({"zorblat", "café"}),
        "\\data\\\nngram 1=4\n\n\\1-grams:\n-99 <s>\n-99 </s>\n" + p + " zorblat\n" + p + " caf\xc3\xa9\n\n\\end\\\n");
}

} // namespace
