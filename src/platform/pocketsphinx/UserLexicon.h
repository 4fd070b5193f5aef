#pragma once

#include <QString>

#include <map>

namespace sayo::sphinx {

/// The user's own words and their pronunciations, kept in "lexicon.txt" in a folder: UTF-8, one
/// "word<TAB>PHONES" per line (CMU phones without stress digits). Lines the decoder cannot take are skipped on
/// load; words that wordProblem() refuses but the decoder takes ("mp3", saved by an earlier version) are kept.
/// Saving writes a temporary file and renames it over the old one, so a crash never leaves half a lexicon.
/// Not thread-safe; GUI thread.
class UserLexicon {
public:
    static constexpr const char* FileName = "lexicon.txt";
    /// Longest word, in characters, and longest pronunciation, in phones.
    static constexpr int MaxWordLength = 64;
    static constexpr int MaxPhones = 64;

    /// Why word cannot be one of the user's words, as a sentence for the user; empty when it can. A word starts
    /// with a letter and holds only letters, apostrophes and hyphens, at most MaxWordLength of them; blanks around
    /// it and case do not matter.
    static QString wordProblem(const QString& word);
    /// Why phones cannot be a pronunciation, as a sentence for the user; empty when they can: one to MaxPhones CMU
    /// phones without stress digits, separated by blanks, in any case.
    static QString phonesProblem(const QString& phones);
    /// phones as stored: upper case, one blank between phones.
    static QString normalizePhones(const QString& phones) { return phones.simplified().toUpper(); }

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

    /// Adds or replaces word (stored in lower case); false when wordProblem() or phonesProblem() object.
    bool set(const QString& word, const QString& phones);
    bool remove(const QString& word);
    const std::map<QString, QString>& words() const { return m_words; }
    QString path() const;

private:
    QString m_folder;
    std::map<QString, QString> m_words;
};

} // namespace sayo::sphinx
