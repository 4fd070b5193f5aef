/*
 * Checks the spoken-punctuation table and applySpokenPunctuation. Each table entry must be unique,
 * must turn "one <phrase> two" into its mark joined as its MarkJoin kind says, and must do so in
 * any letter case. A fixed list of phrases must map to the expected marks. Whole sentences then
 * check spacing, marks at the edges, words that only look like phrases, and phrases cut off at the
 * end.
 */
#include "platform/pocketsphinx/SpokenPunctuation.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace sayo::sphinx;

namespace {

TEST(SpokenPunctuationTest, EveryEntryBecomesItsMarkAttachedTheRightWay)
{
    std::set<std::string> spoken;
    for (const SpokenMark& entry : spokenPunctuation()) {
        SCOPED_TRACE(entry.spoken);
        // A false .second from insert means the phrase appears in the table twice.
        EXPECT_TRUE(spoken.insert(entry.spoken).second) << "listed twice";
        const QString mark = QString::fromLatin1(entry.mark);
        QString expected;
        // Closing marks attach to the word before them and keep a blank after. Opening marks keep
        // a blank before and attach to the next word. Break marks join both sides, as in
        // "one\ntwo".
        switch (entry.join) {
        case MarkJoin::Closing: expected = "one" + mark + " two"; break;
        case MarkJoin::Opening: expected = "one " + mark + "two"; break;
        case MarkJoin::Break: expected = "one" + mark + "two"; break;
        }
        EXPECT_EQ(applySpokenPunctuation(QStringLiteral("one %1 two").arg(entry.spoken)), expected);
        // Recognisers and users differ in capitals; the words are still punctuation.
        EXPECT_EQ(applySpokenPunctuation(QStringLiteral("one %1 two").arg(QString(entry.spoken).toUpper())), expected);
    }
}

TEST(SpokenPunctuationTest, TableCoversTheListedMarks)
{
    std::map<std::string, std::string> byWords;
    // If an entry appears twice, the later one wins here, but the first test already rejects
    // duplicates.
    for (const SpokenMark& entry : spokenPunctuation())
        byWords[entry.spoken] = entry.mark;
    const std::map<std::string, std::string> required
        = {{"period", "."}, {"full stop", "."}, {"comma", ","}, {"question mark", "?"}, {"exclamation mark", "!"},
            {"colon", ":"}, {"semicolon", ";"}, {"open paren", "("}, {"close paren", ")"}, {"open quote", "\""},
            {"close quote", "\""}, {"new line", "\n"}, {"new paragraph", "\n\n"}};
    for (const auto& [words, mark] : required)
        EXPECT_EQ(byWords[words], mark) << words;
}

// The cases show that blanks and tabs collapse, other words keep their case, and only whole
// phrases become marks; a trailing "question" without "mark" stays a word.
TEST(SpokenPunctuationTest, Sentences)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"hello comma world period", "hello, world."},
        {"open quote hi close quote", "\"hi\""},
        {"she said open quote hi close quote and left", "she said \"hi\" and left"},
        {"see open paren below close paren period", "see (below)."},
        {"new line", "\n"},
        {"new paragraph", "\n\n"},
        {"dear sir comma new paragraph thanks period", "dear sir,\n\nthanks."},
        {"end of line new line next", "end of line\nnext"},
        {"really question mark exclamation mark", "really?!"},
        {"comma", ","},
        {"comma then", ", then"},
        {"Hello Comma World", "Hello, World"},
        {"  two   blanks\tand tab  ", "two blanks and tab"},
        {"", ""},
        // Words that merely contain or resemble a spoken mark stay words.
        {"the periodic table has periods", "the periodic table has periods"},
        {"a question for mark", "a question for mark"},
        {"open the door and close it", "open the door and close it"},
        {"a new idea on line two", "a new idea on line two"},
        {"the colonel", "the colonel"},
        // An incomplete phrase at the end is left as words.
        {"question", "question"},
        {"full", "full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(applySpokenPunctuation(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
