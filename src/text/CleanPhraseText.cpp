/*
 * Normalises one phrase's spacing in stages. Marks first get a blank on their outer side, runs of
 * blanks collapse, blanks touching line breaks go, and then blanks between a punctuation mark and
 * its word are removed again. For example "hi ,there" becomes "hi , there" and then "hi, there".
 */
#include "text/CleanPhraseText.h"

#include "text/DeliveryText.h"
#include "text/TextChars.h"

#include <QStringList>

namespace sayo {
namespace {

bool isBlankAfterMark(const QString& t, qsizetype i)
{
    // Past the end counts as blank, so a mark that ends the text gets no blank after it.
    return i >= t.size() || isSeparator(t[i]);
}

// Inserts a space after every closing mark or line break that runs into the next character, and before every
// opening mark glued to the character in front of it.
QString spaceAroundMarks(QString t)
{
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A line break glued to the next character also gets a blank here; removeSpacesAtBreaks
        // takes it away again later.
        if (StartsWithClosingMark(t.mid(i, 1), -1) && !isBlankAfterMark(t, i + 1)) {
            t.insert(i + 1, u' ');
            ++i;
        }
    }
    for (qsizetype i = 1; i < t.size(); ++i) {
        if (isOpeningMark(t[i]) && !isSeparator(t[i - 1])) {
            t.insert(i, u' ');
            ++i;
        }
    }
    return t;
}

QString collapseSpaces(QString t)
{
    while (t.contains(QStringLiteral("  ")))
        t.replace(QStringLiteral("  "), QStringLiteral(" "));
    return trimBlanks(t);
}

QString removeSpacesAtBreaks(QString t)
{
    static const QStringList patterns{" \n", "\n ", " \r", "\r ", " \r\n", "\r\n "};
    for (const QString& p : patterns)
        t.replace(p, QString(p).remove(u' '));
    return t;
}

QString removeSpacesInsidePunctuation(QString t)
{
    // A line break before one of these marks goes too, so "word\n." becomes "word.".
    for (QChar m : QStringLiteral("!)}];:,.>?")) {
        t.replace(QString(u' ') + m, QString(m));
        t.replace(QString(u'\n') + m, QString(m));
    }
    for (QChar m : QStringLiteral("({[<")) {
        t.replace(QString(m) + u' ', QString(m));
        t.replace(QString(m) + u'\n', QString(m));
    }
    return t;
}

} // namespace

QString CleanPhraseText(const QString& text, bool keepDoubleBreaks)
{
    QString t = spaceAroundMarks(trimLeadingBlanks(text));
    t = collapseSpaces(t);
    t = removeSpacesAtBreaks(collapseSpaces(t));
    // CR becomes LF only after the blanks at breaks were removed, so a CR LF pair turns into LF
    // LF. With keepDoubleBreaks false the next line then makes "a\r\nb" into "a\nb".
    t.replace(u'\r', u'\n');
    if (!keepDoubleBreaks)
        t.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    t = removeSpacesInsidePunctuation(t);
    return trimBlanks(t);
}

} // namespace sayo
