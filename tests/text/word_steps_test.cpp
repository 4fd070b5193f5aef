// Word steps as real editors make them: the stops below were recorded from mousepad (GtkSourceView 4) and
// featherpad (QPlainTextEdit) by selecting from the document's start or end with Ctrl+Shift+arrows and copying.
#include "text/WordSteps.h"

#include <gtest/gtest.h>

#include <vector>

namespace sayo {
namespace {

const QString Text = QStringLiteral(
    "Typed before\nhello world how are you. (this is. new\nline done\n\nphrase11 the \"quoted\" it's x-ray, end.");

std::vector<int> stops(WordStepStyle style, bool forward)
{
    std::vector<int> out;
    int pos = forward ? 0 : static_cast<int>(Text.size());
    for (int next = WordStop(style, Text, pos, forward); next != pos; next = WordStop(style, Text, pos, forward))
        out.push_back(pos = next);
    return out;
}

TEST(WordSteps, StopWhereTheEditorsStop)
{
    EXPECT_EQ(stops(WordStepStyle::SourceView, true),
        (std::vector<int>{5, 12, 18, 24, 28, 32, 36, 37, 39, 43, 46, 47, 51, 56, 61, 71, 75, 77, 83, 84, 87, 88, 89, 91,
            92, 95, 96, 100, 101}));
    EXPECT_EQ(stops(WordStepStyle::SourceView, false),
        (std::vector<int>{100, 97, 95, 92, 91, 90, 88, 87, 85, 83, 77, 76, 72, 63, 57, 52, 48, 46, 44, 39, 38, 36, 33,
            29, 25, 19, 13, 6, 0}));
    EXPECT_EQ(stops(WordStepStyle::Qt, true),
        (std::vector<int>{6, 12, 13, 19, 25, 29, 33, 36, 38, 39, 44, 46, 48, 51, 52, 57, 61, 62, 63, 72, 76, 77, 83, 85,
            87, 88, 90, 91, 92, 95, 97, 100, 101}));
    EXPECT_EQ(stops(WordStepStyle::Qt, false),
        (std::vector<int>{100, 97, 95, 92, 91, 90, 88, 87, 85, 83, 77, 76, 72, 63, 62, 61, 57, 52, 51, 48, 46, 44, 39,
            38, 36, 33, 29, 25, 19, 13, 12, 6, 0}));
    // Pango's words: punctuation is skipped, an apostrophe inside a word is part of it.
    EXPECT_EQ(WordStop(WordStepStyle::Pango, Text, 32, true), 36);
    EXPECT_EQ(WordStop(WordStepStyle::Pango, Text, 36, true), 43);
    EXPECT_EQ(WordStop(WordStepStyle::Pango, Text, 84, true), 89);
    EXPECT_EQ(WordStop(WordStepStyle::Pango, Text, 39, false), 33);
}

struct PlanCase {
    WordStepStyle style;
    int from;
    int to;
    CaretPlan plan;
};

// Phrase boundaries lie next to blanks, so GtkSourceView reaches them by word steps alone, from one side or the
// other; Qt needs a character step at a phrase's end, which costs it nothing.
TEST(WordSteps, PlansReachPhraseBoundaries)
{
    const PlanCase cases[] = {
        {WordStepStyle::SourceView, 18, 37, {5, 0, 0}},  // to the end of "you."
        {WordStepStyle::SourceView, 37, 13, {-6, 0, 0}}, // back to the start of "hello"
        {WordStepStyle::SourceView, 57, 63, {2, -1, 0}}, // past a paragraph break, and back to the line's start
        {WordStepStyle::SourceView, 71, 63, {-1, 0, 0}},
        {WordStepStyle::SourceView, 5, 12, {1, 0, 0}}, // a phrase starting with a line break starts here
        {WordStepStyle::Qt, 18, 37, {5, 0, 1}},
        {WordStepStyle::Qt, 37, 13, {-6, 0, 0}},
        {WordStepStyle::Qt, 57, 63, {3, 0, 0}},
        {WordStepStyle::Qt, 20, 20, {0, 0, 0}},
    };
    for (const PlanCase& c : cases) {
        const CaretPlan plan = PlanCaretMove(c.style, Text, c.from, c.to);
        EXPECT_EQ(plan, c.plan) << c.from << " to " << c.to << ": " << plan.words << " " << plan.back << " "
                                << plan.chars;
        EXPECT_EQ(PlannedPosition(c.style, Text, c.from, plan), c.to);
    }
}

} // namespace
} // namespace sayo
