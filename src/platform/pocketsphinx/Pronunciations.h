#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace sayo::sphinx {

/// Pronunciation dictionary for the recognizer: the CMU dictionary of the installed model plus words added at run
/// time (the user's lexicon and guesses for words the dictionary lacks). Phones are CMU phones without stress
/// digits, separated by one blank ("AH B AW T"). Words are kept in lower case.
/// Not thread-safe: use one instance from one thread (normally the GUI thread).
class Pronunciations {
public:
    /// Turns phoneme text into CMU phones for the words it cannot find; returns word → phones for the words it
    /// could pronounce and leaves the others out. Sets error (and may return nothing) when it cannot run at all.
    using Guesser = std::function<std::map<QString, QString>(const QStringList& words, QString* error)>;

    Pronunciations();

    /// Reads a dictionary in cmudict format ("word PH ONES", alternates as "word(2) ..."). Returns false with a
    /// message when the file cannot be read; malformed lines are skipped.
    bool loadDictionary(const QString& path, QString* error);
    /// Adds the entries of text (same format) as if they came from the dictionary file.
    void addDictionaryText(const QString& text);
    /// Adds a pronunciation for word as an extra word (one the decoder must be told about). Returns false when the
    /// word or the phones are malformed.
    bool addWord(const QString& word, const QString& phones);

    /// All pronunciations of word, the main one first; empty when unknown.
    QStringList lookup(const QString& word) const;
    bool contains(const QString& word) const { return !lookup(word).isEmpty(); }
    /// True when word's pronunciations came from addWord (or a guess), not from the dictionary.
    bool isExtra(const QString& word) const;

    /// Gives each word that has no pronunciation yet one from the guesser (by default espeak-ng, run once for all
    /// the words). Returns the words still without a pronunciation. error is set when the guesser failed to run.
    QStringList resolveMissing(const QStringList& words, QString* error);
    /// Replaces the default espeak-ng guesser.
    void setGuesser(Guesser guesser) { m_guesser = std::move(guesser); }

    /// The dictionary form of a grammar word: lower case, trimmed. Empty when the word cannot be a dictionary word
    /// (blanks or parentheses inside, which the decoder's word syntax reserves).
    static QString normalizeWord(const QString& word);
    /// Maps espeak-ng phoneme text ("m_'a_k_s_I2_m_,aI_z", blanks between words) to CMU phones.
    static QString espeakToCmu(const QString& espeak);
    /// Runs espeak-ng for words in one process call and maps its output.
    static std::map<QString, QString> guessWithEspeak(const QStringList& words, QString* error);

private:
    void addEntry(const QString& word, const QString& phones, bool extra);

    QHash<QString, QStringList> m_words;
    QHash<QString, bool> m_extra;
    Guesser m_guesser;
};

/// True when phones is a non-empty blank-separated list of CMU phones without stress digits.
bool isValidPhoneString(const QString& phones);

} // namespace sayo::sphinx
