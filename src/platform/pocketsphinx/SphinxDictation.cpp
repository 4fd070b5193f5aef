#include "platform/pocketsphinx/SphinxDictation.h"

#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SpokenPunctuation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <map>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/ngram_model.h>

namespace sayo::sphinx {

namespace {

constexpr size_t BlockSamples = 1600; // 100 ms: speech state and the running guess are checked after each block
constexpr qint64 SamplesPerFrame = 160;
constexpr int NBestAsked = 20;
constexpr int MaxAlternates = 4;
// This pocketsphinx reads outside its trie language model once words are added to it (valgrind; crashes on
// real recordings), so the model is used as it ships: spoken punctuation is heard through its own words.

struct DecoderDeleter {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using DecoderPtr = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

bool isFillerWord(const QString& word)
{
    return word.isEmpty() || word.startsWith('<') || word.startsWith('[') || word.startsWith(QLatin1String("++"))
        || word == QLatin1String("(NULL)");
}

// A word the decoder accepts as a dictionary entry: no blanks, no parentheses (they mark alternates).
bool isPlainWord(const QString& word)
{
    static const QRegularExpression reserved(QStringLiteral("[\\s()]"));
    return !word.isEmpty() && !word.contains(reserved);
}

// The main pronunciation of word in the decoder's dictionary; empty when it has none.
QByteArray lookupPhones(ps_decoder_t* ps, const QByteArray& word)
{
    char* phones = ps_lookup_word(ps, word.constData());
    const QByteArray result(phones);
    ckd_free(phones); // the decoder hands over its copy
    return result;
}

} // namespace

QString cleanRecognisedWords(const QString& words)
{
    static const QRegularExpression alternateMark(QStringLiteral("\\(\\d+\\)$"));
    QStringList kept;
    for (QString word : words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (isFillerWord(word))
            continue;
        word.remove(alternateMark);
        if (!word.isEmpty())
            kept += word;
    }
    return kept.join(' ');
}

struct SphinxDictation::Engine {
    DecoderPtr ps;
};

SphinxDictation::SphinxDictation()
    : m_engine(std::make_unique<Engine>())
{
}

SphinxDictation::~SphinxDictation()
{
    stopStream();
}

namespace {

// A decoder for dictation over the shipped language model.
ps_decoder_t* loadDecoder(const ModelPaths& paths, QString* message)
{
    if (!paths.exists()) {
        *message = QStringLiteral("the speech model is missing (%1)").arg(paths.hmm);
        return nullptr;
    }
    if (!QFileInfo(paths.lm).isFile()) {
        *message = QStringLiteral("the dictation language model is missing (%1)").arg(paths.lm);
        return nullptr;
    }
    const QByteArray hmm = QFile::encodeName(paths.hmm);
    const QByteArray dict = QFile::encodeName(paths.dict);
    const QByteArray lm = QFile::encodeName(paths.lm);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-lm",
        lm.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        *message = QStringLiteral("the speech recognizer rejected its configuration");
        return nullptr;
    }
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config);
    if (!ps) {
        *message = QStringLiteral("cannot load the dictation model from %1").arg(paths.lm);
        return nullptr;
    }
    return ps;
}

} // namespace

std::unique_ptr<SphinxDictation> SphinxDictation::create(const ModelPaths& paths, QString* error)
{
    QString message;
    try {
        if (ps_decoder_t* ps = loadDecoder(paths, &message)) {
            std::unique_ptr<SphinxDictation> dictation(new SphinxDictation);
            dictation->m_engine->ps.reset(ps);
            return dictation;
        }
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    if (error)
        *error = message;
    return nullptr;
}

bool SphinxDictation::addWord(const QString& word, const QString& phones)
{
    try {
        ps_decoder_t* ps = m_engine->ps.get();
        const QByteArray w = word.toUtf8();
        const QByteArray p = phones.simplified().toUtf8();
        if (!isPlainWord(word) || !isValidPhoneString(phones.simplified()) || !lookupPhones(ps, w).isEmpty())
            return false;
        // This pocketsphinx reads outside its language model once a word is added to it, so only words the model
        // already knows can be given a pronunciation here.
        ngram_model_t* lm = ps_get_lm(ps, ps_get_search(ps));
        const int32 wid = lm ? ngram_wid(lm, w.constData()) : NGRAM_INVALID_WID;
        if (wid == NGRAM_INVALID_WID || wid == ngram_unknown_wid(lm))
            return false;
        stopStream();
        return ps_add_word(ps, w.constData(), p.constData(), TRUE) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool SphinxDictation::startStream()
{
    ps_decoder_t* ps = m_engine->ps.get();
    if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0)
        return false;
    m_streaming = true;
    m_inSpeech = false;
    m_lastHypothesis.clear();
    return true;
}

void SphinxDictation::stopStream()
{
    if (!m_streaming)
        return;
    ps_end_utt(m_engine->ps.get());
    m_streaming = false;
    m_inSpeech = false;
    m_lastHypothesis.clear();
}

std::vector<DictationResult> SphinxDictation::process(
    const int16_t* samples, size_t count, const HypothesisSink& hypothesis)
{
    std::vector<DictationResult> done;
    if (!samples)
        return done;
    try {
        ps_decoder_t* ps = m_engine->ps.get();
        for (size_t offset = 0; offset < count; offset += BlockSamples) {
            if (!m_streaming && !startStream())
                return done;
            const size_t n = std::min(BlockSamples, count - offset);
            ps_process_raw(ps, samples + offset, n, FALSE, FALSE);
            const bool inSpeech = ps_get_in_speech(ps) != 0;
            if (inSpeech) {
                m_inSpeech = true;
                reportHypothesis(hypothesis);
            } else if (m_inSpeech) {
                std::vector<DictationResult> ended = endUtterance();
                done.insert(done.end(), ended.begin(), ended.end());
            }
        }
    } catch (const std::exception&) {
        stopStream();
    }
    return done;
}

std::vector<DictationResult> SphinxDictation::finish(const HypothesisSink& hypothesis)
{
    std::vector<DictationResult> done;
    try {
        if (m_streaming && m_inSpeech) {
            reportHypothesis(hypothesis);
            done = endUtterance();
        }
    } catch (const std::exception&) {
        done.clear();
    }
    stopStream();
    return done;
}

void SphinxDictation::reportHypothesis(const HypothesisSink& hypothesis)
{
    if (!hypothesis)
        return;
    const char* hyp = ps_get_hyp(m_engine->ps.get(), nullptr);
    const QString text = applySpokenPunctuation(cleanRecognisedWords(QString::fromUtf8(hyp ? hyp : "")));
    if (text.isEmpty() || text == m_lastHypothesis)
        return;
    m_lastHypothesis = text;
    hypothesis(text);
}

std::vector<DictationResult> SphinxDictation::endUtterance()
{
    std::vector<DictationResult> done;
    ps_decoder_t* ps = m_engine->ps.get();
    ps_end_utt(ps);
    DictationResult result = readResult();
    if (!result.text.isEmpty())
        done.push_back(std::move(result));
    m_inSpeech = false;
    m_lastHypothesis.clear();
    if (ps_start_utt(ps) < 0)
        m_streaming = false;
    return done;
}

DictationResult SphinxDictation::readResult() const
{
    ps_decoder_t* ps = m_engine->ps.get();
    DictationResult result;
    int32 bestScore = 0;
    const char* hyp = ps_get_hyp(ps, &bestScore);
    const QString best = cleanRecognisedWords(QString::fromUtf8(hyp ? hyp : ""));
    if (best.isEmpty())
        return result;
    int first = -1;
    int last = -1;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        if (isFillerWord(QString::fromUtf8(ps_seg_word(seg))))
            continue;
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        if (first < 0)
            first = sf;
        last = ef;
    }
    if (first >= 0) {
        result.startSample = qint64(first) * SamplesPerFrame;
        result.endSample = qint64(last + 1) * SamplesPerFrame;
    }

    // The n-best list comes unsorted and full of near-copies that differ only in fillers or pronunciations.
    std::map<QString, int32> scores;
    int asked = 0;
    for (ps_nbest_t* nbest = ps_nbest(ps); nbest; nbest = ps_nbest_next(nbest)) {
        if (++asked > NBestAsked) {
            ps_nbest_free(nbest);
            break;
        }
        int32 score = 0;
        const char* text = ps_nbest_hyp(nbest, &score);
        const QString cleaned = applySpokenPunctuation(cleanRecognisedWords(QString::fromUtf8(text ? text : "")));
        if (cleaned.isEmpty())
            continue;
        auto [it, added] = scores.emplace(cleaned, score);
        if (!added)
            it->second = std::max(it->second, score);
    }
    result.text = applySpokenPunctuation(best);
    std::vector<std::pair<int32, QString>> ranked;
    for (const auto& [text, score] : scores) {
        if (text != result.text)
            ranked.emplace_back(score, text);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [score, text] : ranked) {
        if (result.alternates.size() >= MaxAlternates)
            break;
        result.alternates += text;
    }
    return result;
}

} // namespace sayo::sphinx
