/*
 * Splits one scenario line into tokens and reads whole numbers from them. tokenize walks the line
 * word by word and hands each double quote to readQuoted, which resolves escapes and leaves the
 * index just past the closing quote. Unquoted and quoted pieces that touch join into a single
 * token. Either function reports a failure by returning nullopt, with the reason in *error.
 */
#include "ScenarioParser.h"

namespace sayo::scenario {

namespace {

// Reads a quoted string starting at line[i] == '"'; leaves i after the closing quote.
std::optional<QString> readQuoted(const QString& line, qsizetype& i, QString* error)
{
    QString out;
    for (++i; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            ++i;
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A backslash as the last character of the line leaves the loop, so the line fails as an
        // unterminated quoted string.
        if (++i >= line.size())
            break;
        switch (line[i].unicode()) {
        case 'r': out += u'\r'; break;
        case 'n': out += u'\n'; break;
        case 't': out += u'\t'; break;
        case '"': out += u'"'; break;
        case '\\': out += u'\\'; break;
        default: *error = QStringLiteral("unknown escape \\%1").arg(line[i]); return std::nullopt;
        }
    }
    *error = QStringLiteral("unterminated quoted string");
    return std::nullopt;
}

} // namespace

std::optional<std::vector<Token>> tokenize(const QString& line, QString* error)
{
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // "#" starts a comment only where a token would start; inside a word such as a#b it is
        // kept as text.
        if (c == u'#')
            break;
        Token token;
        // Pieces join until whitespace outside quotes: text="a b" becomes one token with text
        // text=a b, and the whole token is marked quoted.
        while (i < line.size() && !line[i].isSpace()) {
            if (line[i] == u'"') {
                auto text = readQuoted(line, i, error);
                if (!text)
                    return std::nullopt;
                token.text += *text;
                token.quoted = true;
            } else {
                token.text += line[i++];
            }
        }
        tokens.push_back(token);
    }
    return tokens;
}

std::optional<qint64> number(const Token& token)
{
    bool ok = false;
    const qint64 n = token.text.toLongLong(&ok);
    // A quoted "5" is not a number, so scenarios can pass digits as text.
    return ok && !token.quoted ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace sayo::scenario
