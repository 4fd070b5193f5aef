/*
 * Keeps each application's settings in an INI file under a config directory and manages a desktop
 * autostart entry. Reads parse the whole file into an IniDocument, a list of sections holding
 * key/value entries with names matched case-insensitively. Writes read the file, change one entry,
 * serialize the document and write it back through writePrivateFile. A file with dropped lines or
 * an oversized one is first renamed to a numbered ".bad" backup, while an unreadable one blocks
 * the write. Autostart entries are desktop entry files whose Exec line holds one quoted command,
 * and reading one back splits that Exec value into arguments.
 */
#include "IniSettingsStore.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace sayo {

namespace {

// Files larger than this are never parsed: readIni reports them as Corrupt, so value() gives
// nothing and setValue backs them up and starts fresh. startOnBoot reads at most this many bytes.
constexpr qint64 MaxIniBytes = 8 * 1024 * 1024; // far beyond any real settings file
const QString DesktopGroup = QStringLiteral("Desktop Entry");

// ---- Escaping of names and values inside the INI file ----

void appendUnicodeEscape(QString& out, char16_t code)
{
    out += QStringLiteral("\\u%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0'));
}

// U+FEFF too: at the start of the file a reader takes it for the byte-order mark.
bool isNameSpecial(QChar c)
{
    return c == u'=' || c == u'[' || c == u']' || c == u';' || c == u'#' || c == u'"' || c.isSpace() || c == u'\ufeff';
}

// Names additionally escape the characters that carry meaning in a line.
QString escapeText(const QString& text, bool isName)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (c == u'\\') {
            out += QLatin1String("\\\\");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate() || (isName && isNameSpecial(c))) {
            appendUnicodeEscape(out, c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

bool isHex4(const QString& text, qsizetype from)
{
    if (from + 4 > text.size())
        return false;
    for (qsizetype i = from; i < from + 4; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// Unknown escapes keep their backslash, so hand-written paths survive.
QString unescapeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == u'\\') {
            out += u'\\';
        } else if (next == u'n') {
            out += u'\n';
        } else if (next == u'r') {
            out += u'\r';
        } else if (next == u't') {
            out += u'\t';
        } else if (next == u'u' && isHex4(text, i + 2)) {
            // i += 4 here plus the ++i below and the loop's own ++i step over six characters: the
            // backslash, the 'u' and the four digits.
            out += QChar(static_cast<char16_t>(text.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 4;
        } else {
            // Only the backslash is consumed; the continue skips the ++i, so the following
            // character is read on its own turn.
            out += c;
            continue;
        }
        ++i;
    }
    return out;
}

// Values whose ends would be lost to trimming (or that look quoted) are quoted.
QString encodeValue(const QString& value)
{
    // Tab, CR and LF are already escaped, so the ends checked below can only be other spaces or a
    // quote; e.g. " x" is written "\" x\"" and a value starting with a quote gets an extra pair.
    const QString escaped = escapeText(value, false);
    if (escaped.isEmpty())
        return escaped;
    const QChar first = escaped.front();
    const QChar last = escaped.back();
    if (first.isSpace() || last.isSpace() || first == u'"' || last == u'"')
        return u'"' + escaped + u'"';
    return escaped;
}

QString decodeValue(const QString& raw)
{
    // Trimming comes before unquoting, so spaces inside the quotes survive, and exactly one outer
    // pair is removed; a single '"' (size 1) stays as it is.
    QString text = raw.trimmed();
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
        text = text.mid(1, text.size() - 2);
    return unescapeText(text);
}

// ---- The INI document ----

struct IniEntry {
    QString key;
    QString value;
};

struct IniSection {
    QString name;
    std::vector<IniEntry> entries;
};

// Damaged: some lines were not text (invalid UTF-8, a NUL) and were left out; the rest was read.
enum class ReadStatus { Ok, Absent, Damaged, Corrupt, Unreadable };

// Lookups are linear and case-insensitive, and the first match wins; set keeps each key once per
// section by overwriting it in place.
struct IniDocument {
    std::vector<IniSection> sections;

    IniSection* find(const QString& name)
    {
        for (auto& s : sections) {
            if (s.name.compare(name, Qt::CaseInsensitive) == 0)
                return &s;
        }
        return nullptr;
    }

    std::optional<QString> value(const QString& section, const QString& key)
    {
        IniSection* s = find(section);
        if (!s)
            return std::nullopt;
        for (const auto& e : s->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
        }
        return std::nullopt;
    }

    void set(const QString& section, const QString& key, const QString& value)
    {
        IniSection* s = find(section);
        if (!s) {
            // A new section goes at the end, so serializeIni writes it after the existing ones; s
            // is taken after the push_back, so reallocation cannot leave it dangling.
            sections.push_back({section, {}});
            s = &sections.back();
        }
        for (auto& e : s->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                return;
            }
        }
        s->entries.push_back({key, value});
    }
};

// section starts empty, so keys above any header land in the section named "", which serializeIni
// writes first.
struct ParseState {
    QString section;
    bool skipping = false; // keys under a broken header belong nowhere
};

void parseLine(const QString& line, IniDocument& doc, ParseState& state)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return;
    if (trimmed.startsWith(u'[')) {
        // The last ']' closes the header, so "[a]b]" names section "a]b"; a header with no ']'
        // sets skipping, and its keys are dropped until the next good header.
        const qsizetype close = trimmed.lastIndexOf(u']');
        state.skipping = close < 0;
        if (!state.skipping) {
            // A repeated header, even in other letter case, adds no new section; its keys merge
            // into the first one through set.
            state.section = unescapeText(trimmed.mid(1, close - 1).trimmed());
            if (!doc.find(state.section))
                doc.sections.push_back({state.section, {}});
        }
        return;
    }
    // The '=' is found in the untrimmed line: no '=', or '=' as the very first character, drops
    // the line, and "  =x" gives an empty trimmed key, which is dropped below.
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0 || state.skipping)
        return;
    const QString key = unescapeText(line.left(eq).trimmed());
    if (!key.isEmpty())
        doc.set(state.section, key, decodeValue(line.mid(eq + 1)));
}

// Decoded line by line, so one bad byte costs its own line only; *damaged tells whether any line was left out.
IniDocument parseIni(const QByteArray& bytes, bool* damaged)
{
    *damaged = false;
    IniDocument doc;
    ParseState state;
    bool first = true;
    for (const QByteArray& raw : bytes.split('\n')) {
        // Only the file's first line may begin with a byte-order mark; the decoder would drop one on every line.
        QStringDecoder decoder(
            QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString line = decoder.decode(raw);
        // The whole line is skipped and the document marked damaged; first is cleared so that a
        // BOM on the next line is not stripped.
        if (raw.contains('\0') || decoder.hasError()) {
            *damaged = true;
            first = false;
            continue;
        }
        // ConvertInitialBom keeps U+FEFF in the decoded text instead of dropping it, so it is
        // removed here for the first line only; on later lines it stays part of the key.
        if (first && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        first = false;
        // One trailing CR is removed so that files with CRLF line ends parse; a CR inside a value
        // is always written as "\r", so it is unaffected.
        if (line.endsWith(u'\r'))
            line.chop(1);
        parseLine(line, doc, state);
    }
    return doc;
}

// The damaged file goes to the first free "NAME.bad.N", so an earlier one is never overwritten.
bool keepDamagedFile(const QString& path)
{
    constexpr int MaxBackups = 100;
    for (int n = 1; n <= MaxBackups; ++n) {
        const QString kept = QStringLiteral("%1.bad.%2").arg(path).arg(n);
        if (!QFileInfo::exists(kept))
            return QFile::rename(path, kept) && QFile::setPermissions(kept, PrivateFileMode);
    }
    return false; // a hundred backups already: leave the file alone rather than lose one
}

QByteArray serializeIni(const IniDocument& doc)
{
    QString out;
    auto writeEntries = [&out](const IniSection& s) {
        for (const auto& e : s.entries)
            out += escapeText(e.key, true) + u'=' + encodeValue(e.value) + u'\n';
    };
    for (const auto& s : doc.sections) {
        if (s.name.isEmpty())
            writeEntries(s); // keys outside any section must come before the first header
    }
    for (const auto& s : doc.sections) {
        if (s.name.isEmpty())
            continue;
        // A blank line separates sections, but none comes before the first header when nothing was
        // written above it.
        if (!out.isEmpty())
            out += u'\n';
        out += u'[' + escapeText(s.name, true) + QLatin1String("]\n");
        writeEntries(s);
    }
    return out.toUtf8();
}

ReadStatus readIni(const QString& path, IniDocument& doc)
{
    QFile file(path);
    // Absent lets setValue create a new file, while value() returns nothing.
    if (!file.exists())
        return ReadStatus::Absent;
    // A directory or a file that cannot be opened counts as Unreadable, which setValue refuses to
    // overwrite.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return ReadStatus::Unreadable;
    if (file.size() > MaxIniBytes)
        return ReadStatus::Corrupt;
    const QByteArray bytes = file.readAll();
    // A read error after opening also counts as Unreadable, rather than letting a partial read be
    // parsed.
    if (file.error() != QFileDevice::NoError)
        return ReadStatus::Unreadable;
    bool damaged = false;
    doc = parseIni(bytes, &damaged);
    return damaged ? ReadStatus::Damaged : ReadStatus::Ok;
}

bool writeAtomically(const QString& path, const QByteArray& data)
{
    return writePrivateFile(path, data);
}

// ---- Desktop entry strings ----

QString escapeKeyFileString(const QString& s)
{
    QString out;
    for (const QChar c : s) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else
            out += c;
    }
    if (out.startsWith(u' '))
        out.replace(0, 1, QLatin1String("\\s"));
    return out;
}

QString unescapeKeyFileString(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != u'\\' || i + 1 >= s.size()) {
            out += s.at(i);
            continue;
        }
        // The ++i consumes the escaped character; unknown escapes keep their backslash, and a lone
        // trailing backslash is copied as it is.
        const QChar n = s.at(++i);
        if (n == u's')
            out += u' ';
        else if (n == u'n')
            out += u'\n';
        else if (n == u't')
            out += u'\t';
        else if (n == u'r')
            out += u'\r';
        else if (n == u'\\')
            out += u'\\';
        else
            out += QString(u'\\') + n;
    }
    return out;
}

// Invalid UTF-8 anywhere rejects the whole file. The group header and the key must match exactly,
// including case, lines before any header are ignored, and the first matching line wins.
std::optional<QString> desktopEntryValue(const QByteArray& bytes, const QString& key)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    bool inGroup = false;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            inGroup = trimmed == u'[' + DesktopGroup + u']';
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (inGroup && eq > 0 && line.left(eq).trimmed() == key)
            return unescapeKeyFileString(line.mid(eq + 1).trimmed());
    }
    return std::nullopt;
}

} // namespace

IniSettingsStore::IniSettingsStore(QString configDir, QString autostartDir)
    : m_configDir(std::move(configDir))
    , m_autostartDir(std::move(autostartDir))
{
}

// An unsafe app name, or a config directory that ensureOwnPrivateDir rejects, gives an empty list
// and touches nothing.
QStringList IniSettingsStore::tidy(const QString& app)
{
    if (!isPlainFileName(app) || !ensureOwnPrivateDir(m_configDir))
        return {};
    const QString file = app + QLatin1String(".ini");
    narrowPrivateFiles(m_configDir, {file});
    return sweepOrphanFiles(m_configDir, {file}, {});
}

QString IniSettingsStore::iniPath(const QString& app) const
{
    return m_configDir + u'/' + app + QLatin1String(".ini");
}

QString IniSettingsStore::desktopPath(const QString& name) const
{
    return m_autostartDir + u'/' + name + QLatin1String(".desktop");
}

std::optional<QString> IniSettingsStore::value(const QString& app, const QString& section, const QString& key)
{
    // Each call reads the file again, and no values are cached; a damaged file still answers from
    // its readable lines.
    if (!isPlainFileName(app) || key.isEmpty())
        return std::nullopt;
    IniDocument doc;
    const ReadStatus status = readIni(iniPath(app), doc);
    if (status != ReadStatus::Ok && status != ReadStatus::Damaged)
        return std::nullopt;
    return doc.value(section, key);
}

bool IniSettingsStore::setValue(const QString& app, const QString& section, const QString& key, const QString& value)
{
    if (!isPlainFileName(app) || key.isEmpty() || !ensureOwnPrivateDir(m_configDir))
        return false;
    const QString path = iniPath(app);
    IniDocument doc;
    switch (readIni(path, doc)) {
    case ReadStatus::Ok:
    case ReadStatus::Absent: break;
    case ReadStatus::Unreadable: return false; // rewriting would lose what we cannot read
    case ReadStatus::Damaged:                  // the good lines are rewritten; the file as it was is kept for the user
    case ReadStatus::Corrupt:
        if (!keepDamagedFile(path))
            return false;
        break;
    }
    // The whole file is written back from the parsed document, so comments and blank lines from
    // hand edits are not kept, though entry order is.
    doc.set(section, key, value);
    return writeAtomically(path, serializeIni(doc));
}

bool IniSettingsStore::addStartOnBoot(const QString& name, const QString& command)
{
    if (!isPlainFileName(name) || command.isEmpty() || !ensurePrivateDir(m_autostartDir))
        return false;
    QString entry;
    entry += u'[' + DesktopGroup + QLatin1String("]\n");
    entry += QLatin1String("Type=Application\n");
    entry += QLatin1String("Name=Sayo\n");
    entry += QLatin1String("Comment=Start the Sayo speech assistant at log-in\n");
    // The command becomes one quoted argument, e.g. "/opt/my app/run" is written Exec="/opt/my
    // app/run", so startOnBoot reads it back as a single argument.
    entry += QLatin1String("Exec=") + desktopExecValue(command) + u'\n';
    entry += QLatin1String("Terminal=false\n");
    entry += QLatin1String("X-GNOME-Autostart-enabled=true\n");
    return writeAtomically(desktopPath(name), entry.toUtf8());
}

bool IniSettingsStore::removeStartOnBoot(const QString& name)
{
    if (!isPlainFileName(name))
        return false;
    // Also returns false when no entry exists.
    return QFile::remove(desktopPath(name));
}

std::optional<QString> IniSettingsStore::startOnBoot(const QString& name)
{
    if (!isPlainFileName(name))
        return std::nullopt;
    QFile file(desktopPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first MaxIniBytes are read, so a larger file is parsed from its start only.
    const std::optional<QString> exec = desktopEntryValue(file.read(MaxIniBytes), QStringLiteral("Exec"));
    if (!exec)
        return std::nullopt;
    const std::optional<QStringList> args = parseDesktopExec(*exec);
    if (!args || args->isEmpty())
        return std::nullopt;
    // Only the first argument, the program written by addStartOnBoot, is returned.
    return args->front();
}

QString IniSettingsStore::defaultConfigDir()
{
    // SAYO_CONFIG_HOME is used as given, even when it is relative.
    const QString sayoHome = qEnvironmentVariable("SAYO_CONFIG_HOME");
    if (!sayoHome.isEmpty())
        return sayoHome;
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative XDG path.
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/sayo");
}

QString IniSettingsStore::defaultAutostartDir()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The autostart location follows XDG_CONFIG_HOME only, never SAYO_CONFIG_HOME.
    const QString base = QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/autostart");
}

bool IniSettingsStore::ensurePrivateDir(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    // Starting at 1 skips the leading '/', so for "/home/u/.config/x" mkdir tries "/home",
    // "/home/u" and so on, each with mode 0700. Existing directories give EEXIST and keep their
    // modes.
    qsizetype from = 1;
    while (true) {
        const qsizetype slash = clean.indexOf(u'/', from);
        const QString prefix = slash < 0 ? clean : clean.left(slash);
        if (::mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            break;
        from = slash + 1;
    }
    // EEXIST also comes from a plain file of that name, so the final check makes sure a directory
    // is really there.
    return QFileInfo(clean).isDir();
}

bool IniSettingsStore::isPlainFileName(const QString& name)
{
    // Refusing empty, ".", "..", '/' and NUL keeps each name plus its extension a single entry
    // inside its own directory.
    return !name.isEmpty() && name != u'.' && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(QChar(0));
}

// Two layers of escaping: for "a$b" the quoting below gives "a\$b" and escapeKeyFileString doubles
// the backslash to "a\\$b". Reading unescapes the key-file layer, then parseDesktopExec removes
// the quoting.
QString IniSettingsStore::desktopExecValue(const QString& command)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : command) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%'; // a literal percent sign is written "%%"
        quoted += c;
    }
    quoted += u'"';
    return escapeKeyFileString(quoted);
}

std::optional<QStringList> IniSettingsStore::parseDesktopExec(const QString& execValue)
{
    QStringList args;
    QString current;
    // haveArg lets a quoted empty string "" count as an argument even though current stays empty.
    bool haveArg = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const QChar c = execValue.at(i);
        const QChar next = i + 1 < execValue.size() ? execValue.at(i + 1) : QChar();
        if (c == u'%') {
            if (next == u'%')
                current += u'%';
            // Skips the letter after '%', so "%f" adds nothing, and only "%%" gives a literal
            // percent sign.
            ++i; // any other field code stands for nothing here
            haveArg = haveArg || next == u'%';
        } else if (inQuotes && c == u'\\' && (next == u'"' || next == u'`' || next == u'$' || next == u'\\')) {
            current += next;
            ++i;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            haveArg = true;
        } else if (!inQuotes && (c == u' ' || c == u'\t' || c == u'\n')) {
            if (haveArg)
                args.append(current);
            current.clear();
            haveArg = false;
        } else {
            current += c;
            haveArg = true;
        }
    }
    // An unclosed quote makes the whole value unusable.
    if (inQuotes)
        return std::nullopt;
    if (haveArg)
        args.append(current);
    return args;
}

} // namespace sayo
