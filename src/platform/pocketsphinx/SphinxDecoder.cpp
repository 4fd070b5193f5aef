#include "platform/pocketsphinx/SphinxDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

namespace sayo::sphinx {

namespace {

constexpr const char* GrammarSearch = "rules";
constexpr const char* KeywordSearch = "keywords";
// Keyword spotting against the grammar with the confidence test, for the wake word "computer" alone in its grammar
// (flite speech, 4 voices; 200 sentences and 160 short phrases that are not the word): the grammar accepted 44 of
// the 360 as "Computer" at the default threshold (29 at -15, 15 at -10, where it began to miss the word), while
// the spotter at 1e-30 fired on 3 and heard 47 of 48 spoken "computer"s (41 at 1e-20, with the same 3).
// A short word ("hey") cannot be spotted without many false alarms and stays with the grammar.
constexpr const char* KeywordThreshold = "1e-30";
constexpr const char* PhoneSearch = "phones";
constexpr size_t BlockSamples = 1600; // 100 ms: speech state is checked after each block
constexpr qint64 SamplesPerFrame = 160;
// The spotter can report a word up to about a second after the utterance that held it has ended ("copy" heard as
// "computer" 0.9 s after the end of speech): such a late report belongs to that utterance.
constexpr qint64 LateKeywordSamples = 24000;
// Silence (10 ms frames) that ends an utterance; the decoder's default is 50. End of speech to Recognition is this
// window plus up to one block plus decoding, and must stay under 0.6 s. At 30, 40 and 50 alike every one of the 56
// benchmark commands (4 voices at the slowest rate) came out as one utterance; 35 keeps a margin for speakers who
// pause between the words of a command.
constexpr const char* EndOfSpeechFrames = "35";

struct DecoderDeleter {
    void operator()(ps_decoder_t* ps) const { ps_free(ps); }
};
using DecoderPtr = std::unique_ptr<ps_decoder_t, DecoderDeleter>;

enum class Search { Grammar, PhoneLoop, Keywords };

DecoderPtr makeDecoder(const ModelPaths& paths, Search search, QString* error)
{
    const QByteArray hmm = QFile::encodeName(paths.hmm);
    const QByteArray dict = QFile::encodeName(paths.dict);
    std::vector<QByteArray> args{"-hmm", hmm, "-dict", dict, "-logfn", "/dev/null"};
    const bool phoneLoop = search == Search::PhoneLoop;
    if (phoneLoop)
        args.insert(args.end(), {"-allphone_ci", "yes"});
    else if (search == Search::Grammar)
        args.insert(args.end(), {"-fsgusealtpron", "no", "-vad_postspeech", EndOfSpeechFrames});
    else
        args.insert(args.end(), {"-kws_threshold", KeywordThreshold});
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), int(argv.size()), argv.data(), TRUE);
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

// Frames added to the words' own when the score difference is spread: short commands are not judged on a handful
// of frames alone.
constexpr int MarginFrames = 50;

bool isFiller(const QString& word)
{
    return word.isEmpty() || word.startsWith('<') || word.startsWith('[') || word.startsWith(QLatin1String("++"))
        || word == QLatin1String("(NULL)");
}

} // namespace

double confidenceOf(int grammarScore, int phoneScore, int wordFrames)
{
    // Spread over the words' frames, not the utterance's: the silence that speech detection keeps around the words
    // scores alike in both searches and would pull every utterance towards 0, and by how much would depend on the
    // end-of-speech window. Measured on flite speech (4 voices x 3 rates; 200 other sentences; 160 short
    // non-command phrases such as "coffee" or "what time is it"), with the per-utterance-frame score for comparison:
    //   56 benchmark commands: -20 keeps 97.0 % and accepts 1.0 % of the sentences and 13 % of the short phrases;
    //     the old score kept 96.0 % for 4.0 % and 4.4 % at its best, 97.9 % for 8.0 % of the sentences at -19.4;
    //   45 commands of the shipped grammar: -20 keeps 95.2 % (1.0 %, 16 %), -23 about 97.2 % (2 %, 25 %),
    //     -24 97.6 % (3.5 %, 29 %); the old score kept 92.4 % while accepting 7.5 % of the sentences.
    // Most of what is lost is the 8 kHz voice (kal), which scores about 5 lower than the others on its commands.
    // Short phrases that sound like a command are the price of the default; the user trades them against missed
    // commands with the "RecoProfileProperties" slider.
    return double(grammarScore - phoneScore) / (std::max(0, wordFrames) + MarginFrames);
}

struct SphinxDecoder::Engine {
    DecoderPtr grammar;
    DecoderPtr phones;
    DecoderPtr spotter; // loaded with the first keyword rule
    bool spotting = false;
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
            decoder->m_paths = paths;
            decoder->m_engine->grammar = makeDecoder(paths, Search::Grammar, &message);
            if (decoder->m_engine->grammar)
                decoder->m_engine->phones = makeDecoder(paths, Search::PhoneLoop, &message);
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
    if (!setKeywords(grammar, error))
        return false;
    if (!grammar.hasFsg) {
        m_tagToRule.clear();
        m_hasGrammar = false;
        return true;
    }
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

bool SphinxDecoder::setKeywords(const CompiledGrammar& grammar, QString* error)
{
    m_keywordToRule = grammar.keywords;
    m_engine->spotting = false;
    if (grammar.keywords.empty())
        return true;
    QString message;
    if (!m_engine->spotter)
        m_engine->spotter = makeDecoder(m_paths, Search::Keywords, &message);
    ps_decoder_t* ps = m_engine->spotter.get();
    QTemporaryFile list;
    if (ps && list.open()) {
        for (const auto& [word, rule] : grammar.keywords) {
            for (const auto& [extra, phones] : grammar.extraWords) {
                if (extra == word)
                    ps_add_word(ps, word.toUtf8().constData(), phones.toUtf8().constData(), FALSE);
            }
            list.write(word.toUtf8() + '\n');
        }
        list.flush();
        m_engine->spotting = ps_set_kws(ps, KeywordSearch, QFile::encodeName(list.fileName()).constData()) >= 0
            && ps_set_search(ps, KeywordSearch) >= 0;
        if (!m_engine->spotting)
            message = QStringLiteral("the recognizer refused the keyword \"%1\"").arg(grammar.keywords.begin()->first);
    } else if (message.isEmpty()) {
        message = QStringLiteral("cannot hand the keywords to the recognizer");
    }
    if (!m_engine->spotting && error)
        *error = message;
    return m_engine->spotting;
}

bool SphinxDecoder::startStream()
{
    std::vector<ps_decoder_t*> all{m_engine->grammar.get(), m_engine->phones.get()};
    if (m_engine->spotting)
        all.push_back(m_engine->spotter.get());
    for (ps_decoder_t* ps : all) {
        if (ps_start_stream(ps) < 0 || ps_start_utt(ps) < 0)
            return false;
    }
    m_streaming = true;
    m_inSpeech = false;
    m_heardKeyword.reset();
    m_fedSamples = 0;
    m_lastEndSample = -1;
    m_lastAcceptedText.clear();
    return true;
}

void SphinxDecoder::stopStream()
{
    if (!m_streaming)
        return;
    ps_end_utt(m_engine->grammar.get());
    ps_end_utt(m_engine->phones.get());
    if (m_engine->spotting)
        ps_end_utt(m_engine->spotter.get());
    m_streaming = false;
    m_inSpeech = false;
    m_heardKeyword.reset();
}

std::vector<Utterance> SphinxDecoder::process(const int16_t* samples, size_t count)
{
    std::vector<Utterance> done;
    if ((!m_hasGrammar && !m_engine->spotting) || !samples)
        return done;
    try {
        for (size_t offset = 0; offset < count; offset += BlockSamples) {
            if (!m_streaming && !startStream())
                return done;
            const size_t n = std::min(BlockSamples, count - offset);
            m_fedSamples += qint64(n);
            if (m_hasGrammar) {
                ps_process_raw(m_engine->grammar.get(), samples + offset, n, FALSE, FALSE);
                ps_process_raw(m_engine->phones.get(), samples + offset, n, FALSE, FALSE);
                const bool inSpeech = ps_get_in_speech(m_engine->grammar.get()) != 0;
                if (inSpeech && !m_inSpeech) {
                    m_inSpeech = true;
                } else if (!inSpeech && m_inSpeech) {
                    std::vector<Utterance> ended = endUtterance();
                    done.insert(done.end(), ended.begin(), ended.end());
                }
            }
            if (m_engine->spotting) {
                ps_process_raw(m_engine->spotter.get(), samples + offset, n, FALSE, FALSE);
                for (Utterance& u : spotKeyword(m_fedSamples))
                    done.push_back(std::move(u));
            }
        }
    } catch (const std::exception&) {
        stopStream();
    }
    return done;
}

std::vector<Utterance> SphinxDecoder::spotKeyword(qint64 endSample)
{
    std::vector<Utterance> done;
    ps_decoder_t* ps = m_engine->spotter.get();
    const char* hyp = ps_get_hyp(ps, nullptr);
    if (!hyp || !*hyp)
        return done;
    Utterance u;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg && u.ruleName.isEmpty(); seg = ps_seg_next(seg)) {
        const auto rule = m_keywordToRule.find(QString::fromUtf8(ps_seg_word(seg)));
        if (rule == m_keywordToRule.end())
            continue;
        int sf = 0;
        int ef = 0;
        ps_seg_frames(seg, &sf, &ef);
        u.ruleName = rule->second;
        u.text = rule->first;
        u.accepted = true;
        u.startSample = qint64(sf) * SamplesPerFrame;
        u.endSample = std::max(u.startSample, std::min(endSample, qint64(ef + 1) * SamplesPerFrame));
        ps_seg_free(seg);
        break;
    }
    // Restarted so the same words are not reported again.
    ps_end_utt(ps);
    ps_start_utt(ps);
    if (u.ruleName.isEmpty())
        return done;
    // Words that sound alike ("copy") set the spotter off too: while command rules are searched, the keyword is
    // decided with the grammar's result at the end of the utterance.
    if (m_hasGrammar && m_inSpeech) {
        m_heardKeyword = u;
    } else if (m_hasGrammar && m_lastEndSample >= 0 && endSample - m_lastEndSample <= LateKeywordSamples
        && !m_lastAcceptedText.isEmpty() && !m_lastAcceptedText.split(u' ').contains(u.text)) {
        // Late for an utterance the grammar accepted with other words: the same sound-alike, dropped.
    } else {
        done.push_back(u);
    }
    return done;
}

std::vector<Utterance> SphinxDecoder::finish()
{
    std::vector<Utterance> done;
    if (m_streaming && m_inSpeech)
        done = endUtterance();
    stopStream();
    return done;
}

std::vector<Utterance> SphinxDecoder::endUtterance()
{
    ps_end_utt(m_engine->grammar.get());
    ps_end_utt(m_engine->phones.get());
    Utterance heard = readResult();
    // A keyword stands unless the grammar accepted other words for it.
    if (m_heardKeyword && (!heard.accepted || heard.text.split(' ').contains(m_heardKeyword->text)))
        heard = *m_heardKeyword;
    m_heardKeyword.reset();
    m_inSpeech = false;
    m_lastEndSample = m_fedSamples;
    m_lastAcceptedText = heard.accepted ? heard.text : QString();
    if (ps_start_utt(m_engine->grammar.get()) < 0 || ps_start_utt(m_engine->phones.get()) < 0)
        m_streaming = false;
    return {heard};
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
    u.grammarScore = grammarScore;
    u.phoneScore = phoneScore;
    u.frames = ps_get_n_frames(ps);
    u.wordFrames = first >= 0 ? last - first + 1 : 0;
    u.confidence = confidenceOf(grammarScore, phoneScore, u.wordFrames);
    u.accepted = !u.ruleName.isEmpty() && u.confidence >= m_threshold;
    if (first >= 0) {
        u.startSample = qint64(first) * SamplesPerFrame;
        u.endSample = qint64(last + 1) * SamplesPerFrame;
    }
    return u;
}

} // namespace sayo::sphinx
