/*
 * Tests turning parsed grammar rules into a pocketsphinx finite-state grammar, and the
 * pronunciation dictionary that compilation relies on. parse wraps rule XML in a GRAMMAR element.
 * Fixture fills a Pronunciations from SmallDictionary and installs a guesser that logs each call
 * and knows only the words it is given. FsgView reads the FSG text back as its state count and the
 * multiset of words on its transitions, so results can be compared without fixing the order of
 * states. Two tests need the espeak-ng executable and skip without it.
 */
#include "platform/grammar/GrammarXml.h"
#include "platform/pocketsphinx/GrammarCompiler.h"
#include "platform/pocketsphinx/Pronunciations.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <set>

using namespace sayo;
using namespace sayo::sphinx;

namespace {

// One word per line followed by its phones; a "(2)" suffix marks a second pronunciation of the
// same word.
const char* const SmallDictionary = R"(open OW P AH N
calculator K AE L K Y AH L EY T ER
close K L OW Z
close(2) K L OW S
window W IH N D OW
the DH AH
the(2) DH IY
file F AY L
please P L IY Z
next N EH K S T
)";

grammar::Grammar parse(const QByteArray& rules)
{
    // The closing tag ends with CRLF, so the parser also has to accept Windows line endings.
    const grammar::LoadResult r = grammar::parseGrammar("<GRAMMAR>\n" + rules + "\n</GRAMMAR>\r\n");
    EXPECT_TRUE(r.ok()) << r.describe().toStdString();
    // If parsing fails the EXPECT records the failure and an empty Grammar is returned, so the
    // test goes on to its own checks.
    return r.grammar.value_or(grammar::Grammar{});
}

// A dictionary with the small word list whose guesser records its calls and knows only the given words.
struct Fixture {
    Pronunciations dictionary;
    std::vector<QStringList> guessCalls;
    explicit Fixture(std::map<QString, QString> known = {})
    {
        dictionary.addDictionaryText(SmallDictionary);
        // Only words listed in known come back, and the error pointer is ignored. A word the
        // guesser cannot place is simply missing from the returned map.
        dictionary.setGuesser([this, known](const QStringList& words, QString*) {
            guessCalls.push_back(words);
            std::map<QString, QString> out;
            for (const QString& w : words) {
                if (known.count(w))
                    out[w] = known.at(w);
            }
            return out;
        });
    }
};

// The words on the FSG's transitions and its state count.
struct FsgView {
    std::multiset<QString> words;
    int states = 0;
    explicit FsgView(const QString& fsg)
    {
        for (const QString& line : fsg.split('\n')) {
            const QStringList f = line.split(' ', Qt::SkipEmptyParts);
            if (f.value(0) == "NUM_STATES")
                states = f.value(1).toInt();
            // Only five-field TRANSITION lines are counted, and their last field is the word.
            // Lines with four fields carry no word and are skipped.
            if (f.value(0) == "TRANSITION" && f.size() == 5)
                words.insert(f[4]);
        }
    }
};

TEST(GrammarCompiler, TagsEveryWordWithItsTopLevelRuleIncludingReferencedAndAlternateWords)
{
    Fixture fx;
    const grammar::Grammar g = parse(R"(
<RULE NAME="Calculator" TOPLEVEL="ACTIVE"><O>please</O> open calculator</RULE>
<RULE NAME="thing"><L><P>the file</P><P>window</P></L></RULE>
<RULE NAME="Close_Thing" TOPLEVEL="ACTIVE">close <RULEREF NAME="thing"/></RULE>
<RULE NAME="Next" TOPLEVEL="ACTIVE">next window</RULE>)");
    // Only the listed rules are compiled, so the top-level rule "Next" adds nothing, and "window"
    // appears just once, through "thing".
    const CompileResult r = compileRules({{&g, {"Calculator", "Close_Thing"}}}, fx.dictionary);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const CompiledGrammar& c = *r.grammar;
    // Tags R0, R1 and so on follow the order of the listed rules.
    EXPECT_EQ(c.tagToRule, (std::map<QString, QString>{{"R0", "Calculator"}, {"R1", "Close_Thing"}}));
    const FsgView fsg(c.fsg);
    // Words of the referenced rule are tagged with the top-level rule R1. Second pronunciations of
    // "close" and "the" appear as a separate R1_2 word, while the optional "please" appears once.
    EXPECT_EQ(fsg.words,
        (std::multiset<QString>{"please(R0)", "open(R0)", "calculator(R0)", "close(R1)", "close(R1_2)", "the(R1)",
            "the(R1_2)", "file(R1)", "window(R1)"}));
    std::map<QString, QString> tagged(c.taggedWords.begin(), c.taggedWords.end());
    EXPECT_EQ(tagged["close(R1)"], "K L OW Z");
    EXPECT_EQ(tagged["close(R1_2)"], "K L OW S");
    EXPECT_TRUE(c.fsg.startsWith("FSG_BEGIN"));
    EXPECT_TRUE(c.fsg.contains(QString("NUM_STATES %1\n").arg(fsg.states)));
    // Every word is in SmallDictionary, so the guesser is never called and no extra words are
    // added.
    EXPECT_TRUE(c.extraWords.empty());
    EXPECT_TRUE(fx.guessCalls.empty());
}

TEST(GrammarCompiler, RulesOfSeveralGrammarsGetDistinctTags)
{
    Fixture fx;
    const grammar::Grammar a = parse(R"(<RULE NAME="Open" TOPLEVEL="ACTIVE">open</RULE>)");
    const grammar::Grammar b = parse(R"(<RULE NAME="Open" TOPLEVEL="ACTIVE">open the file</RULE>)");
    // Tags are numbered across all grammars, so rules sharing a name still get R0 and R1.
    const CompileResult r = compileRules({{&a, {"Open"}}, {&b, {"Open"}}}, fx.dictionary);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.grammar->tagToRule.size(), 2u);
    EXPECT_TRUE(r.grammar->fsg.contains(" open(R0)\n"));
    EXPECT_TRUE(r.grammar->fsg.contains(" open(R1)\n"));
}

TEST(GrammarCompiler, MissingWordsAreGuessedInOneCallAndReported)
{
    Fixture fx({{"maximise", "M AE K S IH M AY Z"}, {"minimise", "M IH N IH M AY Z"}});
    const grammar::Grammar g = parse(R"(
<RULE NAME="Max" TOPLEVEL="ACTIVE">Maximise window</RULE>
<RULE NAME="Min" TOPLEVEL="ACTIVE">minimise window</RULE>)");
    const CompileResult r = compileRules({{&g, {"Max", "Min"}}}, fx.dictionary);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(fx.guessCalls.size(), 1u);
    // All missing words go to the guesser in a single call, lowercased ("Maximise" becomes
    // "maximise") and in rule order.
    EXPECT_EQ(fx.guessCalls[0], (QStringList{"maximise", "minimise"}));
    EXPECT_EQ(r.grammar->extraWords,
        (std::vector<std::pair<QString, QString>>{
            {"maximise", "M AE K S IH M AY Z"}, {"minimise", "M IH N IH M AY Z"}}));
    EXPECT_TRUE(r.grammar->fsg.contains(" maximise(R0)\n"));
}

TEST(GrammarCompiler, FailsWithAMessageNamingTheFault)
{
    // The cases are a word neither known nor guessed, a rule name that does not exist, a rule that
    // is not top-level, and an empty rule list. Each error must name its fault.
    const grammar::Grammar g = parse(R"(
<RULE NAME="Odd" TOPLEVEL="ACTIVE">open zzyzx</RULE>
<RULE NAME="Inner">open</RULE>
<RULE NAME="Good" TOPLEVEL="ACTIVE">open</RULE>)");
    const struct {
        QStringList rules;
        const char* messagePart;
    } cases[] = {
        {{"Odd"}, "zzyzx"},
        {{"Nowhere"}, "Nowhere"},
        {{"Inner"}, "top-level"},
        {{}, "no rule"},
    };
    for (const auto& c : cases) {
        // A fresh Fixture per case, so guesser calls from one case do not carry over to the next.
        Fixture fx;
        const CompileResult r = compileRules({{&g, c.rules}}, fx.dictionary);
        EXPECT_FALSE(r.ok()) << c.messagePart;
        EXPECT_TRUE(r.error.contains(c.messagePart)) << r.error.toStdString();
    }
}

TEST(GrammarCompiler, ManyPhrasesCompileWithinTheLimits)
{
    QByteArray xml;
    // 5000 top-level rules, each with the same four-word phrase.
    for (int i = 0; i < 5000; ++i)
        xml += "<RULE NAME=\"r" + QByteArray::number(i) + "\" TOPLEVEL=\"ACTIVE\">open the file window</RULE>\n";
    const grammar::Grammar g = parse(xml);
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names += QString("r%1").arg(i);
    Fixture fx;
    const CompileResult r = compileRules({{&g, names}}, fx.dictionary);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.grammar->tagToRule.size(), 5000u);
    EXPECT_EQ(r.grammar->tagToRule.at("R4999"), "r4999");
}

TEST(GrammarCompiler, SplitsTaggedDecoderWords)
{
    const struct {
        const char* word;
        const char* plain;
        const char* tag;
    } cases[] = {
        {"open(R3)", "open", "R3"},
        {"close(R12_2)", "close", "R12"},
        {"the(2)", "the(2)", ""},
        {"<sil>", "<sil>", ""},
        {"what's(R0)", "what's", "R0"},
        {"x(R)", "x(R)", ""},
    };
    for (const auto& c : cases) {
        const auto [plain, tag] = splitTaggedWord(c.word);
        EXPECT_EQ(plain, c.plain) << c.word;
        EXPECT_EQ(tag, c.tag) << c.word;
    }
}

TEST(Pronunciations, ReadsDictionaryTextWithAlternatesAndRejectsMalformedEntries)
{
    Pronunciations d;
    // Lines with stress digits, with no phones or with unknown phones are dropped. Blank lines are
    // skipped, and text after '#' is ignored.
    d.addDictionaryText("Read R IY D\nread(2) R EH D\nbad B AE1 D\nempty\nweird QQ X\n\nok OW K EY # comment\n");
    // Lookup ignores case and returns alternates in the order they were read.
    EXPECT_EQ(d.lookup("READ"), (QStringList{"R IY D", "R EH D"}));
    EXPECT_TRUE(d.lookup("bad").isEmpty()); // stress digits are not decoder phones
    EXPECT_TRUE(d.lookup("weird").isEmpty());
    EXPECT_EQ(d.lookup("ok"), QStringList{"OW K EY"});
    // Words from dictionary text are not extra; words added with addWord are. Words with a space
    // or a stress digit are refused.
    EXPECT_FALSE(d.isExtra("read"));
    EXPECT_FALSE(d.addWord("two words", "T UW"));
    EXPECT_FALSE(d.addWord("sayo", "S AY5 OW"));
    EXPECT_TRUE(d.addWord("Sayo", "S AY OW"));
    EXPECT_TRUE(d.isExtra("sayo"));
}

TEST(Pronunciations, MapsEspeakPhonemesToCmuPhones)
{
    const struct {
        const char* espeak;
        const char* cmu;
    } cases[] = {
        {"m_'a_k_s_I2_m_,aI_z", "M AE K S IH M AY Z"},
        {"'oU_p_@_n", "OW P AH N"},
        {"tS_'3:_tS", "CH ER CH"},
        {"dZ_'eI_n", "JH EY N"},
        {"f_'o@_t#_i t_'u:", "F AO R T IY T UW"},
        {"g_'u:_g_@L", "G UW G AH L"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Pronunciations::espeakToCmu(c.espeak), c.cmu) << c.espeak;
}

TEST(Pronunciations, EspeakGuessesWordsTheDictionaryLacks)
{
    if (QStandardPaths::findExecutable("espeak-ng").isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    Pronunciations d;
    QString error;
    // Words espeak-ng can pronounce are added; "..." cannot be pronounced and comes back
    // unresolved.
    const QStringList still = d.resolveMissing({"maximise", "...", "minimise"}, &error);
    EXPECT_EQ(still, QStringList{"..."}) << error.toStdString();
    EXPECT_EQ(d.lookup("maximise"), QStringList{"M AE K S IH M AY Z"});
    EXPECT_TRUE(d.isExtra("minimise"));
}

TEST(GrammarCompiler, AWordThatCannotBePronouncedFailsTheCompile)
{
    if (QStandardPaths::findExecutable("espeak-ng").isEmpty())
        GTEST_SKIP() << "espeak-ng is not installed";
    Pronunciations d;
    d.addDictionaryText(SmallDictionary);
    const grammar::Grammar g = parse(R"(<RULE NAME="Dots" TOPLEVEL="ACTIVE">open ...</RULE>)");
    const CompileResult r = compileRules({{&g, {"Dots"}}}, d);
    EXPECT_FALSE(r.ok());
    // The error quotes the word that could not be pronounced.
    EXPECT_TRUE(r.error.contains("\"...\"")) << r.error.toStdString();
}

} // namespace
