#pragma once

#include <cstddef>
#include <cstdint>

namespace sayo::sphinx {

/// How an utterance sounded to the microphone.
enum class LevelVerdict { TooQuiet, Good, Clipping };

/// Running level of 16 kHz 16-bit mono audio: RMS and peak in dBFS over 100 ms windows, a verdict per utterance,
/// and whether the last few utterances say the microphone needs setting up.
/// Pure and not thread-safe: feed and read on one thread (the capture thread); publish readings yourself.
class InputLevel {
public:
    static constexpr int SampleRate = 16000;
    static constexpr int WindowSamples = SampleRate / 10;
    /// The loudest window of an utterance must reach this RMS to count as heard well.
    static constexpr double QuietRmsDb = -40.0;
    /// Samples this close to full scale count as clipped.
    static constexpr int ClipSample = 32600;
    /// Share of clipped samples that makes an utterance clipping.
    static constexpr double ClipShare = 0.001;
    /// Consecutive bad utterances before set-up is needed.
    static constexpr int BadUtterancesForSetup = 3;
    /// The floor reported for silence.
    static constexpr double SilenceDb = -96.0;

    /// Feeds samples; completes a window every 100 ms.
    void feed(const std::int16_t* samples, std::size_t count);
    /// Ends the utterance fed since the last call (a part window counts too) and returns its verdict.
    LevelVerdict finishUtterance();

    /// RMS and peak of the last complete window, in dBFS (SilenceDb for silence).
    double rmsDb() const { return m_lastRmsDb; }
    double peakDb() const { return m_lastPeakDb; }
    /// True after BadUtterancesForSetup bad utterances in a row; false again after a good one.
    bool needsSetup() const { return m_badInRow >= BadUtterancesForSetup; }

    /// dBFS of a 16-bit amplitude; SilenceDb for 0.
    static double toDb(double amplitude);

private:
    void closeWindow();

    // The window being filled.
    double m_sumSquares = 0.0;
    int m_windowPeak = 0;
    int m_windowCount = 0;
    // The utterance so far.
    double m_loudestRmsDb = SilenceDb;
    std::size_t m_samples = 0;
    std::size_t m_clipped = 0;

    double m_lastRmsDb = SilenceDb;
    double m_lastPeakDb = SilenceDb;
    int m_badInRow = 0;
};

/// The verdict as the dialogs word it.
const char* verdictText(LevelVerdict verdict);

} // namespace sayo::sphinx
