#pragma once

#include "platform/pocketsphinx/SphinxDecoder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace sayo::sphinx {

/// One dictated utterance.
struct DictationResult {
    QString text;           ///< the best reading, spoken punctuation turned into marks
    QStringList alternates; ///< up to four other distinct readings, best first, never equal to text
    /// First sample of the words and one past their last, counted from the start of the stream: the first sample
    /// fed after create(), addWord() or finish().
    qint64 startSample = 0;
    qint64 endSample = 0;
};

/// Free dictation over pocketsphinx with the n-gram language model, fed with 16 kHz mono 16-bit PCM.
/// Utterances are cut by the decoder's speech detection; while one is spoken, the running guess is reported.
/// Not thread-safe: create, feed and destroy an instance on one thread (a worker thread is fine).
class SphinxDictation {
public:
    using HypothesisSink = std::function<void(const QString& text)>;

    ~SphinxDictation();
    SphinxDictation(const SphinxDictation&) = delete;
    SphinxDictation& operator=(const SphinxDictation&) = delete;

    /// Loads the acoustic model, the language model and the dictionary of paths (about 0.3 s); null with a
    /// message when it cannot.
    static std::unique_ptr<SphinxDictation> create(const ModelPaths& paths, QString* error);

    /// Dictation hears exactly these words of the user's besides the shipped vocabulary (word → CMU phones without
    /// stress digits, "HH AH L OW"; words in lower case): words the language model lacks join it through a small
    /// model of their own, combined with the shipped one; every word gets its pronunciation. A word left out of a
    /// later call is no longer heard, unless the shipped model has it. Takes about 0.2 s; audio of an utterance in
    /// progress is dropped. Returns the words refused (malformed word or phones); the others apply. When the
    /// decoder cannot take the new vocabulary at all it goes back to the shipped one and returns every word.
    QStringList setUserWords(const std::map<QString, QString>& words);
    /// setUserWords() with the words given so far plus this one. False when it was refused.
    bool addWord(const QString& word, const QString& phones);
    /// The words in effect (those setUserWords() did not refuse).
    const std::map<QString, QString>& userWords() const { return m_userWords; }

    /// Feeds audio. While speech is heard, hypothesis (may be empty) gets the running guess after each ~100 ms,
    /// only when it changed. Returns the utterances completed (speech end detected), in order.
    std::vector<DictationResult> process(const int16_t* samples, size_t count, const HypothesisSink& hypothesis);
    /// Ends the input: returns the utterance in progress, if speech was heard. Later audio starts a new stream.
    std::vector<DictationResult> finish(const HypothesisSink& hypothesis);

private:
    struct Engine;
    SphinxDictation();
    bool startStream();
    void stopStream();
    void reportHypothesis(const HypothesisSink& hypothesis);
    std::vector<DictationResult> endUtterance();
    DictationResult readResult() const;

    bool installLanguageModel(const std::map<QString, QString>& words);

    std::unique_ptr<Engine> m_engine;
    std::map<QString, QString> m_userWords;
    QString m_lastHypothesis;
    bool m_streaming = false;
    bool m_inSpeech = false;
};

/// Unigram probability (log 10) of each user's word in dictation, whatever the words around it. Measured with
/// bench/custom_words.cpp (10 made-up words in flite sentences, 3 voices; 20 words against the testdata recordings):
/// from -2 to -5.1 (the shipped model's uniform share, which ngram_model_add_word's weight 1.0 gives) every
/// sentence came out with its word and the recordings' word error rate did not move; -3 keeps a margin both ways.
constexpr double UserWordLog10Probability = -3.0;

/// The user's words as a unigram language model in ARPA text, each at UserWordLog10Probability.
QByteArray userWordModel(const QStringList& words);

/// Recognised words without fillers ("<s>", "<sil>", "[NOISE]", "++…++") and pronunciation marks ("word(2)" →
/// "word"), one blank between words; the decoder's one-word forms of spoken punctuation ("_question_mark") become
/// the spoken words again ("question mark").
QString cleanRecognisedWords(const QString& words);

} // namespace sayo::sphinx
