/*
 * Holds word → pronunciation lists, filled from cmudict-format text and from addWord;
 * isValidPhoneString gates every entry. resolveMissing collects each unknown normalized word once
 * and passes them all to the guesser in one call. Guesses that pass validation are stored through
 * addWord, so they count as extra words. The default guesser runs espeak-ng with one word per line
 * and converts each output line with espeakToCmu. espeakToCmu splits on blanks and '_' and maps
 * each token by longest prefix in the espeak table.
 */
#include "platform/pocketsphinx/Pronunciations.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <array>
#include <utility>

namespace sayo::sphinx {

namespace {

const QSet<QString>& cmuPhones()
{
    // Phones carry no stress digits, so a dictionary line written like "AH0" fails
    // isValidPhoneString and is skipped.
    static const QSet<QString> phones
        = {"AA", "AE", "AH", "AO", "AW", "AY", "B", "CH", "D", "DH", "EH", "ER", "EY", "F", "G", "HH", "IH", "IY", "JH",
            "K", "L", "M", "N", "NG", "OW", "OY", "P", "R", "S", "SH", "T", "TH", "UH", "UW", "V", "W", "Y", "Z", "ZH"};
    return phones;
}

// espeak-ng (en-us) phoneme → CMU phones. Longest match wins, so "aI@" is tried before "aI" and "a".
const QHash<QString, QString>& espeakTable()
{
    static const QHash<QString, QString> table = {
        {"p", "P"},
        {"b", "B"},
        {"t", "T"},
        {"d", "D"},
        {"k", "K"},
        {"g", "G"},
        {"f", "F"},
        {"v", "V"},
        {"T", "TH"},
        {"D", "DH"},
        {"s", "S"},
        {"z", "Z"},
        {"S", "SH"},
        {"Z", "ZH"},
        {"h", "HH"},
        {"m", "M"},
        {"n", "N"},
        {"N", "NG"},
        {"l", "L"},
        {"r", "R"},
        {"w", "W"},
        {"j", "Y"},
        {"tS", "CH"},
        {"dZ", "JH"},
        {"t#", "T"},
        {"d#", "D"},
        {"x", "K"},
        {"n-", "N"},
        {"l-", "L"},
        {"m-", "M"},
        {"r-", "R"},
        {"*", "R"},
        {"z#", "Z"},
        {"@", "AH"},
        {"@2", "AH"},
        {"@5", "AH"},
        {"@L", "AH L"},
        {"@r", "ER"},
        {"3", "ER"},
        {"3:", "ER"},
        {"3:r", "ER"},
        {"a", "AE"},
        {"a#", "AH"},
        {"aa", "AE"},
        {"A", "AA"},
        {"A:", "AA"},
        {"A@", "AA R"},
        {"A@r", "AA R"},
        {"aI", "AY"},
        {"aI@", "AY ER"},
        {"aI3", "AY ER"},
        {"aU", "AW"},
        {"aU@", "AW ER"},
        {"e", "EH"},
        {"e@", "EH R"},
        {"E", "EH"},
        {"E2", "EH"},
        {"E#", "EH"},
        {"eI", "EY"},
        {"eI@", "EY ER"},
        {"i", "IY"},
        {"i:", "IY"},
        {"i@", "IH R"},
        {"i@3", "IH R"},
        {"I", "IH"},
        {"I2", "IH"},
        {"I#", "IH"},
        {"I@", "IH R"},
        {"0", "AA"},
        {"0#", "AA"},
        {"O", "AO"},
        {"O:", "AO"},
        {"O@", "AO R"},
        {"o@", "AO R"},
        {"oU", "OW"},
        {"oU#", "OW"},
        {"OI", "OY"},
        {"U", "UH"},
        {"U@", "UH R"},
        {"u", "UW"},
        {"u:", "UW"},
        {"V", "AH"},
        {"aI#", "AY"},
        {"?", ""},
    };
    return table;
}

// Maps one espeak token, which may hold several phonemes when the separator was left out, by longest prefix.
void mapToken(QString token, QStringList& out)
{
    const auto& table = espeakTable();
    while (!token.isEmpty()) {
        int take = 0;
        // Table keys are at most three characters, so lengths 3, 2, 1 are tried in turn. For
        // example, "aI@x" takes "aI@" (AY ER) and then "x" (K).
        for (int len = qMin<int>(3, token.size()); len > 0; --len) {
            if (table.contains(token.left(len))) {
                take = len;
                break;
            }
        }
        // Dropping one character and retrying lets the rest of the token still map.
        if (take == 0) { // an unknown mark: drop one character
            token.remove(0, 1);
            continue;
        }
        const QString cmu = table.value(token.left(take));
        // The "?" entry maps to nothing: its characters are consumed without adding a phone, and
        // the guard keeps an empty item out of the list.
        if (!cmu.isEmpty())
            out += cmu.split(' ');
        token.remove(0, take);
    }
}

} // namespace

bool isValidPhoneString(const QString& phones)
{
    // SkipEmptyParts tolerates repeated blanks; an empty or all-blank string is rejected.
    const QStringList list = phones.split(' ', Qt::SkipEmptyParts);
    if (list.isEmpty())
        return false;
    for (const QString& p : list) {
        if (!cmuPhones().contains(p))
            return false;
    }
    return true;
}

Pronunciations::Pronunciations()
    : m_guesser(&Pronunciations::guessWithEspeak)
{
}

bool Pronunciations::loadDictionary(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read the dictionary %1: %2").arg(path, file.errorString());
        return false;
    }
    addDictionaryText(QString::fromUtf8(file.readAll()));
    return true;
}

void Pronunciations::addDictionaryText(const QString& text)
{
    const QStringList lines = text.split('\n');
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        // Lines with no blank, including empty lines, are skipped.
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            continue;
        QString word = line.left(blank);
        // "word(2)" is an alternate pronunciation of word
        if (word.endsWith(')')) {
            // Requiring open > 0 strips "(2)" from "word(2)" but leaves a word that starts with
            // '(' untouched.
            const qsizetype open = word.lastIndexOf('(');
            if (open > 0)
                word.truncate(open);
        }
        QString phones = line.mid(blank + 1).simplified();
        // Text from '#' on is dropped, so a trailing comment does not reach phone validation.
        const qsizetype comment = phones.indexOf('#');
        if (comment >= 0)
            phones = phones.left(comment).simplified();
        if (isValidPhoneString(phones))
            addEntry(word.toLower(), phones, false);
    }
}

bool Pronunciations::addWord(const QString& word, const QString& phones)
{
    const QString w = normalizeWord(word);
    const QString p = phones.simplified();
    if (w.isEmpty() || !isValidPhoneString(p))
        return false;
    addEntry(w, p, true);
    return true;
}

void Pronunciations::addEntry(const QString& word, const QString& phones, bool extra)
{
    // operator[] creates the list on first use. Duplicate phones are not appended, so the first
    // pronunciation stays the main one.
    QStringList& list = m_words[word];
    if (!list.contains(phones))
        list += phones;
    // Only a word's first extra entry is recorded. It records whether the list then holds one
    // pronunciation; a dictionary word with one pronunciation that addWord gives a second records
    // false, so isExtra stays false for it.
    if (extra && !m_extra.contains(word))
        m_extra.insert(word, list.size() == 1);
}

QStringList Pronunciations::lookup(const QString& word) const
{
    return m_words.value(normalizeWord(word));
}

bool Pronunciations::isExtra(const QString& word) const
{
    return m_extra.value(normalizeWord(word), false);
}

QStringList Pronunciations::resolveMissing(const QStringList& words, QString* error)
{
    QStringList missing;
    // Only normalized, non-empty words that are unknown and not yet listed are passed on, so each
    // reaches the guesser once.
    QSet<QString> listed; // a set: grammars of tens of thousands of new words are looked up one by one
    for (const QString& w : words) {
        const QString n = normalizeWord(w);
        if (!n.isEmpty() && !m_words.contains(n) && !listed.contains(n)) {
            listed.insert(n);
            missing += n;
        }
    }
    // With no guesser set, every missing word is returned unchanged.
    if (missing.isEmpty() || !m_guesser)
        return missing;
    QString guessError;
    const std::map<QString, QString> guessed = m_guesser(missing, &guessError);
    // A guesser error is passed up, but any guesses it still returned are used.
    if (!guessError.isEmpty() && error)
        *error = guessError;
    QStringList still;
    for (const QString& w : missing) {
        const auto it = guessed.find(w);
        // addWord validates the guess again; a word with no guess or a rejected one stays in the
        // result.
        if (it == guessed.end() || !addWord(w, it->second))
            still += w;
    }
    return still;
}

QString Pronunciations::normalizeWord(const QString& word)
{
    const QString w = word.trimmed().toLower();
    // Blanks and parentheses would clash with the "word(2)" and tagged-word syntax, so such words
    // normalize to empty.
    for (const QChar c : w) {
        if (c.isSpace() || c == '(' || c == ')')
            return {};
    }
    return w;
}

QString Pronunciations::espeakToCmu(const QString& espeak)
{
    QStringList out;
    for (const QString& word : espeak.split(' ', Qt::SkipEmptyParts)) {
        for (QString token : word.split('_', Qt::SkipEmptyParts)) {
            // Stress and other marks are removed before mapping; for example, "'aI" becomes "aI"
            // and maps to AY.
            token.remove('\'').remove(',').remove('%').remove('=');
            mapToken(token, out);
        }
    }
    return out.join(' ');
}

std::map<QString, QString> Pronunciations::guessWithEspeak(const QStringList& words, QString* error)
{
    std::map<QString, QString> result;
    if (words.isEmpty())
        return result;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("espeak-ng is not installed");
        return result;
    }
    QProcess process;
    // "-q" suppresses audio and "-x" prints phoneme mnemonics, with "_" between phonemes as
    // espeakToCmu expects.
    process.start(program, {"-q", "-x", "--sep=_", "-v", "en-us"});
    if (!process.waitForStarted(5000)) {
        if (error)
            *error = QStringLiteral("cannot start espeak-ng: %1").arg(process.errorString());
        return result;
    }
    // One word a line: espeak-ng answers with one line of phonemes for each (an empty line when it says nothing).
    process.write(words.join('\n').toUtf8() + '\n');
    // Closing stdin signals the end of input so espeak-ng can finish and exit.
    process.closeWriteChannel();
    // The process is killed on timeout or failure, and no partial output is used.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        if (error)
            *error = QStringLiteral("espeak-ng failed");
        return result;
    }
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    // Lines are matched to words by index. With three words and a trailing newline, the output
    // splits into four items, so fewer lines than words means a misaligned answer.
    if (lines.size() < words.size()) {
        if (error)
            *error = QStringLiteral("espeak-ng gave %1 lines for %2 words").arg(lines.size()).arg(words.size());
        return result;
    }
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString phones = espeakToCmu(lines[i].trimmed());
        // Lines that map to nothing valid, such as empty ones, are left out, and resolveMissing
        // reports those words as still missing.
        if (isValidPhoneString(phones))
            result[words[i]] = phones;
    }
    return result;
}

} // namespace sayo::sphinx
