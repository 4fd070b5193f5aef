/*
 * Checks AdjustReplacementSpacing, which gives the keys to type and the text to insert when a
 * phrase is replaced. It covers every pairing of the replaced phrase's line-break context with the
 * new text's line-break class, so the table has five contexts times six classes, 30 rows. Further
 * tests cover the first-phrase flag, the helpers that classify a phrase's line breaks, and
 * FixQuoteSpacing.
 */
#include "text/ReplacementSpacing.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

// Maps a context number to flags: 0 plain, 1 only breaks, 2 starts with a break, 3 ends with one,
// 4 both; ReplacedPhraseContext returns the same numbers in the test below.
PhraseBoundaryFlags context(int c)
{
    PhraseBoundaryFlags f;
    f.PhraseOnlyBreaks = c == 1;
    f.PhraseStartsWithBreak = c == 2 || c == 4;
    f.PhraseEndsWithBreak = c == 3 || c == 4;
    return f;
}

// One text of each class: plain, only breaks, starts with a break, ends with one, both, empty.
const QString NewTexts[6] = {"new", "\n", "\nnew", "new\n", "\nnew\n", ""};

struct SpacingCase {
    int context;
    int textClass;
    QStringList keys;
    QString text;
};

class ReplacementSpacingTable : public testing::TestWithParam<SpacingCase> { };

TEST_P(ReplacementSpacingTable, MatchesTable)
{
    const SpacingCase& c = GetParam();
    // The text at index textClass must classify as that index, tying the table's rows to
    // ClassifyLineBreaks; the ASSERT stops the row otherwise.
    ASSERT_EQ(ClassifyLineBreaks(NewTexts[c.textClass]), c.textClass);
    const ReplacementSpacing r = AdjustReplacementSpacing(NewTexts[c.textClass], context(c.context), false);
    EXPECT_EQ(r.keys, c.keys) << "context " << c.context << " class " << c.textClass;
    EXPECT_EQ(r.text, c.text) << "context " << c.context << " class " << c.textClass;
}

// Key names as they appear in the returned keys; SP is a single blank typed as a key.
const QString BS = "{BACKSPACE}";
const QString DEL = "{DEL}";
const QString SP = " ";

// E.g. context 0 with "new\n" types DEL and leaves the text unchanged, while context 1 with empty
// text types nothing and inserts a single blank.
INSTANTIATE_TEST_SUITE_P(WholeTable, ReplacementSpacingTable,
    testing::Values(SpacingCase{0, 0, {}, "new"}, SpacingCase{0, 1, {BS, DEL}, "\n"}, SpacingCase{0, 2, {BS}, "\nnew"},
        SpacingCase{0, 3, {DEL}, "new\n"}, SpacingCase{0, 4, {BS, DEL}, "\nnew\n"}, SpacingCase{0, 5, {BS}, ""},
        SpacingCase{1, 0, {SP}, "new "}, SpacingCase{1, 1, {}, "\n"}, SpacingCase{1, 2, {}, "\nnew "},
        SpacingCase{1, 3, {SP}, "new\n"}, SpacingCase{1, 4, {}, "\nnew\n"}, SpacingCase{1, 5, {}, " "},
        SpacingCase{2, 0, {SP}, "new"}, SpacingCase{2, 1, {DEL}, "\n"}, SpacingCase{2, 2, {}, "\nnew"},
        SpacingCase{2, 3, {SP, DEL}, "new\n"}, SpacingCase{2, 4, {DEL}, "\nnew\n"}, SpacingCase{2, 5, {}, ""},
        SpacingCase{3, 0, {}, "new "}, SpacingCase{3, 1, {BS}, "\n"}, SpacingCase{3, 2, {}, "\nnew "},
        SpacingCase{3, 3, {}, "new\n"}, SpacingCase{3, 4, {BS}, "\nnew\n"}, SpacingCase{3, 5, {}, ""},
        SpacingCase{4, 0, {SP}, "new "}, SpacingCase{4, 1, {}, "\n"}, SpacingCase{4, 2, {}, "\nnew "},
        SpacingCase{4, 3, {SP}, "new\n"}, SpacingCase{4, 4, {}, "\nnew\n"}, SpacingCase{4, 5, {}, " "}));

TEST(AdjustReplacementSpacing, FirstPhraseTypesNoSeparatingSpaceAndTextIsTrimmed)
{
    // Passing true drops the SP key that context 2 otherwise yields and trims the text.
    const ReplacementSpacing r = AdjustReplacementSpacing("  new  ", context(2), true);
    EXPECT_TRUE(r.keys.isEmpty());
    EXPECT_EQ(r.text, "new");
    EXPECT_EQ(AdjustReplacementSpacing("new", context(2), false).keys, QStringList{SP});
}

TEST(ReplacedPhraseContext, OnlyBreaksWinsThenBoth)
{
    PhraseBoundaryFlags f;
    f.PhraseOnlyBreaks = true;
    f.PhraseStartsWithBreak = true;
    EXPECT_EQ(ReplacedPhraseContext(f), 1);
    EXPECT_EQ(ReplacedPhraseContext(SetPhraseBoundaryFlags("\nx\n")), 4);
    EXPECT_EQ(ReplacedPhraseContext(SetPhraseBoundaryFlags("")), 1);
}

struct QuoteCase {
    QString in;
    QString out;
};

class FixQuoteSpacingTable : public testing::TestWithParam<QuoteCase> { };

TEST_P(FixQuoteSpacingTable, Fixes)
{
    EXPECT_EQ(FixQuoteSpacing(GetParam().in), GetParam().out);
}

// Blanks before a quote are removed, as is a blank after a quote that starts the text; a line
// break before a quote goes too. An apostrophe inside a word is left alone, and outer blanks are
// trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, FixQuoteSpacingTable,
    testing::Values(QuoteCase{"he said \" hello \" to me", "he said\" hello\" to me"}, QuoteCase{"\" hello", "\"hello"},
        QuoteCase{"hello \"", "hello\""}, QuoteCase{"' tis", "'tis"}, QuoteCase{"dogs '", "dogs'"},
        QuoteCase{"a\n\"\nb", "a\"\nb"}, QuoteCase{"a\n\" b", "a\" b"}, QuoteCase{"a \"\nb", "a\"\nb"},
        QuoteCase{"don't", "don't"}, QuoteCase{"\"", "\""}, QuoteCase{"", ""}, QuoteCase{"  plain  ", "plain"}));

} // namespace
} // namespace sayo
