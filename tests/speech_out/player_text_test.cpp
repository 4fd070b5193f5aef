// The document player's arithmetic: how much of the document a slider position reads, where the slider stands after
// a word, and the text the box and the voice share.
#include "dictation/PhraseKeys.h"
#include "speech_out/PlayerText.h"

#include <gtest/gtest.h>

namespace sayo::player {
namespace {

TEST(PlayerText, RemainingLengthFromTheSlider)
{
    struct Case {
        int total, slider, expected;
    };
    const Case cases[] = {
        {1000, 0, 1000}, {1000, 1, 1000},                             // 0 and 1 read the whole document
        {1000, 2, 980}, {1000, 50, 500}, {1000, 100, 0}, {10, 25, 8}, // 7.5 rounds to the even 8
        {10, 35, 6},                                                  // 6.5 rounds to the even 6
        {0, 50, 0},                                                   // nothing taken
    };
    for (const Case& c : cases)
        EXPECT_EQ(remainingLength(c.total, c.slider), c.expected) << c.total << " at " << c.slider;
}

TEST(PlayerText, ProgressAfterAWord)
{
    struct Case {
        int end, total;
        double seek;
        int expected;
    };
    const Case cases[] = {
        {5, 1000, 0, 0}, {500, 1000, 0, 50}, {1000, 1000, 0, 100}, {25, 1000, 0, 2}, // 2.5 rounds to the even 2
        {35, 1000, 0, 4},                                                            // 3.5 rounds to the even 4
        {500, 1000, 50, 100},                      // the last word of a reading from the middle
        {129, 1000, 50, 63}, {900, 1000, 50, 100}, // never past the slider's end
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressValue(c.end, c.total, c.seek), c.expected) << c.end << "/" << c.total << "+" << c.seek;
}

TEST(PlayerText, LineEndsAreOneCharacterAsTheBoxCountsThem)
{
    EXPECT_EQ(CaretText("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(CaretText("\r\n\r\n"), "\n\n");
    const QString plain = QString::fromLatin1("no breaks at all");
    EXPECT_TRUE(CaretText(plain).isSharedWith(plain)) << "a text without CR is not copied";
}

TEST(PlayerText, SuggestedNameHoldsNoFolderSeparator)
{
    EXPECT_EQ(suggestedWaveName("Report"), "Report.wav");
    EXPECT_EQ(suggestedWaveName("notes.txt - ~/work - Mousepad"), "notes.txt - ~-work - Mousepad.wav");
    EXPECT_EQ(suggestedWaveName(""), ".wav");
}

} // namespace
} // namespace sayo::player
