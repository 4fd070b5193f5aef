#include "correction/mHighlightWord.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

TEST(WordAtCaret, OnlySpacesEndAWord)
{
    EXPECT_EQ(WordAtCaret("hello world", 8), (TextSpan{6, 5}));
    EXPECT_EQ(WordAtCaret("hello world", 6), (TextSpan{6, 5}));
    EXPECT_EQ(WordAtCaret("hello world", 5), (TextSpan{0, 5})); // right after the last letter
    EXPECT_EQ(WordAtCaret("hello world", 0), (TextSpan{0, 5}));
    EXPECT_EQ(WordAtCaret("new\nline here", 5), (TextSpan{0, 8})); // a line break does not end a word
    EXPECT_EQ(WordAtCaret("", 3), (TextSpan{0, 0}));
}

TEST(SpacedSubAlternate, AddsOnlyTheSpacesThatAreMissing)
{
    EXPECT_EQ(SpacedSubAlternate("hello world", 5, "big"), " big");  // before an existing space
    EXPECT_EQ(SpacedSubAlternate("hello world", 0, "big"), "big ");  // at the start
    EXPECT_EQ(SpacedSubAlternate("hello world", 11, "big"), " big"); // at the end
    EXPECT_EQ(SpacedSubAlternate("hello world", 2, "big"), " big "); // inside a word
    EXPECT_EQ(SpacedSubAlternate("hello world", 6, "big"), "big ");  // after a space
}

} // namespace
} // namespace sayo
