/*
 * Checks the DeliveryText functions that shape dictated phrases for an editor or a pad: capitals
 * after sentence ends, blanks around marks and brackets, open quotations tracked in DeliveryState,
 * line-break helpers and the clipboard form of text. Two helpers replay a whole session through
 * the editor path and the pad path, each with its own DeliveryState, so every table row is checked
 * on both. State carries from phrase to phrase, so the order of calls shapes the result. The
 * remaining tests call single functions directly, one of them with very long, quote-heavy text.
 */
#include "text/DeliveryText.h"

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

#include <vector>

namespace sayo {
namespace {

// Delivers phrases one after another as the editor path does and returns what the editor holds.
QString deliverToEditor(const std::vector<QString>& phrases, DeliveryState& state)
{
    // DecideEditorText gives the text to paste for p given the state so far; FinishDelivery is
    // then called with exactly that text, so the next phrase is decided from what was really
    // pasted.
    QString editor;
    for (const QString& p : phrases) {
        const QString pasted = DecideEditorText(state, p);
        editor += pasted;
        FinishDelivery(state, pasted);
    }
    return editor;
}

// The pad path also passes the pad's current text: the PadInsertion is applied to pad, and only
// its delivered part goes to FinishDelivery. Every pad expectation below ends in a blank that the
// editor one lacks.
QString deliverToPad(const std::vector<QString>& phrases, DeliveryState& state)
{
    QString pad;
    for (const QString& p : phrases) {
        const PadInsertion ins = DecidePadText(state, pad, p);
        pad = ApplyPadInsertion(pad, ins);
        FinishDelivery(state, ins.delivered);
    }
    return pad;
}

// Phrases delivered in order, with the text expected in the editor and in the pad for the same
// sequence.
struct SessionCase {
    const char* name;
    std::vector<QString> phrases;
    QString editor;
    QString pad;
};

class DeliverySessions : public testing::TestWithParam<SessionCase> { };

// Each path gets a fresh DeliveryState, so the editor run cannot affect the pad run.
TEST_P(DeliverySessions, EditorAndPad)
{
    DeliveryState editorState;
    EXPECT_EQ(deliverToEditor(GetParam().phrases, editorState), GetParam().editor);
    DeliveryState padState;
    EXPECT_EQ(deliverToPad(GetParam().phrases, padState), GetParam().pad);
}

// E.g. {"hello", ","} gives "Hello,": the first phrase is capitalized and the comma attaches with
// no blank. {"wait,", "then"} keeps "then" in lower case; in these rows only . ? ! bring a
// capital.
INSTANTIATE_TEST_SUITE_P(Cases, DeliverySessions,
    testing::Values(SessionCase{"FirstPhraseCapitalNoBlank", {"hello world", "how are you"}, "Hello world how are you",
                        "Hello world how are you "},
        SessionCase{"CapitalAfterSentenceEnds", {"late.", "go", "why?", "wow!", "ok"}, "Late. Go why? Wow! Ok",
            "Late. Go why? Wow! Ok "},
        SessionCase{"NoCapitalAfterComma", {"wait,", "then"}, "Wait, then", "Wait, then "},
        SessionCase{"CommaAttaches", {"hello", ","}, "Hello,", "Hello, "},
        SessionCase{"NoBlankAfterOpenBracket", {"say (", "this"}, "Say (this", "Say (this "},
        SessionCase{"QuotationOverThreePhrases", {"he said", "\"hello", "there\""}, "He said \"hello there\"",
            "He said \"hello there\" "},
        SessionCase{"PhraseAfterOpeningQuote", {"he said \"", "hello\""}, "He said \"Hello\"", "He said \"Hello\" "},
        SessionCase{"ApostropheStaysInWord", {"don't stop", "it's"}, "Don't stop it's", "Don't stop it's "},
        SessionCase{"LineBreaks", {"first\n", "next", "\n\n", "last"}, "First\nnext\n\nlast", "First\nnext\n\nlast "}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The same state is reused: the apostrophe in "don't" leaves SingleQuoteClosed true, while the
// lone opening quote in "he said 'yes" clears both it and PrevSingleQuoteClosed.
TEST(DeliveryState, ApostropheDoesNotOpenAQuotation)
{
    DeliveryState s;
    deliverToEditor({"don't"}, s);
    EXPECT_TRUE(s.SingleQuoteClosed);
    deliverToEditor({"he said 'yes"}, s);
    EXPECT_FALSE(s.SingleQuoteClosed);
    EXPECT_FALSE(s.PrevSingleQuoteClosed);
}

TEST(PrepareDictatedText, QuotationSpacing)
{
    struct Case {
        QString in;
        bool dqBefore;
        QString out;
        bool dqAfter;
    };
    // Inside a quotation the blanks next to its quotes are dropped. A lone quote with
    // DoubleQuoteClosed true opens a quotation and sets it false. With it false, "end \" of it"
    // closes the quotation and loses the blank before the quote. Empty text leaves the state
    // unchanged.
    const Case cases[] = {
        {"say \" hi \" now", true, "say \"hi\" now", true},
        {"\"", true, "\"", false},
        {"end \" of it", false, "end\" of it", true},
        {"he said \" 'yes' \"", true, "he said \"'yes'\"", true},
        {"", true, "", true},
    };
    for (const Case& c : cases) {
        DeliveryState s;
        s.DoubleQuoteClosed = c.dqBefore;
        EXPECT_EQ(PrepareDictatedText(c.in, s), c.out) << c.in.toStdString();
        EXPECT_EQ(s.DoubleQuoteClosed, c.dqAfter) << c.in.toStdString();
    }
}

TEST(JoinQuotePairs, JoinsQuotesAtQuotationEdges)
{
    EXPECT_EQ(JoinQuotePairs("he said \" 'yes' \" ok"), "he said \"'yes'\" ok");
    EXPECT_EQ(JoinQuotePairs("a\n\" 'b' \"\nc"), "a\n\"'b'\"\nc");
}

TEST(StartsWithClosingMark, Modes)
{
    struct Case {
        QString text;
        int mode;
        bool strict;
        bool expected;
    };
    // Leading blanks are skipped and a mark must come first, as "a." gives false. A line break
    // counts except when strict is true. A single quote counts in none of these rows, while a
    // double quote does with mode 0.
    const Case cases[] = {
        {",", 0, false, true},
        {"  ;x ", -1, false, true},
        {"\"a", 0, false, true},
        {"'a", -1, false, false},
        {"\na", -1, false, true},
        {"\na", 0, true, false},
        {"? ", 0, true, true},
        {"'", 0, true, false},
        {"a.", 0, false, false},
        {"", 0, false, false},
        {"   ", -1, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StartsWithClosingMark(c.text, c.mode, c.strict), c.expected) << c.text.toStdString();
}

// LineBreakCount gives the number of breaks for text made only of LF, 0 for empty text and -1
// otherwise, even for "\r\n". EndsWithLineBreak ignores trailing blanks and treats a lone CR as a
// break.
TEST(DeliveryText, LineBreakHelpers)
{
    EXPECT_EQ(LineBreakCount(""), 0);
    EXPECT_EQ(LineBreakCount("\n\n"), 2);
    EXPECT_EQ(LineBreakCount("\r\n"), -1);
    EXPECT_EQ(LineBreakCount("a"), -1);
    EXPECT_TRUE(EndsWithLineBreak("a\r  "));
    EXPECT_FALSE(EndsWithLineBreak("a\n b"));
    EXPECT_FALSE(EndsWithLineBreak(""));
}

TEST(ClipboardTextForPaste, EveryLineBreakBecomesCrLfAndAFullStopIsAppended)
{
    // LF, CRLF and a lone CR each become CRLF, and a full stop is appended even to empty text.
    EXPECT_EQ(ClipboardTextForPaste("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd.");
    EXPECT_EQ(ClipboardTextForPaste(""), ".");
}

TEST(DeliveryText, HostileTextNeverBreaksDelivery)
{
    // About 12000 characters of unbalanced quotes and brackets; only non-empty output is checked,
    // and the pad call reuses the state left by the editor call.
    QString huge;
    for (int i = 0; i < 1000; ++i)
        huge += QStringLiteral("word\"(' ]»“ ");
    DeliveryState s;
    const QString out = DecideEditorText(s, huge);
    EXPECT_FALSE(out.isEmpty());
    const PadInsertion ins = DecidePadText(s, QString(), QStringLiteral("\"'\"'({[<>]})"));
    EXPECT_FALSE(ins.insert.isEmpty());
}

} // namespace
} // namespace sayo
