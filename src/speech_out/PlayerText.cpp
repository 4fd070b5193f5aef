/*
 * Pure helpers for the document player: they turn a progress-slider value into how much text is
 * left, a spoken word's end into a slider value, and a title into a suggested file name.
 */
#include "PlayerText.h"

#include <algorithm>
#include <cmath>

namespace sayo::player {

int remainingLength(int total, int sliderValue)
{
    if (sliderValue <= 1)
        return total;
    // Example: total 10, value 25 gives 7.5, which rounds to 8 characters.
    const double n = std::nearbyint((1.0 - sliderValue / 100.0) * total); // the default rounding: halves to even
    return std::clamp(static_cast<int>(n), 0, total);
}

int progressValue(int end, int total, double seekOffset)
{
    const double v = std::nearbyint(static_cast<double>(end) / total * 100.0 + seekOffset);
    return static_cast<int>(std::clamp(v, 0.0, 100.0));
}

QString suggestedWaveName(const QString& title)
{
    QString name = title;
    name.replace(u'/', u'-').replace(QChar(u'\0'), u'-');
    return name + QStringLiteral(".wav");
}

} // namespace sayo::player
