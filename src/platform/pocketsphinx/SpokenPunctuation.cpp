/*
 * Turns dictated words into text with punctuation. The words are split on whitespace, and at each
 * position the longest phrase from the table, compared case-insensitively, becomes its mark; any
 * other token stays a word. The pieces are then joined with single blanks, except where a mark's
 * join kind holds on to its neighbour. For example, "hello comma world period" becomes "hello,
 * world.".
 */
#include "platform/pocketsphinx/SpokenPunctuation.h"

#include <QRegularExpression>
#include <QStringList>

namespace sayo::sphinx {

namespace {

struct Piece {
    QString text;
    // join is read only for marks; words carry Closing but never use it.
    bool isMark = false;
    MarkJoin join = MarkJoin::Closing;
};

// The longest table phrase that starts at words[at]; its word count in *length, or null.
const SpokenMark* matchAt(const QStringList& words, qsizetype at, qsizetype* length)
{
    const SpokenMark* best = nullptr;
    qsizetype bestLength = 0;
    for (const SpokenMark& entry : spokenPunctuation()) {
        const QStringList spoken = QString::fromLatin1(entry.spoken).split(' ');
        // A phrase that runs past the last word is skipped, and so is one no longer than the best
        // match so far, so a tie keeps the earlier table entry.
        if (spoken.size() <= bestLength || at + spoken.size() > words.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < spoken.size() && same; ++i)
            same = words[at + i].compare(spoken[i], Qt::CaseInsensitive) == 0;
        if (same) {
            best = &entry;
            bestLength = spoken.size();
        }
    }
    *length = bestLength;
    return best;
}

// A blank goes between two pieces unless a mark holds on to its neighbour.
bool needsBlank(const Piece& before, const Piece& after)
{
    // For example, "(" followed by "word" gives "(word", "word" followed by "," gives "word,", a
    // "\n" takes no blank on either side, and "say" followed by "(" keeps its blank.
    if (before.isMark && (before.join == MarkJoin::Opening || before.join == MarkJoin::Break))
        return false;
    if (after.isMark && (after.join == MarkJoin::Closing || after.join == MarkJoin::Break))
        return false;
    return true;
}

} // namespace

const std::vector<SpokenMark>& spokenPunctuation()
{
    static const std::vector<SpokenMark> table = {
        {"period", ".", MarkJoin::Closing},
        {"full stop", ".", MarkJoin::Closing},
        {"comma", ",", MarkJoin::Closing},
        {"question mark", "?", MarkJoin::Closing},
        {"exclamation mark", "!", MarkJoin::Closing},
        {"exclamation point", "!", MarkJoin::Closing},
        {"colon", ":", MarkJoin::Closing},
        {"semicolon", ";", MarkJoin::Closing},
        {"semi colon", ";", MarkJoin::Closing},
        {"open paren", "(", MarkJoin::Opening},
        {"close paren", ")", MarkJoin::Closing},
        {"open parenthesis", "(", MarkJoin::Opening},
        {"close parenthesis", ")", MarkJoin::Closing},
        {"open quote", "\"", MarkJoin::Opening},
        {"close quote", "\"", MarkJoin::Closing},
        {"new line", "\n", MarkJoin::Break},
        {"new paragraph", "\n\n", MarkJoin::Break},
    };
    return table;
}

QString applySpokenPunctuation(const QString& words)
{
    // Empty or all-blank input yields an empty string; the original spacing and line breaks are
    // not kept.
    const QStringList tokens = words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < tokens.size();) {
        qsizetype length = 0;
        if (const SpokenMark* mark = matchAt(tokens, i, &length)) {
            pieces.push_back({QString::fromLatin1(mark->mark), true, mark->join});
            // The whole phrase is consumed, so "full stop" yields a single "." piece.
            i += length;
        } else {
            pieces.push_back({tokens[i], false, MarkJoin::Closing});
            ++i;
        }
    }
    QString out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && needsBlank(pieces[i - 1], pieces[i]))
            out += ' ';
        out += pieces[i].text;
    }
    return out;
}

} // namespace sayo::sphinx
