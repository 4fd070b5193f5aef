#pragma once

#include <QString>

#include <map>

namespace sayo::sphinx {

/// The user's own words and their pronunciations, kept in "lexicon.txt" in a folder: UTF-8, one
/// "word<TAB>PHONES" per line (CMU phones without stress digits). Malformed lines are skipped on load; saving
/// writes a temporary file and renames it over the old one, so a crash never leaves half a lexicon.
/// Not thread-safe; GUI thread.
class UserLexicon {
public:
    static constexpr const char* FileName = "lexicon.txt";

    /// folder may be empty: then nothing is read or written.
    explicit UserLexicon(QString folder = {})
        : m_folder(std::move(folder))
    {
    }

    /// Reads the file; a missing file is an empty lexicon. False with a message when it exists but cannot be read.
    /// skipped (may be null) receives the number of malformed lines.
    bool load(QString* error, int* skipped = nullptr);
    /// Writes all words; false with a message when the file cannot be written.
    bool save(QString* error) const;

    /// Adds or replaces word (stored in lower case); false when the word or the phones are malformed.
    bool set(const QString& word, const QString& phones);
    bool remove(const QString& word);
    const std::map<QString, QString>& words() const { return m_words; }
    QString path() const;

private:
    QString m_folder;
    std::map<QString, QString> m_words;
};

} // namespace sayo::sphinx
