#include "platform/pocketsphinx/SphinxDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

namespace sayo::sphinx {

namespace {

constexpr const char* GrammarSearch = "rules";
constexpr const char* PhoneSearch = "phones";
constexpr size_t BlockSamples = 1600; // 100 ms: speech state is checked after each block
constexpr qint64 SamplesPerFrame = 160;

struct DecoderDeleter {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using DecoderPtr = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

DecoderPtr makeDecoder(const ModelPaths& paths, bool phoneLoop, QString* error)
{
    const QByteArray hmm = QFile::encodeName(paths.hmm);
    const QByteArray dict = QFile::encodeName(paths.dict);
    cmd_ln_t* config = phoneLoop ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                           dict.constData(), "-allphone_ci", "yes", "-logfn", "/dev/null", nullptr)
                                 : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                     dict.constData(), "-fsgusealtpron", "no", "-logfn", "/dev/null", nullptr);
    if (!config) {
        *error = QStringLiteral("the speech recognizer rejected its configuration");
        return {};
    }
    DecoderPtr ps(ps_init(config));
    cmd_ln_free_r(config);
    if (!ps) {
        *error = QStringLiteral("cannot load the speech model from %1").arg(paths.hmm);
        return {};
    }
    if (phoneLoop
        && (ps_set_allphone(ps.get(), PhoneSearch, nullptr) < 0 || ps_set_search(ps.get(), PhoneSearch) < 0)) {
        *error = QStringLiteral("cannot set up the phone loop of the speech recognizer");
        return {};
    }
    return ps;
}

bool isFiller(const QString& word)
{
    return word.isEmpty() || word.startsWith('<') || word.startsWith('[') || word.startsWith(QLatin1String("++"))
        || word == QLatin1String("(NULL)");
}

} // namespace

struct SphinxDecoder::Engine {
    DecoderPtr grammar;
    DecoderPtr phones;
};

ModelPaths ModelPaths::installed()
{
    QString base = qEnvironmentVariable("SAYO_SPHINX_MODEL");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
    return {base + "/en-us", base + "/cmudict-en-us.dict", base + "/en-us.lm.bin"};
}

bool ModelPaths::exists() const
{
    return QFileInfo(hmm + "/mdef").isFile() && QFileInfo(dict).isFile();
}

SphinxDecoder::SphinxDecoder()
    : m_engine(std::make_unique<Engine>())
{
}

SphinxDecoder::~SphinxDecoder()
{
    stopStream();
}

std::unique_ptr<SphinxDecoder> SphinxDecoder::create(const ModelPaths& paths, QString* error)
{
    QString message;
    std::unique_ptr<SphinxDecoder> decoder;
    try {
        if (!paths.exists()) {
            message = QStringLiteral("the speech model is missing (%1)").arg(paths.hmm);
        } else {
            decoder.reset(new SphinxDecoder);
            decoder->m_engine->grammar = makeDecoder(paths, false, &message);
            if (decoder->m_engine->grammar)
                decoder->m_engine->phones = makeDecoder(paths, true, &message);
            if (!decoder->m_engine->phones)
                decoder.reset();
        }
    } catch (const std::exception& e) {
        message = QString::fromLocal8Bit(e.what());
        decoder.reset();
    }
    if (!decoder && error)
        *error = message;
    return decoder;
}

bool SphinxDecoder::setGrammar(const CompiledGrammar& grammar, QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    stopStream();
    ps_decoder_t* ps = m_engine->grammar.get();
    // Base words first: tagged words take them as their base form. An existing word returns −1, which is fine.
    for (const auto& [word, phones] : grammar.extraWords)
        ps_add_word(ps, word.toUtf8().constData(), phones.toUtf8().constData(), FALSE);
    for (const auto& [word, phones] : grammar.taggedWords) {
        const QByteArray w = word.toUtf8();
        if (ps_add_word(ps, w.constData(), phones.toUtf8().constData(), FALSE) >= 0)
            continue;
        char* known = ps_lookup_word(ps, w.constData()); // a copy the caller frees
        if (!known)
            return fail(QStringLiteral("the recognizer refused the word \"%1\"").arg(word));
        ckd_free(known);
    }
    const QByteArray text = grammar.fsg.toUtf8();
    FILE* stream = fmemopen(const_cast<char*>(text.constData()), size_t(text.size()), "r");
    if (!stream)
        return fail(QStringLiteral("cannot read the compiled grammar"));
    const float lw = cmd_ln_float32_r(ps_get_config(ps), "-lw");
    fsg_model_t* fsg = fsg_model_read(stream, ps_get_logmath(ps), lw);
    fclose(stream);
    if (!fsg)
        return fail(QStringLiteral("the recognizer could not read the compiled grammar"));
    const int set = ps_set_fsg(ps, GrammarSearch, fsg);
    fsg_model_free(fsg);
    if (set < 0) // the previous search stays in place
        return fail(QStringLiteral("the recognizer refused the compiled grammar"));
    if (ps_set_search(ps, GrammarSearch) < 0) {
        m_hasGrammar = false;
        return fail(QStringLiteral("the recognizer cannot switch to the compiled grammar"));
    }
    m_tagToRule = grammar.tagToRule;
    m_hasGrammar = true;
    return true;
}

bool SphinxDecoder::startStream()
{
    for (ps_decoder_t* ps : {m_engine->grammar.get(), m_engine->phones.get()}) {
        if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0)
            return false;
    }
    m_streaming = true;
    m_inSpeech = false;
    return true;
}

void SphinxDecoder::stopStream()
{
    if (!m_streaming)
        return;
    ps_end_utt(m_engine->grammar.get());
    ps_end_utt(m_engine->phones.get());
    m_streaming = false;
    m_inSpeech = false;
}

std::vector<Utterance> SphinxDecoder::process(const int16_t* samples, size_t count)
{
    std::vector<Utterance> done;
    if (!m_hasGrammar || !samples)
        return done;
    try {
        for (size_t offset = 0; offset < count; offset += BlockSamples) {
            if (!m_streaming && !startStream())
                return done;
            const size_t n = std::min(BlockSamples, count - offset);
            ps_process_raw(m_engine->grammar.get(), samples + offset, n, FALSE, FALSE);
            ps_process_raw(m_engine->phones.get(), samples + offset, n, FALSE, FALSE);
            const bool inSpeech = ps_get_in_speech(m_engine->grammar.get()) != 0;
            if (inSpeech && !m_inSpeech) {
                m_inSpeech = true;
            } else if (!inSpeech && m_inSpeech) {
                std::vector<Utterance> ended = endUtterance(true);
                done.insert(done.end(), ended.begin(), ended.end());
            }
        }
    } catch (const std::exception&) {
        stopStream();
    }
    return done;
}

std::vector<Utterance> SphinxDecoder::finish()
{
    std::vector<Utterance> done;
    if (m_streaming && m_inSpeech)
        done = endUtterance(true);
    stopStream();
    return done;
}

std::vector<Utterance> SphinxDecoder::endUtterance(bool report)
{
    std::vector<Utterance> done;
    ps_end_utt(m_engine->grammar.get());
    ps_end_utt(m_engine->phones.get());
    if (report)
        done.push_back(readResult());
    m_inSpeech = false;
    if (ps_start_utt(m_engine->grammar.get()) < 0 || ps_start_utt(m_engine->phones.get()) < 0)
        m_streaming = false;
    return done;
}

Utterance SphinxDecoder::readResult() const
{
    ps_decoder_t* ps = m_engine->grammar.get();
    Utterance u;
    int32 grammarScore = 0;
    int32 phoneScore = 0;
    const char* hyp = ps_get_hyp(ps, &grammarScore);
    ps_get_hyp(m_engine->phones.get(), &phoneScore);
    QStringList words;
    QString tag;
    int first = -1;
    int last = -1;
    for (ps_seg_t* seg = hyp ? ps_seg_iter(ps) : nullptr; seg; seg = ps_seg_next(seg)) {
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        const QString word = QString::fromUtf8(ps_seg_word(seg));
        if (isFiller(word))
            continue;
        const auto [plain, wordTag] = splitTaggedWord(word);
        words += plain;
        if (tag.isEmpty())
            tag = wordTag;
        if (first < 0)
            first = sf;
        last = ef;
    }
    u.text = words.join(' ');
    const auto rule = m_tagToRule.find(tag);
    if (rule != m_tagToRule.end())
        u.ruleName = rule->second;
    const int frames = std::max(1, ps_get_n_frames(ps));
    u.confidence = double(grammarScore - phoneScore) / frames;
    u.accepted = !u.ruleName.isEmpty() && u.confidence >= m_threshold;
    if (first >= 0) {
        u.startSample = qint64(first) * SamplesPerFrame;
        u.endSample = qint64(last + 1) * SamplesPerFrame;
    }
    return u;
}

} // namespace sayo::sphinx
