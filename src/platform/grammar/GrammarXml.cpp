#include "GrammarXml.h"

#include "GrammarReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <exception>

namespace sayo::grammar {

namespace {

int lineAt(const QByteArray& xml, qsizetype at)
{
    return static_cast<int>(QByteArrayView(xml).first(at).count('\n')) + 1;
}

// XML matches end tags to start tags case-sensitively, but grammars mix them ("<p>...</P>" in spliced voice
// shortcuts): the known element names are upper-cased in place first. Comments, CDATA and processing
// instructions are left alone; the length, and so every line number, stays the same. A DOCTYPE is refused here,
// before the XML reader sees it: its entities could expand a few kilobytes into gigabytes of words.
LoadResult prepare(QByteArray& xml)
{
    static const QList<QByteArray> known{"GRAMMAR", "RULE", "P", "PHRASE", "O", "OPT", "L", "LIST", "RULEREF"};
    LoadResult result;
    // XML text never holds U+0000, and a NUL byte is what UTF-16 and UTF-32 text would hide a DOCTYPE behind.
    if (const qsizetype nul = xml.indexOf('\0'); nul >= 0) {
        result.error = QStringLiteral("a NUL byte: grammars are UTF-8 text");
        result.line = lineAt(xml, nul);
        return result;
    }
    auto skipTo = [&xml](qsizetype from, const char* end) {
        const qsizetype at = xml.indexOf(end, from);
        return at < 0 ? xml.size() : at + qsizetype(qstrlen(end));
    };
    auto startsWith
        = [&xml](qsizetype at, QByteArrayView what) { return QByteArrayView(xml).sliced(at).startsWith(what); };
    qsizetype i = 0;
    while ((i = xml.indexOf('<', i)) >= 0) {
        if (startsWith(i, "<!--")) {
            i = skipTo(i + 4, "-->");
            continue;
        }
        if (startsWith(i, "<![CDATA[")) {
            i = skipTo(i + 9, "]]>");
            continue;
        }
        if (startsWith(i, "<?")) {
            i = skipTo(i + 2, "?>");
            continue;
        }
        if (QByteArrayView(xml)
                .sliced(i)
                .first(std::min<qsizetype>(9, xml.size() - i))
                .compare("<!DOCTYPE", Qt::CaseInsensitive)
            == 0) {
            result.error = detail::doctypeRefused();
            result.line = lineAt(xml, i);
            return result;
        }
        qsizetype start = i + 1;
        if (start < xml.size() && xml[start] == '/')
            ++start;
        qsizetype end = start;
        while (end < xml.size() && std::isalpha(static_cast<unsigned char>(xml[end])))
            ++end;
        const QByteArray name = xml.mid(start, end - start).toUpper();
        if (known.contains(name))
            xml.replace(start, end - start, name);
        i = end;
    }
    return result;
}

QString tooLarge()
{
    return QStringLiteral("the grammar is larger than %1 MB").arg(MaxGrammarBytes / (1024 * 1024));
}

} // namespace

const Rule* Grammar::find(const QString& name) const
{
    const auto it = m_byName.constFind(name);
    return it == m_byName.constEnd() ? nullptr : &rules[*it];
}

const Rule* Grammar::findId(int id) const
{
    const auto it = id == 0 ? m_byId.constEnd() : m_byId.constFind(id);
    return it == m_byId.constEnd() ? nullptr : &rules[*it];
}

bool Grammar::addRule(Rule rule)
{
    if (m_byName.contains(rule.name) || (rule.id != 0 && m_byId.contains(rule.id)))
        return false;
    const int at = static_cast<int>(rules.size());
    m_byName.insert(rule.name, at);
    if (rule.id != 0)
        m_byId.insert(rule.id, at);
    rules.push_back(std::move(rule));
    return true;
}

QString LoadResult::describe() const
{
    if (ok())
        return QString();
    return line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(error) : error;
}

LoadResult parseGrammar(const QByteArray& xml)
{
    LoadResult result;
    if (xml.size() > MaxGrammarBytes) {
        result.error = tooLarge();
        return result;
    }
    try {
        QByteArray prepared = xml;
        if (LoadResult refused = prepare(prepared); !refused.error.isEmpty())
            return refused;
        return detail::readGrammar(prepared);
    } catch (const std::exception&) {
        result.error = QStringLiteral("out of memory while reading the grammar");
    }
    return result;
}

LoadResult loadGrammarFile(const QString& path)
{
    LoadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = QStringLiteral("no such file");
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("not a regular file");
        return result;
    }
    if (info.size() > MaxGrammarBytes) {
        result.error = tooLarge();
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    // Read one byte past the limit in case the file grew since it was measured.
    const QByteArray data = file.read(MaxGrammarBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        result.error = file.errorString();
        return result;
    }
    return parseGrammar(data);
}

} // namespace sayo::grammar
