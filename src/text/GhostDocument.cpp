/*
 * Keeps the ghost document, a hidden copy of the dictation in which WrapWords wraps each word as "
 * p*k*word", and maps editor positions back to it. For a clicked word, FindClickedToken counts the
 * words from the click to the document's end and takes the token that many from the ghost's end;
 * the token's numbers name the phrase and word. MeasureClickedPhrase then turns the stored phrase
 * into caret steps. The measures taken for this count CR LF as one character, as CrLfToSpace makes
 * them.
 */
#include "text/GhostDocument.h"

#include "text/DeliveryText.h"
#include "text/TextChars.h"

namespace sayo {
namespace {

QString lineBreaksToBlanks(const QString& text)
{
    QString t = text;
    // CR LF is replaced first, so a pair becomes one blank rather than two.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(u'\r', u' ');
    t.replace(u'\n', u' ');
    return t;
}

// The leading decimal digits of part as a number (at most nine of them, so it cannot overflow); 0 when none.
int leadingNumber(const QString& part)
{
    const QString t = part.trimmed();
    qsizetype n = 0;
    // Nine digits stay below 2^31; a tenth is ignored, so "1234567890" reads as 123456789.
    while (n < t.size() && n < 9 && t[n].isDigit() && t[n].unicode() < 128)
        ++n;
    return n == 0 ? 0 : t.left(n).toInt();
}

} // namespace

QString PrepareTheText(const QString& searchStr)
{
    QString t = trimTrailingBlanks(lineBreaksToBlanks(searchStr));
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Compares with the input rather than the output, so only the first blank of each run is
        // copied: " a  b" becomes " a b".
        if (t[i] != u' ' || i == 0 || t[i - 1] != u' ')
            out += t[i];
    }
    return out;
}

int ReturnWordPosInChrs(const QString& searchStr, int WordNo)
{
    // Each blank run raises runs, and the first character after run WordNo starts the word. For
    // "ab  cd" and WordNo 2, s is " ab  cd" and 5 is returned: four characters before "cd", plus
    // 1.
    const QString s = u' ' + trimLeadingBlanks(lineBreaksToBlanks(searchStr));
    int runs = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u' ') {
            if (i == 0 || s[i - 1] != u' ')
                ++runs;
        } else if (WordNo > 0 && runs == WordNo) {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(s.size());
}

int WordCount(const QString& text)
{
    const QString t = trimBlanks(text);
    int blanks = 0;
    int pairs = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] != u' ')
            continue;
        ++blanks;
        if (i + 1 < t.size() && t[i + 1] == u' ')
            ++pairs;
    }
    // A run of L blanks adds L blanks and L-1 adjacent pairs, so blanks minus pairs counts the
    // runs: "a  b c" gives 3 - 1 + 1 = 3.
    return blanks - pairs + (t.isEmpty() ? 0 : 1);
}

QString WrapWords(const QString& searchStr, int p)
{
    QString s = PrepareTheText(searchStr);
    if (s.isEmpty() || s == QStringLiteral(" "))
        return {};
    if (!s.startsWith(u' '))
        s.prepend(u' ');
    QString out;
    out.reserve(s.size() * 2);
    int k = 1;
    // After PrepareTheText each blank stands before exactly one word, so numbering the blanks
    // numbers the words: "hi there" with p 3 becomes " 3*1*hi 3*2*there".
    for (QChar c : s) {
        if (c == u' ')
            out += QStringLiteral(" %1*%2*").arg(p).arg(k++);
        else
            out += c;
    }
    return out;
}

QString NthTokenFromEnd(const QString& ghostText, int n)
{
    QString g = trimTrailingBlanks(ghostText);
    if (g.isEmpty() || n < 1)
        return {};
    if (!g.startsWith(u' '))
        g.prepend(u' ');
    int count = 0;
    // A token starts at a blank followed by a non-blank, and the scan counts these starts from the
    // right; it begins one before the end because the last character is no blank after trimming.
    // For " 1*1*a 1*2*b" and n 1, the blank at 6 gives "1*2*b".
    for (qsizetype i = g.size() - 2; i >= 0; --i) {
        if (g[i] != u' ' || g[i + 1] == u' ')
            continue;
        if (++count == n) {
            const qsizetype end = g.indexOf(u' ', i + 1);
            return g.mid(i + 1, end < 0 ? -1 : end - i - 1);
        }
    }
    return {};
}

int PhraseNoOf(const QString& token)
{
    return leadingNumber(token.section(u'*', 0, 0));
}

int WordNoOf(const QString& token)
{
    if (!token.contains(u'*'))
        return 0;
    return leadingNumber(token.section(u'*', 1, 1));
}

int OffsetOfLastWord(const QString& text)
{
    const QString t = trimTrailingBlanks(CrLfToSpace(text));
    // With trailing blanks gone, the last character cannot start the search, so "hello big world"
    // finds the blank at 9 and gives 10.
    for (qsizetype i = t.size() - 2; i >= 0; --i) {
        if (isSeparator(t[i]))
            return static_cast<int>(i + 1);
    }
    return 0;
}

QString CrLfToSpace(const QString& text)
{
    QString t = text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

QString NormalizeLineBreaks(const QString& text)
{
    QString t = text;
    return t.replace(u'\r', u'\n');
}

int CountInLine(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (isLineBreak(t[i]))
            return static_cast<int>(i);
    }
    return static_cast<int>(t.size());
}

int CountTrailingFromBreak(const QString& text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (isLineBreak(text[i]))
            return static_cast<int>(text.size() - 1 - i);
    }
    return static_cast<int>(text.size());
}

PhraseBoundaryFlags SetPhraseBoundaryFlags(const QString& text)
{
    PhraseBoundaryFlags f;
    f.PhraseEndsWithBreak = !text.isEmpty() && isLineBreak(text.back());
    f.PhraseStartsWithBreak = !text.isEmpty() && isLineBreak(text.front());
    f.PhraseOnlyBreaks = LineBreakCount(text) != -1;
    // Empty text and text of LFs alone count as only breaks; a lone "\r" does not, and sets both
    // the start and the end flag instead.
    if (f.PhraseOnlyBreaks) {
        f.PhraseStartsWithBreak = false;
        f.PhraseEndsWithBreak = false;
    }
    return f;
}

TextSpan WordSpanInPhrase(const QString& text, int wordNo)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    if (wordNo > 1) {
        // If too few word ends are found, start stays at the text's end and the span is empty.
        start = n;
        int count = 1;
        for (qsizetype i = 1; i < n; ++i) {
            // Counts word ends (a separator after a non-separator) from 1, so the hit is where
            // word wordNo's leading separators begin. For "ab cd ef" and wordNo 3, the blank at 5
            // is found and then skipped, giving {6, 2}.
            if (isSeparator(text[i]) && !isSeparator(text[i - 1]) && ++count == wordNo) {
                start = i;
                break;
            }
        }
    }
    while (start < n && isSeparator(text[start]))
        ++start;
    qsizetype end = start;
    while (end < n && !isSeparator(text[end]))
        ++end;
    return TextSpan{static_cast<int>(start), static_cast<int>(end - start)};
}

int WordStartInPhrase(const QString& phrase, int wordNo)
{
    const QString t = CrLfToSpace(phrase);
    if (wordNo < 1)
        return 0;
    int words = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A word starts at a non-separator that is at index 0 or after a separator. "\r\nhi there"
        // is measured as " hi there", so word 2 gives 4.
        if (!isSeparator(t[i]) && (i == 0 || isSeparator(t[i - 1])) && ++words == wordNo)
            return static_cast<int>(i);
    }
    return static_cast<int>(t.size());
}

bool FindClickedToken(const QString& ghostText, const QString& tailText, int& phraseNo, int& wordNo)
{
    // The tail runs from the clicked word to the end, so the clicked word is the a-th token from
    // the ghost's end. A tail "big world" with a ghost ending " 4*2*big 4*3*world" gives phrase 4,
    // word 2.
    const int a = WordCount(PrepareTheText(tailText));
    const int g = WordCount(ghostText);
    if (a < 1 || g < a)
        return false;
    const QString token = NthTokenFromEnd(ghostText, a);
    phraseNo = PhraseNoOf(token);
    wordNo = WordNoOf(token);
    return phraseNo > 0 && wordNo > 0;
}

void MeasureClickedPhrase(ClickedPhrasePosition& position, const QString& tailText)
{
    position.ClickedTailLen = static_cast<int>(CrLfToSpace(tailText).size());
    position.WordOffset = WordStartInPhrase(position.ClickedPhraseText, position.ClickedWordNo);
    position.PhraseLen = static_cast<int>(CrLfToSpace(position.ClickedPhraseText).size());
}

void GhostDocument::setText(const QString& text)
{
    // Writing the same text leaves GhostDocChanged as it was; once set, it stays set until
    // clear().
    if (text != m_text) {
        m_text = text;
        m_changed = true;
    }
}

void GhostDocument::append(const QString& text)
{
    setText(m_text + text);
}

void GhostDocument::removeTrailingBlanks()
{
    setText(trimTrailingBlanks(m_text));
}

void GhostDocument::clear()
{
    m_text.clear();
    txtDictatedStr.clear();
    m_changed = false;
}

int GhostDocument::replaceWrapped(const QString& oldWrapped, const QString& newWrapped)
{
    if (oldWrapped.isEmpty())
        return 0;
    QString t = m_text;
    int replaced = 0;
    qsizetype from = 0;
    while ((from = t.indexOf(oldWrapped, from)) >= 0) {
        const qsizetype end = from + oldWrapped.size();
        // Only the end of a match is checked; an oldWrapped from WrapWords begins with its own
        // blank, which bounds the start. A match running into more text, such as " 1*1*hi" inside
        // " 1*1*his", is stepped past by one character.
        if (end < t.size() && !isSeparator(t[end])) {
            ++from;
            continue;
        }
        t.replace(from, oldWrapped.size(), newWrapped);
        // The search resumes after the inserted text, so a newWrapped that contains oldWrapped is
        // not replaced again.
        from += newWrapped.size();
        ++replaced;
    }
    // A single setText at the end marks the document changed only when the text actually differs.
    setText(t);
    return replaced;
}

} // namespace sayo
