#include "UserLexicon.h"

#include "Pronunciations.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace sayo::sphinx {

QString UserLexicon::path() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(QString::fromLatin1(FileName));
}

bool UserLexicon::load(QString* error, int* skipped)
{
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
        const QStringList parts = line.split('\t');
        if (parts.size() != 2 || !set(parts[0], parts[1]))
            ++bad;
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
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(PrivateFileMode)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path(), file.errorString());
        return false;
    }
    QByteArray data;
    for (const auto& [word, phones] : m_words)
        data += (word + '\t' + phones + '\n').toUtf8();
    file.write(data);
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path(), file.errorString());
        return false;
    }
    return true;
}

bool UserLexicon::set(const QString& word, const QString& phones)
{
    const QString w = Pronunciations::normalizeWord(word);
    const QString p = phones.simplified();
    if (w.isEmpty() || !isValidPhoneString(p))
        return false;
    m_words[w] = p;
    return true;
}

bool UserLexicon::remove(const QString& word)
{
    return m_words.erase(Pronunciations::normalizeWord(word)) > 0;
}

} // namespace sayo::sphinx
