#pragma once

#include <QString>

namespace sayo {

// Character classes shared by delivery, punctuation moves, the ghost document and correction. A "blank" here is
// the space character only: trims never touch line breaks or tabs.

/// "!", ")", "}", "]", ";", ":", ",", ".", ">", "?": marks that attach to the word before them.
inline bool isClosingMark(QChar c)
{
    return QStringLiteral("!)}];:,.>?").contains(c);
}

/// "(", "{", "[", "<": marks that attach to the word after them.
inline bool isOpeningMark(QChar c)
{
    return QStringLiteral("({[<").contains(c);
}

inline bool isQuoteMark(QChar c)
{
    return c == u'"' || c == u'\'';
}

inline bool isLineBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

/// Blank, CR or LF.
inline bool isSeparator(QChar c)
{
    return c == u' ' || isLineBreak(c);
}

inline QString trimLeadingBlanks(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}

inline QString trimTrailingBlanks(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n);
}

inline QString trimBlanks(const QString& s)
{
    return trimTrailingBlanks(trimLeadingBlanks(s));
}

/// The first character, or "" for an empty text.
inline QString firstChar(const QString& s)
{
    return s.left(1);
}

/// The last character, or "" for an empty text.
inline QString lastChar(const QString& s)
{
    return s.right(1);
}

} // namespace sayo
