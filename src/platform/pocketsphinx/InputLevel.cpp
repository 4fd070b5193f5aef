/*
 * Tracks the level of 16-bit samples. feed adds each sample's square, peak and clip count to the
 * open window, and closes the window every WindowSamples samples so that rmsDb and peakDb describe
 * the last full window. finishUtterance closes any part window and judges the utterance by its
 * clipped share and its loudest window. It then updates the count of bad utterances in a row and
 * resets the per-utterance totals.
 */
#include "InputLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sayo::sphinx {

double InputLevel::toDb(double amplitude)
{
    // Zero or negative gives SilenceDb. For example, 3276.8 gives 20·log10(0.1) = -20 dB, and the
    // result never falls below -96.
    if (amplitude <= 0.0)
        return SilenceDb;
    return std::max(SilenceDb, 20.0 * std::log10(amplitude / 32768.0));
}

void InputLevel::feed(const std::int16_t* samples, std::size_t count)
{
    if (!samples)
        return;
    for (std::size_t i = 0; i < count; ++i) {
        // Widening to int before abs keeps -32768 from overflowing; its magnitude 32768 counts as
        // clipped.
        const int a = std::abs(static_cast<int>(samples[i]));
        m_sumSquares += static_cast<double>(a) * a;
        m_windowPeak = std::max(m_windowPeak, a);
        if (a >= ClipSample)
            ++m_clipped;
        ++m_samples;
        if (++m_windowCount == WindowSamples)
            closeWindow();
    }
}

void InputLevel::closeWindow()
{
    if (m_windowCount == 0)
        return;
    m_lastRmsDb = toDb(std::sqrt(m_sumSquares / m_windowCount));
    m_lastPeakDb = toDb(m_windowPeak);
    m_loudestRmsDb = std::max(m_loudestRmsDb, m_lastRmsDb);
    m_sumSquares = 0.0;
    m_windowPeak = 0;
    m_windowCount = 0;
}

LevelVerdict InputLevel::finishUtterance()
{
    closeWindow();
    LevelVerdict verdict = LevelVerdict::Good;
    // The m_samples guard avoids dividing by zero. Clipping is checked before TooQuiet: for 16000
    // samples, 16 clipped samples (0.001 × 16000) make the verdict Clipping.
    if (m_samples > 0 && static_cast<double>(m_clipped) / static_cast<double>(m_samples) >= ClipShare)
        verdict = LevelVerdict::Clipping;
    else if (m_loudestRmsDb < QuietRmsDb)
        verdict = LevelVerdict::TooQuiet;
    // One Good verdict resets the run, so needsSetup needs three bad utterances back to back.
    m_badInRow = verdict == LevelVerdict::Good ? 0 : m_badInRow + 1;
    m_loudestRmsDb = SilenceDb;
    m_samples = 0;
    m_clipped = 0;
    return verdict;
}

const char* verdictText(LevelVerdict verdict)
{
    switch (verdict) {
    case LevelVerdict::TooQuiet: return "Too quiet: move closer to the microphone or raise its input volume.";
    case LevelVerdict::Clipping: return "Clipping: the input is too loud; lower the microphone's input volume.";
    case LevelVerdict::Good: break;
    }
    return "Good: the input level is right.";
}

} // namespace sayo::sphinx
