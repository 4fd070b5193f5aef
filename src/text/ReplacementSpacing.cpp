/*
 * Fits a corrected phrase into the place its old phrase was cut from, and tidies spacing around
 * quote marks. AdjustReplacementSpacing trims the new text and classifies it with
 * ClassifyLineBreaks. It takes the old phrase's context from ReplacedPhraseContext and reads the
 * Table cell at those two indices; the cell says which keys to send first and how to finish the
 * pasted text.
 */
#include "text/ReplacementSpacing.h"

#include "text/DeliveryText.h"
#include "text/TextChars.h"

namespace sayo {
namespace {

bool isQuoteBlank(QChar c)
{
    // Only space and LF count here; CR and tabs next to a quote mark are left alone.
    return c == u' ' || c == u'\n';
}

// One cell of the table: which keys go first and how the text is joined.
enum Key { Space = 1, Backspace = 2, Del = 4 };
struct Cell {
    // Bit set of Key values. AdjustReplacementSpacing always emits them in Space, Backspace, Del
    // order.
    int keys;
    bool trailingSpace;
    bool textIsSpace; ///< the result is a single space whatever the text (an empty text after breaks)
};

// Rows: the old phrase's context; columns: the new text's class.
constexpr Cell Table[5][6] = {
    {{0, false, false}, {Backspace | Del, false, false}, {Backspace, false, false}, {Del, false, false},
        {Backspace | Del, false, false}, {Backspace, false, false}},
    {{Space, true, false}, {0, false, false}, {0, true, false}, {Space, false, false}, {0, false, false},
        {0, false, true}},
    {{Space, false, false}, {Del, false, false}, {0, false, false}, {Space | Del, false, false}, {Del, false, false},
        {0, false, false}},
    {{0, true, false}, {Backspace, false, false}, {0, true, false}, {0, false, false}, {Backspace, false, false},
        {0, false, false}},
    {{Space, true, false}, {0, false, false}, {0, true, false}, {Space, false, false}, {0, false, false},
        {0, false, true}},
};

} // namespace

int ClassifyLineBreaks(const QString& text)
{
    // This is checked first because for an empty text the all-breaks loop would hold vacuously and
    // give 1.
    if (text.isEmpty())
        return 5;
    bool onlyBreaks = true;
    for (QChar c : text)
        onlyBreaks = onlyBreaks && isLineBreak(c);
    if (onlyBreaks)
        return 1;
    const bool starts = isLineBreak(text.front());
    const bool ends = isLineBreak(text.back());
    // Example: "\nHi" gives 2, "Hi\n" gives 3, "\nHi\n" gives 4.
    return starts && ends ? 4 : starts ? 2 : ends ? 3 : 0;
}

int ReplacedPhraseContext(const PhraseBoundaryFlags& flags)
{
    // A phrase of only breaks also starts and ends with one, so it is tested before the case for
    // 4.
    if (flags.PhraseOnlyBreaks)
        return 1;
    if (flags.PhraseStartsWithBreak && flags.PhraseEndsWithBreak)
        return 4;
    return flags.PhraseStartsWithBreak ? 2 : flags.PhraseEndsWithBreak ? 3 : 0;
}

ReplacementSpacing AdjustReplacementSpacing(const QString& text, const PhraseBoundaryFlags& oldPhrase, bool firstPhrase)
{
    const QString t = trimBlanks(text);
    const Cell cell = Table[ReplacedPhraseContext(oldPhrase)][ClassifyLineBreaks(t)];
    ReplacementSpacing r;
    // Example: text " hi " replacing an old phrase of only breaks, not the first phrase. t is
    // "hi", and Table[1][0] gives keys [" "] and text "hi ". For the first phrase the same cell
    // sends no keys.
    if ((cell.keys & Space) && !firstPhrase)
        r.keys << QStringLiteral(" ");
    if (cell.keys & Backspace)
        r.keys << QStringLiteral("{BACKSPACE}");
    if (cell.keys & Del)
        r.keys << QStringLiteral("{DEL}");
    // textIsSpace wins over trailingSpace. With neither set, the trimmed text is pasted as it is,
    // possibly empty.
    r.text = cell.textIsSpace ? QStringLiteral(" ") : cell.trailingSpace ? t + u' ' : t;
    return r;
}

QString FixQuoteSpacing(const QString& text)
{
    QString t = text;
    for (QChar q : {QChar(u'"'), QChar(u'\'')}) {
        const QString mark(q);
        // Each replace takes non-overlapping matches from left to right: say " hi " ok becomes
        // say" hi" ok.
        t.replace(u' ' + mark + u' ', mark + u' ');
        t.replace(u'\n' + mark + u'\n', mark + u'\n');
        t.replace(u'\n' + mark + u' ', mark + u' ');
        t.replace(u' ' + mark + u'\n', mark + u'\n');
    }
    for (QChar q : {QChar(u'"'), QChar(u'\'')}) {
        // Example: a leading quote followed by " hi" becomes a quote directly before "hi". The
        // size checks keep index 1 and the second-to-last index in range.
        if (t.size() >= 2 && t[0] == q && isQuoteBlank(t[1]))
            t.remove(1, 1);
    }
    for (QChar q : {QChar(u'"'), QChar(u'\'')}) {
        if (t.size() >= 2 && t.back() == q && isQuoteBlank(t[t.size() - 2]))
            t.remove(t.size() - 2, 1);
    }
    // Only spaces are trimmed, so line breaks at the edges stay.
    return trimBlanks(t);
}

} // namespace sayo
