/*
 * Checks the word-numbering helpers next to GhostDocument. They wrap each word of a phrase as a
 * phrase*word*text token, count and locate words, read token numbers back, do line arithmetic and
 * set a phrase's line-break flags. The last test checks GhostDocument's replacement of whole
 * wrapped phrases and its changed flag.
 */
#include "text/GhostDocument.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

TEST(WrapWords, NumbersEveryWordOfThePhrase)
{
    // Each token is " n*w*word" with a leading blank, words numbered from 1. CR and LF separate
    // words, punctuation stays with its word, and text with no words gives an empty string.
    EXPECT_EQ(WrapWords("one two three", 7), " 7*1*one 7*2*two 7*3*three");
    EXPECT_EQ(WrapWords("  spaced\r\nout, ok  ", 12), " 12*1*spaced 12*2*out, 12*3*ok");
    EXPECT_EQ(WrapWords("\n", 3), "");
    EXPECT_EQ(WrapWords("   ", 3), "");
}

TEST(PrepareTheText, BreaksBecomeSingleBlanks)
{
    EXPECT_EQ(PrepareTheText("a\r\nb\rc\nd"), "a b c d");
    // Runs of blanks collapse to one and trailing blanks go, but one leading blank remains.
    EXPECT_EQ(PrepareTheText("  a   b  "), " a b");
    EXPECT_EQ(PrepareTheText("\n"), "");
}

TEST(WordCount, CountsRunsOnce)
{
    const std::pair<QString, int> cases[] = {{"a  b", 2}, {"", 0}, {" ", 0}, {"  a b   c  ", 3}, {"one", 1}};
    for (const auto& [text, n] : cases)
        EXPECT_EQ(WordCount(text), n) << text.toStdString();
}

TEST(ReturnWordPosInChrs, CharactersInFrontOfWordPlusOne)
{
    // The result is the count of characters before word n, plus one. A word number of 0 or past
    // the end gives length plus one, 6 for "ab cd". In "ab  \ncd" all three separators count, so
    // word 2 gives 6.
    EXPECT_EQ(ReturnWordPosInChrs("ab cd", 1), 1);
    EXPECT_EQ(ReturnWordPosInChrs("ab cd", 2), 4);
    EXPECT_EQ(ReturnWordPosInChrs("ab cd", 3), 6);
    EXPECT_EQ(ReturnWordPosInChrs("ab cd", 0), 6);
    EXPECT_EQ(ReturnWordPosInChrs("ab  \ncd", 2), 6);
    EXPECT_EQ(ReturnWordPosInChrs("", 1), 1);
}

TEST(NthTokenFromEnd, CountsTokensFromTheEnd)
{
    // Token 1 is the last; 0 or a number past the first gives empty text, and surrounding blanks
    // are ignored.
    const QString ghost = " 1*1*a 1*2*b. 2*1*c";
    EXPECT_EQ(NthTokenFromEnd(ghost, 1), "2*1*c");
    EXPECT_EQ(NthTokenFromEnd(ghost, 2), "1*2*b.");
    EXPECT_EQ(NthTokenFromEnd(ghost, 3), "1*1*a");
    EXPECT_EQ(NthTokenFromEnd(ghost, 4), "");
    EXPECT_EQ(NthTokenFromEnd(ghost, 0), "");
    EXPECT_EQ(NthTokenFromEnd(" 1*1*a ", 1), "1*1*a");
    EXPECT_EQ(NthTokenFromEnd("1*1*a  1*2*b  ", 2), "1*1*a");
    EXPECT_EQ(NthTokenFromEnd("", 1), "");
}

TEST(TokenNumbers, DigitsAroundTheStars)
{
    // The numbers are the digits before the first and the second star; no number gives 0, and an
    // over-long number still yields a positive value.
    EXPECT_EQ(PhraseNoOf("12*3*word"), 12);
    EXPECT_EQ(WordNoOf("12*3*word"), 3);
    EXPECT_EQ(WordNoOf("7*10*a*b"), 10);
    EXPECT_EQ(PhraseNoOf("abc"), 0);
    EXPECT_EQ(WordNoOf("abc"), 0);
    EXPECT_EQ(WordNoOf("7**x"), 0);
    EXPECT_GT(PhraseNoOf("99999999999999999999*1*x"), 0);
}

TEST(LineArithmetic, OffsetsAndCounts)
{
    // OffsetOfLastWord ignores CRLF and trailing blanks and gives 0 for one word or none.
    // CountInLine counts characters before the first break, CountTrailingFromBreak those after the
    // last. CrLfToSpace changes only CRLF pairs, while NormalizeLineBreaks turns CR and LF each
    // into LF.
    EXPECT_EQ(OffsetOfLastWord("one two"), 4);
    EXPECT_EQ(OffsetOfLastWord("one\r\ntwo  "), 4);
    EXPECT_EQ(OffsetOfLastWord("a b\nc"), 4);
    EXPECT_EQ(OffsetOfLastWord("single"), 0);
    EXPECT_EQ(OffsetOfLastWord(""), 0);
    EXPECT_EQ(CountInLine("ab\r\ncd"), 2);
    EXPECT_EQ(CountInLine("abc"), 3);
    EXPECT_EQ(CountInLine("\nabc"), 0);
    EXPECT_EQ(CountTrailingFromBreak("ab\ncde"), 3);
    EXPECT_EQ(CountTrailingFromBreak("abc\n"), 0);
    EXPECT_EQ(CountTrailingFromBreak("abc"), 3);
    EXPECT_EQ(CrLfToSpace("a\r\nb\nc"), "a b\nc");
    EXPECT_EQ(NormalizeLineBreaks("a\r\nb\rc"), "a\n\nb\nc");
}

TEST(SetPhraseBoundaryFlags, LineBreakContext)
{
    struct Case {
        QString text;
        bool starts, ends, only;
    };
    // Text made only of breaks, empty text included, sets only the third flag, not starts or ends.
    const Case cases[]
        = {{"\nhello", true, false, false}, {"hello\n", false, true, false}, {"\nhi\n", true, true, false},
            {"\n\n", false, false, true}, {"", false, false, true}, {"plain", false, false, false}};
    for (const Case& c : cases) {
        const PhraseBoundaryFlags f = SetPhraseBoundaryFlags(c.text);
        EXPECT_EQ(f.PhraseStartsWithBreak, c.starts) << c.text.toStdString();
        EXPECT_EQ(f.PhraseEndsWithBreak, c.ends) << c.text.toStdString();
        EXPECT_EQ(f.PhraseOnlyBreaks, c.only) << c.text.toStdString();
    }
}

TEST(WordSpanInPhrase, SelectsTheNumberedWord)
{
    // Spans index characters; leading blanks and breaks are skipped, and a word number past the
    // end gives an empty span at the text's length.
    const QString t = "one two\nthree";
    EXPECT_EQ(WordSpanInPhrase(t, 1), (TextSpan{0, 3}));
    EXPECT_EQ(WordSpanInPhrase(t, 2), (TextSpan{4, 3}));
    EXPECT_EQ(WordSpanInPhrase(t, 3), (TextSpan{8, 5}));
    EXPECT_EQ(WordSpanInPhrase(t, 4), (TextSpan{13, 0}));
    EXPECT_EQ(WordSpanInPhrase("  \nlead", 1), (TextSpan{3, 4}));
    EXPECT_EQ(WordSpanInPhrase("", 2), (TextSpan{0, 0}));
}

TEST(GhostDocument, ReplacesOnlyWholeWrappedPhrases)
{
    GhostDocument g;
    EXPECT_FALSE(g.GhostDocChanged());
    // " 2*1*a" is replaced only as a whole token, so "12*1*x" and "2*1*ab" stay and two matches
    // count, including the one before "\n". An empty pattern replaces nothing, and clear() resets
    // the changed flag.
    g.append(" 2*1*a 12*1*x 2*1*ab 2*1*a\n 3*1*z");
    EXPECT_TRUE(g.GhostDocChanged());
    EXPECT_EQ(g.replaceWrapped(" 2*1*a", " 2*1*b"), 2);
    EXPECT_EQ(g.text(), " 2*1*b 12*1*x 2*1*ab 2*1*b\n 3*1*z");
    EXPECT_EQ(g.replaceWrapped("", " x"), 0);
    EXPECT_EQ(g.wordCount(), 5);
    g.clear();
    EXPECT_FALSE(g.GhostDocChanged());
}

} // namespace
} // namespace sayo
