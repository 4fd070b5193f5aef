#include "platform/pocketsphinx/SphinxDictation.h"

#include "platform/pocketsphinx/Pronunciations.h"
#include "platform/pocketsphinx/SpokenPunctuation.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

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
constexpr const char* SearchName = "dictation";
// Pronunciations a word may have in the decoder's dictionary ("word", "word(2)", ...), the user's included.
constexpr int MaxPronunciations = 10;

// This pocketsphinx reads outside its trie language model once a word is added to it (ngram_model_add_word:
// valgrind; crashes on real recordings), and ps_add_word adds every new word to the model of each n-gram search
// the decoder holds. So the shipped model is never given a word: the user's words live in a unigram model of
// their own, interpolated with the shipped one through a model set (which keeps a reference to each model), and
// join the dictionary only while no n-gram search exists. Spoken punctuation is heard through the shipped words.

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

// The pronunciation of word in the decoder's dictionary; empty when it has none.
QByteArray lookupPhones(ps_decoder_t* ps, const QByteArray& word)
{
    char* phones = ps_lookup_word(ps, word.constData());
    const QByteArray result(phones);
    ckd_free(phones); // the decoder hands over its copy
    return result;
}

// Makes phones one of word's pronunciations in the dictionary: the word itself when it is new, else its next free
// alternate ("word(2)"). Call only while the decoder has no n-gram search. The dictionary cannot forget a word, so
// a pronunciation given earlier stays until the decoder is loaded again.
bool givePronunciation(ps_decoder_t* ps, const QString& word, const QString& phones)
{
    const QByteArray p = phones.simplified().toUtf8();
    if (!isPlainWord(word) || !isValidPhoneString(phones.simplified()))
        return false;
    const QByteArray w = word.toUtf8();
    for (int n = 1; n <= MaxPronunciations; ++n) {
        const QByteArray entry = n == 1 ? w : w + '(' + QByteArray::number(n) + ')';
        const QByteArray known = lookupPhones(ps, entry);
        if (known == p)
            return true;
        if (known.isEmpty())
            return ps_add_word(ps, entry.constData(), p.constData(), FALSE) >= 0;
    }
    return false;
}

bool knownTo(ngram_model_t* lm, const QString& word)
{
    const int32 wid = ngram_wid(lm, word.toUtf8().constData());
    return wid != NGRAM_INVALID_WID && wid != ngram_unknown_wid(lm);
}

} // namespace

QByteArray userWordModel(const QStringList& words)
{
    QByteArray text = "\\data\\\nngram 1=" + QByteArray::number(words.size() + 2) + "\n\n\\1-grams:\n";
    // The sentence marks come from the shipped model; here they only complete the format.
    text += "-99 <s>\n-99 </s>\n";
    const QByteArray probability = QByteArray::number(UserWordLog10Probability, 'f', 2);
    for (const QString& word : words)
        text += probability + ' ' + word.toUtf8() + '\n';
    return text + "\n\\end\\\n";
}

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
    ~Engine()
    {
        ps.reset(); // its searches drop their references to the model first
        if (shipped)
            ngram_model_free(shipped);
    }
    DecoderPtr ps;
    ngram_model_t* shipped = nullptr; // our own reference; each model set built from it takes another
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

// A decoder without a search yet, for dictation over the language model of paths.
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
    cmd_ln_t* config = cmd_ln_init(
        nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dict.constData(), "-logfn", "/dev/null", nullptr);
    if (!config) {
        *message = QStringLiteral("the speech recognizer rejected its configuration");
        return nullptr;
    }
    ps_decoder_t* ps = ps_init(config);
    cmd_ln_free_r(config);
    if (!ps)
        *message = QStringLiteral("cannot load the speech model from %1").arg(paths.hmm);
    return ps;
}

// The language model, weighted as the decoder's configuration says; null when it cannot be read.
ngram_model_t* loadLanguageModel(ps_decoder_t* ps, const ModelPaths& paths, QString* message)
{
    ngram_model_t* lm
        = ngram_model_read(ps_get_config(ps), QFile::encodeName(paths.lm).constData(), NGRAM_AUTO, ps_get_logmath(ps));
    if (!lm)
        *message = QStringLiteral("cannot load the dictation model from %1").arg(paths.lm);
    return lm;
}

} // namespace

std::unique_ptr<SphinxDictation> SphinxDictation::create(const ModelPaths& paths, QString* error)
{
    QString message;
    try {
        if (ps_decoder_t* ps = loadDecoder(paths, &message)) {
            std::unique_ptr<SphinxDictation> dictation(new SphinxDictation);
            dictation->m_engine->ps.reset(ps);
            dictation->m_engine->shipped = loadLanguageModel(ps, paths, &message);
            if (dictation->m_engine->shipped && dictation->installLanguageModel({}))
                return dictation;
            if (message.isEmpty())
                message = QStringLiteral("the speech recognizer refused the dictation model %1").arg(paths.lm);
        }
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
    }
    if (error)
        *error = message;
    return nullptr;
}

QStringList SphinxDictation::setUserWords(const std::map<QString, QString>& words)
{
    QStringList refused;
    std::map<QString, QString> applied;
    const auto refuseAll = [&] {
        refused.clear();
        for (const auto& [word, phones] : words)
            refused += word;
        applied.clear();
    };
    try {
        stopStream();
        ps_decoder_t* ps = m_engine->ps.get();
        ps_unset_search(ps, SearchName); // see the top of the file: no n-gram search while words are added
        for (const auto& [word, phones] : words) {
            if (givePronunciation(ps, word, phones))
                applied.emplace(word, phones.simplified());
            else
                refused += word;
        }
        if (!installLanguageModel(applied)) {
            refuseAll();
            installLanguageModel({}); // when even this fails, no stream starts and dictation hears nothing
        }
    } catch (const std::exception&) {
        refuseAll();
    }
    m_userWords = std::move(applied);
    return refused;
}

bool SphinxDictation::addWord(const QString& word, const QString& phones)
{
    if (!isPlainWord(word) || !isValidPhoneString(phones.simplified()))
        return false;
    std::map<QString, QString> words = m_userWords;
    words[word] = phones.simplified();
    return !setUserWords(words).contains(word);
}

bool SphinxDictation::installLanguageModel(const std::map<QString, QString>& words)
{
    ps_decoder_t* ps = m_engine->ps.get();
    ngram_model_t* shipped = m_engine->shipped;
    QStringList missing; // words only the user's model holds
    for (const auto& [word, phones] : words) {
        if (!knownTo(shipped, word))
            missing += word;
    }
    if (missing.isEmpty()) // the search wraps the model in a set of its own, which keeps a reference
        return ps_set_lm(ps, SearchName, shipped) >= 0 && ps_set_search(ps, SearchName) >= 0;

    // The model reader takes a file name only; the file is private (0600) and gone when this returns.
    QTemporaryFile file;
    if (!file.open() || file.write(userWordModel(missing)) < 0 || !file.flush())
        return false;
    ngram_model_t* user = ngram_model_read(
        ps_get_config(ps), QFile::encodeName(file.fileName()).constData(), NGRAM_ARPA, ps_get_logmath(ps));
    if (!user)
        return false;
    ngram_model_t* models[] = {shipped, user};
    char shippedName[] = "shipped";
    char userName[] = "user";
    char* names[] = {shippedName, userName};
    // Both at full weight: the shipped words score exactly as without the set (the user's model gives them
    // nothing to add), and a user's word scores its own unigram probability.
    const float32 weights[] = {1.0f, 1.0f};
    ngram_model_t* set = ngram_model_set_init(ps_get_config(ps), models, names, weights, 2);
    ngram_model_free(user); // the set holds its own reference
    if (!set)
        return false;
    const bool installed = ps_set_lm(ps, SearchName, set) >= 0;
    ngram_model_free(set); // as does the search
    return installed && ps_set_search(ps, SearchName) >= 0;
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
