#pragma once

#include <QString>

namespace sayo::player {

/// The text as the player shows and speaks it: CR LF and lone CR become LF, so the positions the voice reports
/// (UTF-16, into the spoken text) are positions in the text box as well. Returns text itself, unshared work, when
/// it holds no CR.
QString normaliseLineEnds(QString text);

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
