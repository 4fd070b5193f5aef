/*
 * Reads and writes the user's word list as UTF-8 "word<TAB>phones" lines in a folder, and checks
 * words and pronunciations for the editing dialog. Entries live in a std::map keyed by the word as
 * Pronunciations::normalizeWord() returns it. load() rebuilds the map from the file; set() stores
 * a pair only after wordProblem() and phonesProblem() both accept it; save() writes the whole map
 * through QSaveFile. With an empty folder, load() and save() do nothing and report success.
 */
#include "UserLexicon.h"

#include "Pronunciations.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace sayo::sphinx {

QString UserLexicon::path() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(QString::fromLatin1(FileName));
}

bool UserLexicon::load(QString* error, int* skipped)
{
    // Cleared before the folder and file checks, so every return, including a failed read, leaves
    // no words from an earlier load.
    m_words.clear();
    int bad = 0;
    if (skipped)
        *skipped = 0;
    if (m_folder.isEmpty() || !QFile::exists(path()))
        return true;
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path(), file.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& raw : text.split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // A line must split into exactly two parts; a line with no tab, or with more than one,
        // leaves word empty and counts as skipped. Because word.isEmpty() is tested first,
        // parts[1] is read only when it exists. If a word appears twice, the later line wins.
        const QStringList parts = line.split('\t');
        // Words saved before the dialog checked them ("mp3") stay the user's.
        const QString word = parts.size() == 2 ? Pronunciations::normalizeWord(parts[0]) : QString();
        if (word.isEmpty() || !phonesProblem(parts[1]).isEmpty())
            ++bad;
        else
            m_words[word] = normalizePhones(parts[1]);
    }
    if (skipped)
        *skipped = bad;
    return true;
}

bool UserLexicon::save(QString* error) const
{
    if (m_folder.isEmpty())
        return true;
    QDir().mkpath(m_folder);
    QSaveFile file(path()); // a temporary file renamed over the old one on commit
    // The permission mode is set on the temporary file before any data is written to it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(PrivateFileMode)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path(), file.errorString());
        return false;
    }
    QByteArray data;
    // std::map iterates in key order, so the file comes out sorted by word.
    for (const auto& [word, phones] : m_words)
        data += (word + '\t' + phones + '\n').toUtf8();
    // A short write (a full disk, a file size limit) must not be committed: the old file stays.
    if (file.write(data) != data.size() || !file.flush()) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path(), file.errorString());
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path(), file.errorString());
        return false;
    }
    return true;
}

QString UserLexicon::wordProblem(const QString& word)
{
    // The length is counted in QString characters (UTF-16 units), after trimming. "don't" and
    // "well-known" pass. "-ok" gets past the character loop but fails the first-letter test below.
    const QString w = word.trimmed();
    if (w.isEmpty())
        return QStringLiteral("Type a word first.");
    if (w.size() > MaxWordLength)
        return QStringLiteral("A word can have at most %1 characters; this one has %2.")
            .arg(MaxWordLength)
            .arg(w.size());
    for (const QChar c : w) {
        if (!c.isLetter() && c != u'\'' && c != u'-')
            return QStringLiteral("Type one word of letters: no digits, blanks or marks other than ' and - (\"%1\" "
                                  "is not allowed).")
                .arg(c);
    }
    if (!w.front().isLetter())
        return QStringLiteral("A word starts with a letter.");
    return {};
}

QString UserLexicon::phonesProblem(const QString& phones)
{
    // The phones are normalized before splitting, so "hh  ah l ow" is checked as HH, AH, L, OW. An
    // input of only blanks gives an empty list.
    const QStringList list = normalizePhones(phones).split(u' ', Qt::SkipEmptyParts);
    if (list.isEmpty())
        return QStringLiteral("Type a pronunciation, such as HH AH L OW, or press Guess.");
    if (list.size() > MaxPhones)
        return QStringLiteral("A pronunciation can have at most %1 phones.").arg(MaxPhones);
    for (const QString& phone : list) {
        if (isValidPhoneString(phone))
            continue;
        // All digits are stripped. If the bare form is a valid phone (for example "AH0" becomes
        // "AH"), the message suggests the bare form. Otherwise it names the unknown phone. Only
        // the first bad phone is reported.
        QString bare = phone;
        bare.remove(QRegularExpression(QStringLiteral("[0-9]")));
        if (bare != phone && isValidPhoneString(bare))
            return QStringLiteral("Leave out the stress digits: \"%1\" instead of \"%2\".").arg(bare, phone);
        return QStringLiteral("\"%1\" is not a phone the recognizer knows; use CMU phones such as HH AH L OW.")
            .arg(phone);
    }
    return {};
}

bool UserLexicon::set(const QString& word, const QString& phones)
{
    if (!wordProblem(word).isEmpty() || !phonesProblem(phones).isEmpty())
        return false;
    const QString w = Pronunciations::normalizeWord(word);
    const QString p = normalizePhones(phones);
    // Replaces any earlier pronunciation of the same normalized word.
    m_words[w] = p;
    return true;
}

bool UserLexicon::remove(const QString& word)
{
    // erase returns the number of entries removed, so the result is false when the word was not
    // stored.
    return m_words.erase(Pronunciations::normalizeWord(word)) > 0;
}

} // namespace sayo::sphinx
