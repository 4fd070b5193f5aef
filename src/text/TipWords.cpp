#include "TipWords.h"

#include "TextChars.h"

namespace sayo {

TipWords CompareTipWords(const QString& alternate, const QString& mostProbable)
{
    TipWords out;
    qsizetype from = 0;
    QString word;
    // A blank after the text ends its last word like any other.
    const QString m = mostProbable + u' ';
    for (QChar c : m) {
        if (!isSeparator(c)) {
            word += c;
            continue;
        }
        if (word.isEmpty())
            continue;
        const qsizetype at = alternate.indexOf(word, from, Qt::CaseSensitive);
        if (at >= 0) {
            out.shared.append({static_cast<int>(at), static_cast<int>(word.size())});
            // The next word may start at this one's position: a repeated or overlapping word still matches.
            from = at;
        } else {
            out.missing.append(word);
        }
        word.clear();
    }
    return out;
}

} // namespace sayo
