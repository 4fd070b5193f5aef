// The tips balloon's comparison of an alternate with the most probable phrase.
#include "text/TipWords.h"

#include <gtest/gtest.h>

#include <ostream>

namespace sayo {

// Prints each shared span as start+length and each missing word in quotes, so a failed comparison
// shows both lists.
static void PrintTo(const TipWords& w, std::ostream* os)
{
    *os << "shared {";
    for (const TipSpan& s : w.shared)
        *os << ' ' << s.start << '+' << s.length;
    *os << " } missing {";
    for (const QString& m : w.missing)
        *os << " \"" << m.toStdString() << '"';
    *os << " }";
}

namespace {

// expected holds the shared spans as {start, length} in the alternate, and the words of the most
// probable phrase that were not found.
struct Case {
    const char* name;
    QString alternate;
    QString mostProbable;
    TipWords expected;
};

TEST(TipWords, MarksSharedWordsAndListsMissingOnes)
{
    // Spans follow the order of the most probable phrase's words and index the alternate. In "go
    // home" against "go go home", both "go" map to {0, 2} because the search for each word starts
    // at the previous match.
    const Case cases[] = {
        {"identical phrases share every word", "how are you", "how are you", {{{0, 3}, {4, 3}, {8, 3}}, {}}},
        {"a word only before the previous match is missing", "the cat sat", "cat the sat", {{{4, 3}, {8, 3}}, {"the"}}},
        {"the next search starts at the match, not after it", "go home", "go go home", {{{0, 2}, {0, 2}, {3, 4}}, {}}},
        {"a word is found inside a longer one", "concatenate", "cat", {{{3, 3}}, {}}},
        {"case counts", "hello world", "Hello world", {{{6, 5}}, {"Hello"}}},
        {"the last word counts without a blank after it", "one two", "one three", {{{0, 3}}, {"three"}}},
        {"CR, LF and runs of blanks separate words", "one two three", "one\r\ntwo  \nthree \n",
            {{{0, 3}, {4, 3}, {8, 5}}, {}}},
        {"an empty alternate lacks every word", "", "hello there", {{}, {"hello", "there"}}},
        {"an empty most probable phrase marks nothing", "hello", "", {{}, {}}},
        {"tabs are part of a word", "a\tb", "a\tb a", {{{0, 3}, {0, 1}}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareTipWords(c.alternate, c.mostProbable), c.expected) << c.name;
}

} // namespace
} // namespace sayo
