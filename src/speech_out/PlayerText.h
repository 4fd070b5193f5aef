#pragma once

#include <QString>

namespace sayo::player {

/// How many characters from the end a reading from the progress slider's value (0..100) covers: the whole text at
/// 0 and 1, else round((1 - value / 100) * total), halves to even.
int remainingLength(int total, int sliderValue);

/// The progress slider's value after the word ending at end (CharPos + Lngth) of a reading that started at
/// seekOffset: round(end / total * 100 + seekOffset), halves to even, within 0..100. total > 0.
int progressValue(int end, int total, double seekOffset);

/// The file name the save dialog suggests for a document titled title: the title and ".wav", with the
/// characters a file name cannot hold on this system ("/" and NUL) made "-".
QString suggestedWaveName(const QString& title);

} // namespace sayo::player
