/*
 * Checks CleanPhraseText against a table of inputs. Each row gives a keepDoubleBreaks flag and the
 * exact string expected back. A second test feeds it mixed quote marks, brackets and a long
 * repeated pattern, and checks only that no double blank appears and that no blank ends the
 * result.
 */
#include "text/CleanPhraseText.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

// One table row: name becomes the test's suffix, so it must be a unique gtest name, and in,
// cleaned with keepDoubleBreaks, must equal out exactly.
struct CleanCase {
    const char* name;
    QString in;
    bool keepDoubleBreaks;
    QString out;
};

class CleanPhraseTextTable : public testing::TestWithParam<CleanCase> { };

TEST_P(CleanPhraseTextTable, Cleans)
{
    EXPECT_EQ(CleanPhraseText(GetParam().in, GetParam().keepDoubleBreaks), GetParam().out);
}

// The two CrLf rows show what keepDoubleBreaks changes: with it false "a\r\nb" yields one break,
// with it true the CR and the LF each become a break, giving "a\n\nb".
INSTANTIATE_TEST_SUITE_P(Cases, CleanPhraseTextTable,
    testing::Values(CleanCase{"SeparateMarksAttach", "hello , world .", false, "hello, world."},
        CleanCase{"MarkGluedToNextWord", "a,b", false, "a, b"},
        CleanCase{"DecimalPointGetsSpace", "3.5", false, "3. 5"},
        CleanCase{"BracketsHugContents", "( hello )", false, "(hello)"},
        CleanCase{"OpeningBracketAfterWord", "say(this)", false, "say (this)"},
        CleanCase{"BracketThenQuestionMark", "(yes)?", false, "(yes)?"},
        CleanCase{"SpacesCollapseAndTrim", "  spaced   out  ", false, "spaced out"},
        CleanCase{"LeadingMarkKeepsPlace", " , leading", false, ", leading"},
        CleanCase{"TrailingLineBreakSurvives", "line \n", false, "line\n"},
        CleanCase{"NoSpaceNextToBreaks", "one \n two", false, "one\ntwo"},
        CleanCase{"CrLfFolded", "a\r\nb", false, "a\nb"}, CleanCase{"CrLfKept", "a\r\nb", true, "a\n\nb"},
        CleanCase{"FourBreaksBecomeTwo", "a\n\n\n\nb", false, "a\n\nb"},
        CleanCase{"BreakBeforeFullStopGoes", "word \n. next", false, "word. next"}, CleanCase{"Empty", "", false, ""},
        CleanCase{"OnlyBreaks", "\n\n", true, "\n\n"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CleanPhraseText, OddCharactersAndLongTextNeverBreakIt)
{
    // Guillemets, curly quotes, four bracket pairs, a tab and a run of CR and LF; only the absence
    // of a double blank is asserted.
    const QString odd = QString::fromUtf8("«x» “a” ‘b’ „c“ ‹d› (e) [f] {g} <h> 'i' \"j\" \t\r\r\n\n");
    EXPECT_FALSE(CleanPhraseText(odd, false).contains(QStringLiteral("  ")));

    QString longText;
    // 2000 copies of "w ,(" make 8000 characters; the expected start "w, (w," shows the blank
    // before each comma dropped, one added after it and the bracket joined to the next w.
    for (int i = 0; i < 2000; ++i)
        longText += QStringLiteral("w ,(");
    const QString cleaned = CleanPhraseText(longText, false);
    EXPECT_TRUE(cleaned.startsWith(QStringLiteral("w, (w,")));
    // The text ends in an opening bracket, which must not be followed by a blank.
    EXPECT_FALSE(cleaned.endsWith(u' '));
}

} // namespace
} // namespace sayo
