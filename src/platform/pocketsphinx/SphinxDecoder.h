#pragma once

#include "platform/pocketsphinx/GrammarCompiler.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/// Command-grammar recognition over pocketsphinx, fed with 16 kHz mono 16-bit PCM.
/// Utterances are cut by the decoder's speech detection. Each utterance is decoded twice in lockstep: against the
/// compiled grammar and against a free phone loop; the per-frame score difference is the confidence. Rules that are
/// one long word (the wake word "computer") are spotted as keywords by a third search instead.
/// Not thread-safe: create, feed and destroy an instance on one thread (a worker thread is fine).
namespace sayo::sphinx {

struct ModelPaths {
    QString hmm;  ///< acoustic model folder
    QString dict; ///< pronunciation dictionary
    QString lm;   ///< n-gram language model (dictation)
    /// The model of the Debian package pocketsphinx-en-us, or SAYO_SPHINX_MODEL/{en-us,cmudict-en-us.dict,
    /// en-us.lm.bin} when that variable names a folder.
    static ModelPaths installed();
    /// True when the acoustic model folder and the dictionary exist.
    bool exists() const;
};

/// Default confidence threshold: the grammar path may score this much worse per frame than the phone loop.
constexpr double DefaultThreshold = -23.0;

/// The confidence of an utterance: (grammar path score − phone-loop score) spread over the words' frames plus a
/// fixed margin; near 0 for clear commands, far below for other speech.
double confidenceOf(int grammarScore, int phoneScore, int wordFrames);

struct Utterance {
    QString ruleName; ///< top-level rule of the words; empty when the grammar found no path
    QString text;     ///< the words, without tags or fillers
    /// confidenceOf() the two path scores, in the decoder's score units (log base 1.0001, scaled down by 2^10).
    double confidence = 0.0;
    bool accepted = false; ///< a rule matched and confidence ≥ threshold
    /// First sample of the words and one past their last, counted from the start of the stream: the first sample
    /// fed after create(), setGrammar() or finish().
    qint64 startSample = 0;
    qint64 endSample = 0;
    /// What the confidence is made of, for tuning: both path scores and the frames they cover.
    int grammarScore = 0;
    int phoneScore = 0;
    int frames = 0;     ///< frames of the whole utterance (speech detection's margins included)
    int wordFrames = 0; ///< frames from the first word's start to the last word's end
};

class SphinxDecoder {
public:
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    /// Loads the model (about 0.1 s); null with a message when it cannot.
    static std::unique_ptr<SphinxDecoder> create(const ModelPaths& paths, QString* error);

    /// Replaces the searched rules. Audio of an utterance in progress is dropped. Until a grammar is set, audio is
    /// ignored. False with a message when the decoder refuses the grammar (then the previous one stays).
    bool setGrammar(const CompiledGrammar& grammar, QString* error);
    void setThreshold(double scorePerFrame) { m_threshold = scorePerFrame; }
    double threshold() const { return m_threshold; }

    /// Feeds audio; returns the utterances it completed (speech end detected), in order.
    std::vector<Utterance> process(const int16_t* samples, size_t count);
    /// Ends the input: returns the utterance in progress, if speech was heard. Later audio starts a new stream.
    std::vector<Utterance> finish();

private:
    struct Engine;
    SphinxDecoder();
    bool startStream();
    void stopStream();
    std::vector<Utterance> endUtterance();
    Utterance readResult() const;

    bool setKeywords(const CompiledGrammar& grammar, QString* error);
    std::vector<Utterance> spotKeyword(qint64 endSample);

    std::unique_ptr<Engine> m_engine;
    ModelPaths m_paths;
    std::map<QString, QString> m_tagToRule;
    std::map<QString, QString> m_keywordToRule;
    std::optional<Utterance> m_heardKeyword; // spotted in the utterance in progress, decided at its end
    qint64 m_fedSamples = 0;
    // The last grammar utterance: where it ended (samples fed) and the words it accepted, "" when rejected.
    qint64 m_lastEndSample = -1;
    QString m_lastAcceptedText;
    double m_threshold = DefaultThreshold;
    bool m_hasGrammar = false;
    bool m_streaming = false;
    bool m_inSpeech = false;
};

} // namespace sayo::sphinx
