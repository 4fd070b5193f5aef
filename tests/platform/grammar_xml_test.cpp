/*
 * Checks the grammar XML reader. parseGrammar turns bytes into a LoadResult: either a grammar
 * whose rules stay in file order, each with a body tree of Element nodes, or an error with a line
 * number. loadGrammarFile does the same for a path. Helpers build XML on the fly, so the limits
 * MaxNesting, MaxElements, MaxWords and MaxGrammarBytes are tested exactly at their values and one
 * past them. expandPhrases and ruleWords are checked against parsed trees, including references by
 * name and by ID and a cap on the number of phrases. A parameterised table lists malformed inputs
 * with part of the expected message and, where it matters, the line.
 */
#include "platform/grammar/GrammarXml.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo::grammar;

namespace {

QByteArray wrap(const QByteArray& rules)
{
    return "<GRAMMAR LANGID=\"409\">\n" + rules + "\n</GRAMMAR>\r\n";
}

// A chain of count rules, each referring to the next; the last says a word.
QByteArray refChain(int count)
{
    QByteArray xml;
    for (int i = 0; i < count; ++i) {
        xml += "<RULE NAME=\"r" + QByteArray::number(i) + "\" TOPLEVEL=\"ACTIVE\">";
        // The last rule says the word end instead of a reference, so the chain stops and no rule
        // is empty. With count 3: r0 refers to r1, r1 to r2, and r2 says end.
        xml += i + 1 < count ? "<RULEREF NAME=\"r" + QByteArray::number(i + 1) + "\"/>" : QByteArray("end");
        xml += "</RULE>\n";
    }
    return wrap(xml);
}

// The XML declaration and a comment come before the rules, and element and attribute names are
// written in mixed case (Rule, ToplEvel, o, p, P). All of this must be accepted, while rule names
// keep their exact case.
TEST(GrammarXml, ReadsRulesInFileOrderWithAttributesInAnyCase)
{
    const LoadResult r = parseGrammar(R"(<?xml version="1.0" encoding="UTF-8"?>
<grammar langid="409">
  <!-- built-in commands -->
  <Rule Name="Sayo" ToplEvel="active">sayo</Rule>
  <rule name="Open_File" id="7" toplevel="INACTIVE" dynamic="true">
    <o>please</o> open <l><p>the file</p><P>a document</P></l>
  </rule>
  <RULE NAME="filler"><LIST><PHRASE>now</PHRASE><OPT>right</OPT></LIST></RULE>
  <RULE NAME="Go" TOPLEVEL="ACTIVE">go <RuleRef Name="filler"/></RULE>
</grammar>
)");
    // Streaming describe() makes a failure show the message together with its line.
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    const auto& rules = r.grammar->rules;
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].name, "Sayo");
    // TOPLEVEL set to active in lower case sets both flags. INACTIVE on Open_File sets topLevel
    // without initiallyActive, and filler, which has no TOPLEVEL, gets neither.
    EXPECT_TRUE(rules[0].topLevel && rules[0].initiallyActive);
    EXPECT_EQ(rules[1].name, "Open_File");
    EXPECT_EQ(rules[1].id, 7);
    EXPECT_TRUE(rules[1].topLevel);
    EXPECT_FALSE(rules[1].initiallyActive);
    EXPECT_FALSE(rules[2].topLevel);
    // findId returns a pointer into rules, so the test compares addresses with the vector element.
    EXPECT_EQ(r.grammar->findId(7), &rules[1]);
    EXPECT_EQ(r.grammar->find("go"), nullptr); // rule names keep their case

    // Open_File: O, words, L of two P.
    const Element& body = rules[1].body;
    // Each run of text between elements becomes one Words child. The body is therefore
    // Optional(please), Words(open) and the List, not one child per word.
    ASSERT_EQ(body.children.size(), 3u);
    EXPECT_EQ(body.children[0].kind, Element::Kind::Optional);
    EXPECT_EQ(body.children[1].kind, Element::Kind::Words);
    EXPECT_EQ(body.children[1].words, QStringList{"open"});
    ASSERT_EQ(body.children[2].kind, Element::Kind::List);
    ASSERT_EQ(body.children[2].children.size(), 2u);
    // The second P of the list has a single Words child, whose text was split on whitespace into
    // two words.
    EXPECT_EQ(body.children[2].children[1].children[0].words, (QStringList{"a", "document"}));
    // In rule Go, the text go is child 0 and the reference is child 1. ref keeps the referenced
    // name as written.
    EXPECT_EQ(rules[3].body.children[1].kind, Element::Kind::RuleRef);
    EXPECT_EQ(rules[3].body.children[1].ref, "filler");
}

TEST(GrammarXml, ExpandsNestedPhrasesAndListsWordsThroughReferences)
{
    const LoadResult r = parseGrammar(wrap(R"(
<RULE NAME="thing"><L>calculator <P>text editor</P></L></RULE>
<RULE NAME="Open" TOPLEVEL="ACTIVE"><O>please</O> open <O>the</O> <RULEREF NAME="thing"/></RULE>
<RULE NAME="ById" ID="3" TOPLEVEL="ACTIVE">start <RULEREF REFID="4"/></RULE>
<RULE NAME="four" ID="4">now</RULE>)"));
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    const Grammar& g = *r.grammar;
    // Expansion tries the branch without an optional word first, and earlier elements vary
    // slowest. The eight phrases therefore run like a binary count, with please as the high bit,
    // the as the next bit and the list choice last.
    EXPECT_EQ(expandPhrases(g, *g.find("Open"), 100),
        (QStringList{"open calculator", "open text editor", "open the calculator", "open the text editor",
            "please open calculator", "please open text editor", "please open the calculator",
            "please open the text editor"}));
    // A limit of 3 keeps the first three phrases of that same order. A limit of 0 gives an empty
    // list.
    EXPECT_EQ(expandPhrases(g, *g.find("Open"), 3),
        (QStringList{"open calculator", "open text editor", "open the calculator"}));
    EXPECT_EQ(expandPhrases(g, *g.find("Open"), 0), QStringList());
    // ruleWords gathers words in the order they are first met, including optional words and words
    // reached through the reference to thing.
    EXPECT_EQ(ruleWords(g, *g.find("Open")), (QStringList{"please", "open", "the", "calculator", "text", "editor"}));
    // REFID=4 resolves by numeric ID to rule four, so references work by ID as well as by name.
    EXPECT_EQ(expandPhrases(g, *g.find("ById"), 5), QStringList{"start now"});
}

// Each level says the level below twice: 10^64 phrases of 64 words. The
// expansion stops at the limit instead of building them.
TEST(GrammarXml, ExpansionOfAHugeGrammarStopsAtTheLimit)
{
    QByteArray rules = "<RULE NAME=\"d0\"><L>";
    for (const char* digit : {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"})
        rules += QByteArray("<P>") + digit + "</P>";
    rules += "</L></RULE>\n";
    // Each rule d(i) says d(i-1) twice, so d(i) has 10^(2^i) phrases of 2^i words. d6 gives 10^64
    // phrases of 64 words.
    for (int i = 1; i <= 6; ++i) {
        rules += "<RULE NAME=\"d" + QByteArray::number(i) + "\"><RULEREF NAME=\"d" + QByteArray::number(i - 1)
            + "\"/><RULEREF NAME=\"d" + QByteArray::number(i - 1) + "\"/></RULE>\n";
    }
    rules += "<RULE NAME=\"Top\" TOPLEVEL=\"ACTIVE\"><RULEREF NAME=\"d6\"/></RULE>";
    const LoadResult r = parseGrammar(wrap(rules));
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    // Only 50 phrases are asked for, and the call must return without enumerating the rest.
    const QStringList phrases = expandPhrases(*r.grammar, *r.grammar->find("Top"), 50);
    ASSERT_EQ(phrases.size(), 50);
    // The first phrase takes the first list branch at every level. The second phrase differs only
    // in its last word, so the last reference varies fastest.
    EXPECT_EQ(phrases.front(), QStringList(64, "zero").join(' '));
    EXPECT_EQ(phrases[1], (QStringList(63, "zero") << "one").join(' '));
    // ruleWords follows the references without expanding phrases. It returns each of the ten digit
    // words once, however many times they are reached.
    EXPECT_EQ(ruleWords(*r.grammar, *r.grammar->find("Top")).size(), 10);
}

// One row of the malformed-input table. name labels the test instance. errorPart is a fragment the
// error must contain, matched case-insensitively, and an empty fragment matches any error. line is
// the line the error must report.
struct BadGrammar {
    const char* name;
    QByteArray xml;
    const char* errorPart;
    int line; // 0: any
};

// gtest looks up this overload to print a parameter. Printing only the name keeps failure output
// free of raw XML bytes.
void PrintTo(const BadGrammar& c, std::ostream* os)
{
    *os << c.name;
}

class GrammarXmlBad : public testing::TestWithParam<BadGrammar> { };

// Every row must fail to load. The line is compared only when the row gives one above zero.
TEST_P(GrammarXmlBad, IsALoadErrorWithMessageAndLine)
{
    const BadGrammar& c = GetParam();
    const LoadResult r = parseGrammar(c.xml);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart), Qt::CaseInsensitive)) << r.error.toStdString();
    if (c.line > 0) {
        EXPECT_EQ(r.line, c.line) << r.error.toStdString();
    }
}

// Nests depth P elements around the single word x. It is used at MaxNesting, which must load, and
// at MaxNesting + 1, which must fail.
QByteArray deepNesting(int depth)
{
    return wrap("<RULE NAME=\"deep\">" + QByteArray("<P>").repeated(depth) + "x" + QByteArray("</P>").repeated(depth)
        + "</RULE>");
}

// One entity of 400 words referenced 50 times: 20,000 words from 700 bytes.
QByteArray internalEntity()
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE GRAMMAR [<!ENTITY w \"" + QByteArray("lol ").repeated(400)
        + "\">]>\n<GRAMMAR><RULE NAME=\"x\" TOPLEVEL=\"ACTIVE\">" + QByteArray("&w;").repeated(50)
        + "</RULE></GRAMMAR>\r\n";
}

// Ten entities, each ten of the one before: 10^9 words if expanded.
QByteArray billionLaughs()
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE GRAMMAR [\n<!ENTITY l0 \"lol \">\n";
    for (int i = 1; i <= 9; ++i)
        xml += "<!ENTITY l" + QByteArray::number(i) + " \"" + ("&l" + QByteArray::number(i - 1) + ";").repeated(10)
            + "\">\n";
    return xml + "]>\n<GRAMMAR><RULE NAME=\"x\" TOPLEVEL=\"ACTIVE\">&l9;</RULE></GRAMMAR>\r\n";
}

// Re-encodes the text as UTF-16 in host byte order, preceded by the bytes FF FE. Each ASCII
// character then carries a NUL byte, which is what the parser must refuse. A caller can drop the
// mark with mid(2).
QByteArray utf16(const QByteArray& utf8)
{
    const QString text = QString::fromUtf8(utf8);
    // size() counts UTF-16 code units, and each one is two bytes.
    return QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

INSTANTIATE_TEST_SUITE_P(Table, GrammarXmlBad,
    testing::Values(BadGrammar{"Empty", "", "", 0},
        BadGrammar{"GarbageBytes", QByteArray("\xff\x00\x13\x80zz<<", 8), "", 0},
        BadGrammar{"UnclosedTag", "<GRAMMAR>\n<RULE NAME=\"a\">\n<P>open\n</RULE>\n</GRAMMAR>", "", 4},
        BadGrammar{"UnclosedRoot", "<GRAMMAR>\n<RULE NAME=\"a\">x</RULE>\n", "", 0},
        BadGrammar{"TwoRoots", "<GRAMMAR><RULE NAME=\"a\">x</RULE></GRAMMAR><GRAMMAR/>", "", 0},
        BadGrammar{"WrongRoot", "<GRAMMARS><RULE NAME=\"a\">x</RULE></GRAMMARS>", "root", 1},
        BadGrammar{"UnknownElement", wrap("<RULE NAME=\"a\">\nopen <WILDCARD/></RULE>"), "unknown element", 3},
        BadGrammar{"UnknownInGrammar", wrap("<DEFINE/>"), "not allowed", 2},
        BadGrammar{"TextOutsideRule", wrap("hello"), "outside", 0},
        BadGrammar{"RuleWithoutName", wrap("<RULE TOPLEVEL=\"ACTIVE\">x</RULE>"), "without NAME", 2},
        BadGrammar{"BlankName", wrap("<RULE NAME=\"  \">x</RULE>"), "without NAME", 2},
        BadGrammar{"DuplicateName", wrap("<RULE NAME=\"a\">x</RULE>\n<RULE NAME=\"a\">y</RULE>"), "duplicate", 3},
        BadGrammar{"DuplicateId", wrap("<RULE NAME=\"a\" ID=\"2\">x</RULE><RULE NAME=\"b\" ID=\"2\">y</RULE>"),
            "duplicate ID", 0},
        BadGrammar{"BadId", wrap("<RULE NAME=\"a\" ID=\"two\">x</RULE>"), "not a number", 0},
        BadGrammar{"BadTopLevel", wrap("<RULE NAME=\"a\" TOPLEVEL=\"YES\">x</RULE>"), "TOPLEVEL", 0},
        BadGrammar{"NestedRule", wrap("<RULE NAME=\"a\"><RULE NAME=\"b\">x</RULE></RULE>"), "inside another", 0},
        BadGrammar{"MissingRef", wrap("<RULE NAME=\"a\">go\n<RULEREF NAME=\"nowhere\"/></RULE>"), "missing rule", 3},
        BadGrammar{"RefWithoutName", wrap("<RULE NAME=\"a\">go <RULEREF/></RULE>"), "without NAME", 0},
        BadGrammar{"RefWithContent", wrap("<RULE NAME=\"a\">go <RULEREF NAME=\"a\">x</RULEREF></RULE>"), "empty", 0},
        BadGrammar{"DirectRecursion", wrap("<RULE NAME=\"a\">go <O><RULEREF NAME=\"a\"/></O></RULE>"), "itself", 0},
        BadGrammar{"IndirectRecursion",
            wrap("<RULE NAME=\"top\">x <RULEREF NAME=\"a\"/></RULE>\n<RULE NAME=\"a\">y <RULEREF NAME=\"b\"/></RULE>\n"
                 "<RULE NAME=\"b\">z <RULEREF NAME=\"a\"/></RULE>"),
            "itself", 0},
        BadGrammar{"EmptyRule", wrap("<RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"> </RULE>"), "match nothing", 2},
        BadGrammar{"EmptyOptional", wrap("<RULE NAME=\"a\"><O> </O><P></P></RULE>"), "match nothing", 0},
        BadGrammar{"EmptyList", wrap("<RULE NAME=\"a\">go <L></L></RULE>"), "match nothing", 0},
        BadGrammar{"RefToEmptyRule",
            wrap("<RULE NAME=\"e\"><P/></RULE><RULE NAME=\"a\" TOPLEVEL=\"ACTIVE\"><RULEREF NAME=\"e\"/></RULE>"),
            "match nothing", 0},
        BadGrammar{"TooDeep", deepNesting(MaxNesting + 1), "nested", 0},
        BadGrammar{"LongRefChain", refChain(1000), "chained", 0},
        BadGrammar{"TooLarge", QByteArray(MaxGrammarBytes + 1, ' '), "larger than 16 MB", 0},
        // Entities would expand a few hundred bytes into gigabytes of words: any DOCTYPE is refused unread.
        BadGrammar{"InternalEntity", internalEntity(), "DOCTYPE", 2},
        BadGrammar{"BillionLaughs", billionLaughs(), "DOCTYPE", 2},
        BadGrammar{"ExternalDtd", "<!DOCTYPE GRAMMAR SYSTEM \"file:///etc/passwd\">\n<GRAMMAR/>", "DOCTYPE", 1},
        BadGrammar{"LowerCaseDoctype", "<!doctype GRAMMAR>\n<GRAMMAR/>", "DOCTYPE", 1},
        // UTF-16 would hide a DOCTYPE from the byte check: text with NUL bytes is refused.
        BadGrammar{"Utf16Doctype", utf16(internalEntity()), "NUL", 0},
        BadGrammar{"Utf16WithoutBom", utf16(wrap("<RULE NAME=\"a\">x</RULE>")).mid(2), "NUL", 1}),
    [](const testing::TestParamInfo<BadGrammar>& testInfo) { return std::string(testInfo.param.name); });

// Inputs just inside the limits must load: exactly MaxNesting levels of P, and a chain of 30
// references where 1000 is refused.
TEST(GrammarXml, AcceptsNestingAndChainsWithinTheLimits)
{
    EXPECT_TRUE(parseGrammar(deepNesting(MaxNesting)).ok());
    EXPECT_TRUE(parseGrammar(refChain(30)).ok());
    // Only a real DOCTYPE is refused: the word in a comment, CDATA or text is fine.
    EXPECT_TRUE(
        parseGrammar("<!-- <!DOCTYPE x> -->\n" + wrap("<RULE NAME=\"a\">DOCTYPE <![CDATA[<!DOCTYPE]]></RULE>")).ok());
}

// A grammar of count elements in all (GRAMMAR, RULE and count - 2 Os of one word each).
QByteArray withElements(int count)
{
    // The trailing x means the grammar has content even when count is 2. count must be at least 2
    // for repeated() to get a non-negative count.
    return "<GRAMMAR><RULE NAME=\"a\">" + QByteArray("<O>a</O>").repeated(count - 2) + "x</RULE></GRAMMAR>";
}

// A grammar of count words in all.
QByteArray withWords(int count)
{
    // Half the words go straight into the rule body and the rest into a P, so words inside nested
    // elements count as well. Odd counts still add up: 7 gives 3 plus 4.
    return "<GRAMMAR><RULE NAME=\"a\">" + QByteArray("a ").repeated(count / 2) + "<P>"
        + QByteArray("b ").repeated(count - count / 2) + "</P></RULE></GRAMMAR>";
}

// count rules that each say words.
QByteArray manyRules(int count, const QByteArray& words)
{
    // With MaxWords / 10 + 1 rules of ten words each, the total is MaxWords + 10 words. No single
    // rule is large, so the cap must apply to the whole grammar.
    QByteArray xml = "<GRAMMAR>";
    for (int i = 0; i < count; ++i)
        xml += "<RULE NAME=\"r" + QByteArray::number(i) + "\">" + words + "</RULE>";
    return xml + "</GRAMMAR>";
}

struct CapCase {
    const char* name;
    QByteArray xml;
    const char* errorPart; // "": loads
};

TEST(GrammarXml, ElementAndWordCapsRefuseOnlyWhatIsAboveThem)
{
    // The expected messages spell out the caps as 500000 and 1000000. These strings must change
    // together with MaxElements and MaxWords.
    const CapCase cases[] = {
        {"elements at the cap", withElements(MaxElements), ""},
        {"one element more", withElements(MaxElements + 1), "more than 500000 elements"},
        {"words at the cap", withWords(MaxWords), ""},
        {"one word more", withWords(MaxWords + 1), "more than 1000000 words"},
        {"words in many rules", manyRules(MaxWords / 10 + 1, "a a a a a a a a a a"), "more than 1000000 words"},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps every input under MaxGrammarBytes, so a refusal comes from the element or word cap
        // and not from the size check.
        ASSERT_LE(c.xml.size(), MaxGrammarBytes);
        const LoadResult r = parseGrammar(c.xml);
        // An empty errorPart means the input must load. Unlike the table, matching here is
        // case-sensitive, and every refusal must carry a line above zero.
        if (*c.errorPart == 0) {
            EXPECT_TRUE(r.ok()) << r.describe().toStdString();
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_TRUE(r.error.contains(QLatin1String(c.errorPart))) << r.error.toStdString();
            EXPECT_GT(r.line, 0);
        }
    }
}

// Rules are found by name (exactly) and by ID through an index; what find, findId and duplicates do is as it was
// when they were searched one by one, and a copied grammar finds its own rules.
TEST(GrammarXml, RuleLookupKeepsFileOrderAndRefusesDuplicates)
{
    // ID 0x10 is read as hexadecimal 16, as findId(16) shows below. The explicit ID 0 on c counts
    // as no ID, like the missing ID on a, so the two rules are not duplicates.
    const LoadResult r = parseGrammar(wrap(R"(<RULE NAME="b" ID="2">bee</RULE>
<RULE NAME="a">ay</RULE>
<RULE NAME="B" ID="0x10">big bee</RULE>
<RULE NAME="c" ID="0">sea</RULE>)"));
    ASSERT_TRUE(r.ok()) << r.describe().toStdString();
    const Grammar copy = *r.grammar;
    // Both the parsed grammar and its copy are checked, each pointer against that grammar's own
    // rules vector.
    for (const Grammar* g : {&*r.grammar, &copy}) {
        ASSERT_EQ(g->rules.size(), 4u);
        QStringList order;
        for (const Rule& rule : g->rules)
            order << rule.name;
        EXPECT_EQ(order, (QStringList{"b", "a", "B", "c"}));
        EXPECT_EQ(g->find("b"), &g->rules[0]);
        EXPECT_EQ(g->find("B"), &g->rules[2]);
        EXPECT_EQ(g->find("A"), nullptr);
        EXPECT_EQ(g->findId(2), &g->rules[0]);
        EXPECT_EQ(g->findId(16), &g->rules[2]);
        EXPECT_EQ(g->findId(0), nullptr); // 0 is "no ID", even though rules a and c have it
        EXPECT_EQ(g->findId(3), nullptr);
    }

    // addRule refuses a name already present (a) and a nonzero ID already present (16, which B
    // has). It accepts ID 0, which marks no ID. An accepted rule is appended and can be found at
    // once, while earlier rules stay where they were.
    Grammar g = copy;
    Rule again;
    again.name = "a";
    EXPECT_FALSE(g.addRule(again));
    again.name = "d";
    again.id = 16;
    EXPECT_FALSE(g.addRule(again));
    again.id = 0;
    EXPECT_TRUE(g.addRule(again));
    EXPECT_EQ(g.find("d"), &g.rules.back());
    EXPECT_EQ(g.find("b"), &g.rules.front());

    // The second of two equal names is the fault, reported at its own line, whatever follows.
    const LoadResult dup = parseGrammar(wrap("<RULE NAME=\"x\">a</RULE>\n<RULE NAME=\"y\">b</RULE>\n"
                                             "<RULE NAME=\"x\">c</RULE>\n<RULE NAME=\"y\">d</RULE>"));
    EXPECT_EQ(dup.describe(), "line 4: duplicate rule name \"x\"");
}

TEST(GrammarXml, LoadingFilesReportsMissingOddAndOversizedFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("default.xml");
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wrap("<RULE NAME=\"Cut\" TOPLEVEL=\"ACTIVE\">cut</RULE>"));
    }
    EXPECT_TRUE(loadGrammarFile(good).ok());

    const LoadResult missing = loadGrammarFile(dir.filePath("total.xml"));
    EXPECT_FALSE(missing.ok());
    // With no line to report, describe() returns the bare message without a prefix.
    EXPECT_EQ(missing.describe(), "no such file");
    EXPECT_FALSE(loadGrammarFile(dir.path()).ok());  // a folder
    EXPECT_FALSE(loadGrammarFile("/dev/zero").ok()); // endless, never read

    // Past the size limit, starting like a grammar: refused by size without parsing.
    const QString huge = dir.filePath("huge.xml");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<GRAMMAR><RULE NAME=\"a\">");
        // The file is MaxGrammarBytes plus its opening tags, so it is over the limit. It has no
        // closing tags, so parsing it would give a different error.
        f.write(QByteArray(MaxGrammarBytes, 'a'));
    }
    const LoadResult big = loadGrammarFile(huge);
    EXPECT_FALSE(big.ok());
    // The test looks for the word larger, so a parse error instead of the size refusal would fail
    // it.
    EXPECT_TRUE(big.error.contains("larger")) << big.error.toStdString();
}

} // namespace
