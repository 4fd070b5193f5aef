/*
 * Keeps the dictation's phrase records in a comma-separated text store, one record per line, and
 * can change single records. Appends write straight to the end of the store. Reads load at most 64
 * MiB, parse it leniently and cap the record count with readLimit. Replacing a record or appending
 * to one reads every record, changes one in memory and hands the whole list to rewrite, which goes
 * through a scratch file and a QSaveFile. Every read or write first runs prepareAccess, so a
 * pending AltsFileReset deletes the store before anything touches it.
 */
#include "text/PhraseStore.h"

#include "text/TextChars.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

namespace sayo {
namespace {

// A store larger than this is damaged: only its beginning is read.
constexpr qint64 MaxStoreBytes = 64 * 1024 * 1024;

// Dictated text is the user's alone, whatever the umask.
constexpr QFileDevice::Permissions PrivateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Opens path for writing with mode 0600, narrowing a file an older Sayo left wider.
bool openPrivate(QFile& file, QIODevice::OpenMode mode)
{
    // Permissions passed to open apply only when the file is created, so setPermissions is also
    // needed for an existing file; if either step fails the result is false.
    return file.open(mode, PrivateMode) && file.setPermissions(PrivateMode);
}

// Removes the scratch file when the rewrite is done, whichever way it ends.
struct ScratchFile {
    QString path;
    // rewrite holds this as a const local, so the destructor removes the path on every return, the
    // early failure returns included.
    ~ScratchFile() { QFile::remove(path); }
};

bool isFieldEnd(QChar c)
{
    // Quoted fields can hold line breaks because readField jumps to the closing quote before it
    // tests for a field end.
    return c == u',' || isLineBreak(c);
}

// Reads one field starting at i; leaves i on the comma or line end behind it (or at the end of the text).
QString readField(const QString& text, qsizetype& i)
{
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    // A quoted field runs to the next double quote, and escaped store text never contains one.
    // With no closing quote the field takes the rest of the text. Its blanks are kept, and
    // anything between the closing quote and the field end is skipped: "ab" x, yields ab with i on
    // the comma.
    if (i < n && text[i] == u'"') {
        qsizetype close = text.indexOf(u'"', i + 1);
        if (close < 0)
            close = n;
        QString field = text.mid(i + 1, close - i - 1);
        i = std::min(close + 1, n);
        while (i < n && !isFieldEnd(text[i]))
            ++i;
        return field;
    }
    const qsizetype start = i;
    while (i < n && !isFieldEnd(text[i]))
        ++i;
    // An unquoted field is trimmed of all surrounding whitespace, tabs included, unlike a quoted
    // one.
    return text.mid(start, i - start).trimmed();
}

PhraseRecord recordFromFields(const QStringList& f)
{
    // Fields past the end of the list become empty strings, so a line with one field gives a
    // record whose four alternates are empty.
    auto at = [&f](int k) { return k < f.size() ? f[k] : QString(); };
    return PhraseRecord{at(0), at(1), at(2), at(3), at(4)};
}

// The k-th field (0 = Phrase) of a record, const or not.
template <typename Record> auto fieldAt(Record& r, int k) -> decltype(&r.Phrase)
{
    // This order fixes the field numbering that mapFields, FormatStoreLine and appendToRecord
    // share. For a const record, decltype yields const QString pointers. k must lie in 0..4.
    decltype(&r.Phrase) fields[] = {&r.Phrase, &r.Alt1, &r.Alt2, &r.Alt3, &r.Alt4};
    return fields[k];
}

PhraseRecord mapFields(PhraseRecord r, QString (*f)(const QString&))
{
    for (int k = 0; k < 5; ++k)
        *fieldAt(r, k) = f(*fieldAt(r, k));
    return r;
}

std::optional<QString> readTextFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A missing or unreadable file gives nothing, which callers treat as an empty store.
    return QString::fromUtf8(f.read(MaxStoreBytes));
}

QByteArray formatAll(const std::vector<PhraseRecord>& records)
{
    QByteArray out;
    for (const PhraseRecord& r : records)
        out += FormatStoreLine(r).toUtf8();
    return out;
}

} // namespace

QString EscapeForStore(const QString& text)
{
    QString t = text;
    // Both quote marks are gone from the result, so escaping text that is already escaped changes
    // nothing; rewrite relies on this when FormatStoreLine escapes stored fields again.
    t.replace(u'"', QStringLiteral("*/"));
    t.replace(u'\'', QStringLiteral("*\\"));
    return t;
}

QString UnescapeFromStore(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("*/"), QStringLiteral("\""));
    t.replace(QStringLiteral("*\\"), QStringLiteral("'"));
    return t;
}

QString FormatStoreLine(const PhraseRecord& record)
{
    QStringList quoted;
    for (int k = 0; k < 5; ++k)
        quoted << u'"' + EscapeForStore(*fieldAt(record, k)) + u'"';
    return quoted.join(u',') + QStringLiteral("\r\n");
}

std::vector<PhraseRecord> ParseStoreText(const QString& text, int maxRecords)
{
    std::vector<PhraseRecord> records;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Each pass reads one line. A CR LF at the very end ends the loop without adding an empty
    // record, while an empty line inside the text becomes a record of empty fields.
    while (i < n && static_cast<int>(records.size()) < maxRecords) {
        QStringList fields;
        for (;;) {
            const QString field = readField(text, i);
            // Fields past the fifth are still read so that the cursor reaches the line end.
            if (fields.size() < 5)
                fields << field;
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            // A bare CR or a bare LF also ends the line, and CR LF counts as one break.
            if (i < n && text[i] == u'\r')
                ++i;
            if (i < n && text[i] == u'\n')
                ++i;
            break;
        }
        records.push_back(recordFromFields(fields));
    }
    return records;
}

PhraseStore::PhraseStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString PhraseStore::AltsFilePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("alt.alt"));
}

QString PhraseStore::replaceScratchPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("tmpp.alt"));
}

QString PhraseStore::appendScratchPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("tmpapp.alt"));
}

void PhraseStore::ResetAltsFile()
{
    QFile::remove(AltsFilePath());
    AltsFileReset = false;
}

void PhraseStore::prepareAccess()
{
    // Runs before every read and write, so a requested reset deletes the store once, before its
    // first use; ResetAltsFile clears the flag.
    if (AltsFileReset)
        ResetAltsFile();
}

int PhraseStore::readLimit() const
{
    if (PhraseCount <= 0)
        return 0;
    // Example: PhraseCount 3 allows 14 records. The 64-bit product cannot overflow before the
    // clamp to int.
    const qint64 limit = 5 * static_cast<qint64>(PhraseCount) - 1;
    return static_cast<int>(std::min<qint64>(limit, std::numeric_limits<int>::max()));
}

bool PhraseStore::AppendPhraseRecord(const PhraseRecord& record)
{
    prepareAccess();
    QString visible = record.Phrase;
    // Only spaces, CR and LF count as invisible, so a phrase made of tabs is still stored.
    visible.remove(u' ').remove(u'\r').remove(u'\n');
    if (visible.isEmpty())
        return false;
    QFile f(AltsFilePath());
    if (!openPrivate(f, QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray line = FormatStoreLine(record).toUtf8();
    return f.write(line) == line.size();
}

std::vector<PhraseRecord> PhraseStore::readStoredRecords()
{
    prepareAccess();
    const int limit = readLimit();
    // With a limit of zero the file is not opened at all.
    if (limit == 0)
        return {};
    const std::optional<QString> text = readTextFile(AltsFilePath());
    return text ? ParseStoreText(*text, limit) : std::vector<PhraseRecord>{};
}

std::optional<PhraseRecord> PhraseStore::readRecord(int n)
{
    const std::vector<PhraseRecord> records = readStoredRecords();
    // n counts from 1. Any n beyond what the read guard lets through also gives nothing.
    if (n < 1 || n > static_cast<int>(records.size()))
        return std::nullopt;
    return mapFields(records[n - 1], UnescapeFromStore);
}

QString PhraseStore::GetStoredPhrase(int n)
{
    const std::optional<PhraseRecord> r = readRecord(n);
    return r ? r->Phrase : QString();
}

bool PhraseStore::replaceRecord(int n, const PhraseRecord& record)
{
    std::vector<PhraseRecord> records = readStoredRecords();
    // An n outside the records returns true without touching the file; false is kept for file
    // errors.
    if (n < 1 || n > static_cast<int>(records.size()))
        return true;
    // The other records are written back exactly as they were read, still escaped.
    records[n - 1] = mapFields(record, EscapeForStore);
    return rewrite(records, replaceScratchPath());
}

bool PhraseStore::appendToRecord(int target, const QString& text)
{
    std::vector<PhraseRecord> records = readStoredRecords();
    if (target < 1 || target > static_cast<int>(records.size()))
        return true;
    PhraseRecord& r = records[target - 1];
    for (int k = 0; k < 5; ++k)
        *fieldAt(r, k) = trimTrailingBlanks(*fieldAt(r, k)) + EscapeForStore(text);
    return rewrite(records, appendScratchPath());
}

// Writes the records to the scratch file, then copies the scratch file's records back into the store through a
// temporary file renamed over it. The scratch file holds dictated text: it is gone when this returns.
bool PhraseStore::rewrite(const std::vector<PhraseRecord>& records, const QString& scratchPath)
{
    // Removing the file first makes openPrivate create it, so it has PrivateMode from the start.
    QFile::remove(scratchPath);
    const ScratchFile cleanup{scratchPath};
    {
        QFile scratch(scratchPath);
        const QByteArray bytes = formatAll(records);
        if (!openPrivate(scratch, QIODevice::WriteOnly | QIODevice::Truncate) || scratch.write(bytes) != bytes.size())
            return false;
    }
    // The store is written from the scratch file's parsed content, capped at the number of records
    // written.
    const std::optional<QString> copied = readTextFile(scratchPath);
    if (!copied)
        return false;
    QSaveFile store(AltsFilePath());
    // QSaveFile writes to a temporary file, and only commit renames it over the store, so any
    // earlier return leaves alt.alt as it was.
    if (!store.open(QIODevice::WriteOnly) || !store.setPermissions(PrivateMode))
        return false;
    const QByteArray bytes = formatAll(ParseStoreText(*copied, static_cast<int>(records.size())));
    if (store.write(bytes) != bytes.size()) {
        store.cancelWriting();
        return false;
    }
    return store.commit();
}

} // namespace sayo
