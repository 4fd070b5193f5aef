/*
 * Reads the voice shortcut file into rows of three text fields. FieldReader walks the text once
 * with a forward-only cursor and splits it into one flat list of fields at commas and line ends.
 * parseShortcutRecords groups that list three at a time, wherever the line breaks fell.
 * readShortcutFile checks the file's size, decodes UTF-8 and drops a byte-order mark before
 * parsing. applyShortcutRecords replaces the table only when at least one record was read.
 */
#include "VoiceShortcuts.h"

#include <QFile>
#include <QFileInfo>

namespace sayo {

namespace {

bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Holds a reference to the text, so it must not outlive it; parseRecordFields builds and uses it
// within one expression.
class FieldReader {
public:
    explicit FieldReader(const QString& text)
        : m_text(text)
    {
    }

    std::vector<QString> readAll()
    {
        std::vector<QString> fields;
        // Set when the last field ended with a comma, so that a line end or the end of the text
        // right after it yields one empty field. "a,\n" gives "a" and "", while "a\n" gives only
        // "a".
        bool afterComma = false;
        while (true) {
            skipBlanks();
            if (atEnd()) {
                if (afterComma)
                    fields.emplace_back(); // "a," at the end of the file
                break;
            }
            if (isLineEnd(current())) {
                if (afterComma)
                    fields.emplace_back();
                skipLineEnd();
                afterComma = false;
                continue;
            }
            // A field is read even when the cursor is on a comma: for ",b", fieldEnd stops at
            // once, so the fields are "" and "b".
            fields.push_back(readField());
            afterComma = skipDelimiter();
        }
        return fields;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar current() const { return m_text.at(m_pos); }

    void skipBlanks()
    {
        while (!atEnd() && isBlank(current()))
            ++m_pos;
    }

    // CR LF counts as one line end, and a lone CR or LF also counts as one. "\n\r" counts as two
    // line ends, and neither adds a field.
    void skipLineEnd()
    {
        if (!atEnd() && current() == u'\r')
            ++m_pos;
        if (!atEnd() && current() == u'\n')
            ++m_pos;
    }

    // Index of the next comma or line end from m_pos (or the end of the text).
    qsizetype fieldEnd() const
    {
        qsizetype end = m_pos;
        while (end < m_text.size() && m_text.at(end) != u',' && !isLineEnd(m_text.at(end)))
            ++end;
        return end;
    }

    // Consumes the delimiter after a field; true when it was a comma.
    bool skipDelimiter()
    {
        // For "\"ab\"cd,e" the quoted read stops after the closing quote, and this jump drops
        // "cd". The fields are "ab" and "e".
        m_pos = fieldEnd(); // what follows a closing quote is dropped
        if (atEnd())
            return false;
        if (current() == u',') {
            ++m_pos;
            return true;
        }
        skipLineEnd();
        return false;
    }

    QString readField()
    {
        if (current() == u'"')
            return readQuoted();
        // When readLiteral finds no closing '#', the field is read as plain text, so "#abc,d"
        // gives "#abc" and "d".
        if (current() == u'#') {
            if (auto literal = readLiteral())
                return *literal;
        }
        const qsizetype end = fieldEnd();
        const QString field = m_text.mid(m_pos, end - m_pos).trimmed();
        m_pos = end;
        return field;
    }

    // A quoted field ends at the next quote; an unclosed one at the end of its line.
    QString readQuoted()
    {
        const qsizetype start = m_pos + 1;
        qsizetype end = start;
        while (end < m_text.size() && m_text.at(end) != u'"' && !isLineEnd(m_text.at(end)))
            ++end;
        const QString field = m_text.mid(start, end - start);
        // An unclosed quote leaves the cursor on the line end, so "\"ab\nx" gives "ab" and then
        // "x".
        m_pos = end < m_text.size() && m_text.at(end) == u'"' ? end + 1 : end;
        return field;
    }

    // #TRUE#, #FALSE#, #NULL# and other #...# literals (dates) as their text.
    std::optional<QString> readLiteral()
    {
        const qsizetype end = fieldEnd();
        // The closing '#' must come before the field's comma or line end. The inner text is
        // trimmed and compared without case, so "# true #" gives "True".
        const qsizetype close = m_text.indexOf(u'#', m_pos + 1);
        if (close < 0 || close >= end)
            return std::nullopt;
        const QString inner = m_text.mid(m_pos + 1, close - m_pos - 1).trimmed();
        m_pos = close + 1;
        if (inner.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("True");
        if (inner.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("False");
        if (inner.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            return QString();
        return inner;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

std::vector<QString> parseRecordFields(const QString& text)
{
    return FieldReader(text).readAll();
}

std::vector<ShortcutRecord> parseShortcutRecords(const QString& text)
{
    const std::vector<QString> fields = parseRecordFields(text);
    std::vector<ShortcutRecord> records;
    // Rounds up, so 7 fields give 3 records.
    records.reserve((fields.size() + 2) / 3);
    for (std::size_t i = 0; i < fields.size(); i += 3) {
        ShortcutRecord r;
        // The last record is padded: with 7 fields, the third record holds fields[6] and two "".
        for (std::size_t c = 0; c < 3 && i + c < fields.size(); ++c)
            r[c] = fields[i + c];
        records.push_back(std::move(r));
    }
    return records;
}

std::optional<std::vector<ShortcutRecord>> readShortcutFile(const QString& path)
{
    const QFileInfo info(path);
    // QFileInfo::isFile is false both for a missing path and for a folder. The read below is
    // capped at the same limit, so a file that grows after this check is cut off at the limit.
    if (!info.isFile() || info.size() > MaxShortcutFileBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QString text = QString::fromUtf8(file.read(MaxShortcutFileBytes));
    // After decoding, the UTF-8 byte-order mark is the single character U+FEFF.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return parseShortcutRecords(text);
}

void applyShortcutRecords(std::vector<ShortcutRecord>& table, const std::vector<ShortcutRecord>& records)
{
    // Every row read is overwritten whole and the table ends at the last row read.
    if (!records.empty())
        table = records;
}

} // namespace sayo
