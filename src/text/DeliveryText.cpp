/*
 * Decides how each dictated phrase joins earlier text, in the editor or in the pad.
 * PrepareDictatedText spaces quotation marks and flips the open/closed quote flags of
 * DeliveryState. DecideEditorText or DecidePadText then chooses the capital and the joining blanks
 * from what was delivered before. FinishDelivery must follow each delivery, because those
 * decisions read AfterOpenBracket and the Prev quote flags as they stood before the phrase.
 */
#include "text/DeliveryText.h"

#include "text/CleanPhraseText.h"
#include "text/TextChars.h"

namespace sayo {
namespace {

QString charAt(const QString& s, qsizetype i)
{
    return i >= 0 && i < s.size() ? QString(s[i]) : QString();
}

// One quote mark walked through the text; returns the position after which the next search starts.
qsizetype spaceOneQuote(QString& t, qsizetype q, bool opens)
{
    // Opening: separators after the quote go and a blank goes before it. With q=4, `say "  hi`
    // becomes `say  "hi` and the search resumes at 6, the 'h'; CleanPhraseText later collapses the
    // doubled blank.
    if (opens) {
        qsizetype j = q + 1;
        while (j < t.size() && isSeparator(t[j]))
            ++j;
        t.remove(q + 1, j - q - 1);
        t.insert(q, u' ');
        return q + 2;
    }
    // Closing: separators before the quote go and a blank is inserted after it. With q=4, `hi  "
    // there` becomes `hi"  there`, and the search resumes at 3, the inserted blank.
    qsizetype j = q;
    while (j > 0 && isSeparator(t[j - 1]))
        --j;
    t.remove(j, q - j);
    t.insert(j + 1, u' ');
    return j + 1;
}

QString spaceQuotes(const QString& text, QChar quote, bool& closed, bool skipApostrophes)
{
    QString t = text;
    qsizetype pos = 0;
    while (pos < t.size()) {
        const qsizetype q = t.indexOf(quote, pos);
        if (q < 0)
            break;
        if (skipApostrophes && IsApostropheInWord(charAt(t, q + 1), charAt(t, q - 1))) {
            pos = q + 1;
            continue;
        }
        // The flag belongs to the caller and carries over between phrases, so a quote here can
        // close a quotation opened in an earlier phrase; after the flip, false means this quote
        // opens one.
        closed = !closed;
        pos = spaceOneQuote(t, q, !closed);
    }
    // Removes the blank that was inserted in front of a quote standing at the very start.
    return trimLeadingBlanks(t);
}

void capitalizeFirst(QString& text)
{
    if (!text.isEmpty())
        text.replace(0, 1, text.left(1).toUpper());
}

// The quote at the start of text opens a quotation (it was closed before this phrase).
bool opensQuotation(const DeliveryState& state, const QString& text)
{
    // Reads the Prev flags, because the current ones already include this phrase's own quotes.
    return (text.startsWith(u'"') && state.PrevDoubleQuoteClosed)
        || (text.startsWith(u'\'') && state.PrevSingleQuoteClosed);
}

// The previous text ended with a quote that opened a quotation.
bool followsOpeningQuote(const DeliveryState& state, const QString& prev)
{
    return (prev == QStringLiteral("\"") && !state.PrevDoubleQuoteClosed)
        || (prev == QStringLiteral("'") && !state.PrevSingleQuoteClosed);
}

} // namespace

bool StartsWithClosingMark(const QString& text, int mode, bool strict)
{
    const QString t = trimBlanks(text);
    if (t.isEmpty())
        return false;
    const QChar c = t[0];
    if (isClosingMark(c))
        return true;
    if (strict)
        return false;
    if (isLineBreak(c))
        return mode == ClosingMarksAndBreaks || mode == ClosingMarksQuotesAndBreaks;
    return mode == ClosingMarksQuotesAndBreaks && isQuoteMark(c);
}

bool EndsWithLineBreak(const QString& text)
{
    const QString t = trimTrailingBlanks(text);
    return !t.isEmpty() && isLineBreak(t.back());
}

int LineBreakCount(const QString& text)
{
    // "" gives 0, and a lone CR gives -1.
    for (QChar c : text) {
        if (c != u'\n')
            return -1;
    }
    return static_cast<int>(text.size());
}

void NoteOpenBracket(DeliveryState& state, const QString& text)
{
    state.AfterOpenBracket = !text.isEmpty() && isOpeningMark(text.back());
}

bool IsApostropheInWord(const QString& next, const QString& previous)
{
    return !next.isEmpty() && !previous.isEmpty() && !isSeparator(next[0]) && !isSeparator(previous[0]);
}

QString SpaceDoubleQuotes(const QString& text, bool& DoubleQuoteClosed)
{
    return spaceQuotes(text, u'"', DoubleQuoteClosed, false);
}

QString SpaceSingleQuotes(const QString& text, bool& SingleQuoteClosed)
{
    return spaceQuotes(text, u'\'', SingleQuoteClosed, true);
}

QString JoinQuotePairs(const QString& text)
{
    // Padding with blanks lets the patterns match a pair at either end of the text: `He said "
    // 'no' "` becomes `He said "'no'"`.
    QString t = u' ' + trimBlanks(text) + u' ';
    t.replace(QStringLiteral(" \" '"), QStringLiteral(" \"'"));
    t.replace(QStringLiteral("' \" "), QStringLiteral("'\" "));
    t.replace(QStringLiteral("\n\" '"), QStringLiteral("\n\"'"));
    t.replace(QStringLiteral("' \"\n"), QStringLiteral("'\"\n"));
    return trimBlanks(t);
}

QString PrepareDictatedText(const QString& text, DeliveryState& state)
{
    // Each CleanPhraseText pass collapses the doubled blanks that quote spacing leaves behind.
    QString t = SpaceDoubleQuotes(text, state.DoubleQuoteClosed);
    t = CleanPhraseText(t, true);
    t = SpaceSingleQuotes(t, state.SingleQuoteClosed);
    t = CleanPhraseText(t, true);
    return JoinQuotePairs(t);
}

QString DecideEditorText(DeliveryState& state, const QString& text)
{
    QString t = PrepareDictatedText(text, state);
    const QString& last = state.LastDeliveredChar;
    // Quote marks count as sentence ends here too. With "." delivered last and AfterOpenBracket
    // false, "hello" comes out as " Hello".
    if (state.CapitalizeNext || (last.size() == 1 && QStringLiteral("?.!\"'").contains(last[0])))
        capitalizeFirst(t);
    state.CapitalizeNext = false;

    // Text starting with a closing mark, quote or break hugs the previous text, unless it is a
    // quote that opens a quotation, which gets a blank.
    if (StartsWithClosingMark(t, ClosingMarksQuotesAndBreaks)) {
        if (opensQuotation(state, t))
            t.prepend(u' ');
    } else if (state.AfterOpenBracket) {
        t = trimLeadingBlanks(t);
    } else {
        t.prepend(u' ');
    }
    // After an opening quote or a line break, no blank is wanted, whatever was decided above.
    if (followsOpeningQuote(state, last) || EndsWithLineBreak(last))
        t = trimLeadingBlanks(t);
    state.LastDeliveredChar = lastChar(t);
    return t;
}

void FinishDelivery(DeliveryState& state, const QString& delivered)
{
    NoteOpenBracket(state, delivered);
    state.PrevSingleQuoteClosed = state.SingleQuoteClosed;
    state.PrevDoubleQuoteClosed = state.DoubleQuoteClosed;
}

QString ClipboardTextForPaste(const QString& text)
{
    // The marker keeps an existing CR LF from being doubled: turning LF into CR LF and then CR
    // into CR LF would give CR CR LF. For example "a\nb\r\nc" gives "a\r\nb\r\nc.".
    static const QString marker = QStringLiteral("*vbCrLf*");
    QString t = text;
    t.replace(QStringLiteral("\r\n"), marker);
    t.replace(u'\n', marker);
    t.replace(u'\r', marker);
    t.replace(marker, QStringLiteral("\r\n"));
    return t + u'.';
}

PadInsertion DecidePadText(DeliveryState& state, const QString& padText, const QString& text)
{
    PadInsertion r;
    QString t = PrepareDictatedText(text, state);
    // The pad's text normally ends with the blank appended below, so the second-to-last character
    // is the previous phrase's last one.
    const QString prev = charAt(padText, padText.size() - 2);
    if (state.CapitalizeNext || (prev.size() == 1 && QStringLiteral("!.?\"'").contains(prev[0])))
        capitalizeFirst(t);
    state.CapitalizeNext = false;

    // Trimming both the pad's end and the phrase's start makes the phrase hug an opening quote or
    // bracket.
    if (followsOpeningQuote(state, prev) || state.AfterOpenBracket) {
        r.trimPadEnd = true;
        t = trimLeadingBlanks(t);
    }
    if (StartsWithClosingMark(t, ClosingMarksQuotesAndBreaks) && !opensQuotation(state, t))
        r.trimPadEnd = true;

    // A phrase of LFs only is inserted as bare LFs without a blank, and "" inserts nothing. Other
    // text gets a trailing blank unless it ends in a line break. For example, pad "Hello. " and
    // "world" insert "World ", giving "Hello. World ".
    const int n = LineBreakCount(t);
    if (n == -1)
        r.insert = EndsWithLineBreak(t) ? t : t + u' ';
    else
        r.insert = QString(n, u'\n');
    r.delivered = t;
    return r;
}

QString ApplyPadInsertion(const QString& padText, const PadInsertion& insertion)
{
    return (insertion.trimPadEnd ? trimTrailingBlanks(padText) : padText) + insertion.insert;
}

} // namespace sayo
