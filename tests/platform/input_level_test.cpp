/*
 * Checks InputLevel, which is fed 16-bit samples for each utterance and, at finishUtterance,
 * judges it too quiet, good or clipping, while rmsDb reports the level in decibels. needsSetup
 * follows runs of bad verdicts across utterances. Each case feeds one second of a 440 Hz tone.
 */
#include "platform/pocketsphinx/InputLevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

using namespace sayo::sphinx;

namespace {

// One second of a 440 Hz tone of amplitude (in full scale), clamped to 16 bits like a clipping sound card.
std::vector<std::int16_t> tone(double amplitude)
{
    std::vector<std::int16_t> samples(InputLevel::SampleRate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Amplitude 1.0 maps to 32767, so 1.6 overshoots and clamp gives flat-topped peaks, as a
        // clipping input does.
        const double x = amplitude * 32767.0 * std::sin(2.0 * M_PI * 440.0 * i / InputLevel::SampleRate);
        samples[i] = static_cast<std::int16_t>(std::clamp(x, -32768.0, 32767.0));
    }
    return samples;
}

LevelVerdict judge(InputLevel& level, double amplitude)
{
    const auto samples = tone(amplitude);
    level.feed(samples.data(), samples.size());
    return level.finishUtterance();
}

} // namespace

TEST(InputLevel, JudgesUtterancesByLoudestWindowAndClipping)
{
    struct Case {
        const char* name;
        double amplitude;
        LevelVerdict verdict;
        double rmsDb;
    };
    // A sine's RMS is amplitude divided by √2, so 0.2 gives 20·log10(0.1414) ≈ −17 dB, 0.95 gives
    // about −3.4 dB and 0.005 about −49 dB. Silence reports SilenceDb.
    const Case cases[] = {
        {"silence", 0.0, LevelVerdict::TooQuiet, InputLevel::SilenceDb},
        {"quiet tone", 0.005, LevelVerdict::TooQuiet, -49.0},
        {"normal tone", 0.2, LevelVerdict::Good, -17.0},
        {"loud but clean tone", 0.95, LevelVerdict::Good, -3.4},
        {"clipped tone", 1.6, LevelVerdict::Clipping, -0.9},
    };
    for (const Case& c : cases) {
        InputLevel level;
        EXPECT_EQ(judge(level, c.amplitude), c.verdict) << c.name;
        EXPECT_NEAR(level.rmsDb(), c.rmsDb, 0.6) << c.name;
    }
}

TEST(InputLevel, VerdictCoversOnlyTheUtteranceSinceTheLastOne)
{
    InputLevel level;
    EXPECT_EQ(judge(level, 1.6), LevelVerdict::Clipping);
    EXPECT_EQ(judge(level, 0.2), LevelVerdict::Good);
    // A part window at the end still counts.
    const auto samples = tone(0.2);
    level.feed(samples.data(), InputLevel::WindowSamples / 2);
    EXPECT_EQ(level.finishUtterance(), LevelVerdict::Good);
    // Feeding nullptr with a count must add no sound, so this utterance counts as empty and is
    // judged TooQuiet.
    level.feed(nullptr, 10);
    EXPECT_EQ(level.finishUtterance(), LevelVerdict::TooQuiet);
}

TEST(InputLevel, NeedsSetupAfterConsecutiveBadUtterancesUntilAGoodOne)
{
    InputLevel level;
    judge(level, 0.0);
    judge(level, 0.2); // a good one breaks the run
    // Quiet and clipping utterances alternate. One short of BadUtterancesForSetup must not yet ask
    // for setup.
    for (int i = 0; i < InputLevel::BadUtterancesForSetup - 1; ++i) {
        judge(level, i % 2 ? 1.6 : 0.005); // quiet and clipping both count
        EXPECT_FALSE(level.needsSetup()) << i;
    }
    judge(level, 0.005);
    EXPECT_TRUE(level.needsSetup());
    // Once set, needsSetup stays true through further bad utterances and clears on the first good
    // one.
    judge(level, 1.6);
    EXPECT_TRUE(level.needsSetup());
    judge(level, 0.3);
    EXPECT_FALSE(level.needsSetup());
}
