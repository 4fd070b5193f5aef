#include "SphinxSpeechEngine.h"

#include "GrammarCompiler.h"
#include "Pronunciations.h"
#include "SphinxDecoder.h"
#include "SphinxDictation.h"
#include "platform/espeak/EspeakVoice.h"
#include "platform/grammar/GrammarXml.h"
#include "platform/linux/AudioInput.h"

#include <QFileInfo>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <vector>

namespace sayo {

namespace sphinx {

class Context;

/// What the engine, its contexts and the capture thread share.
struct Hub : std::enable_shared_from_this<Hub> {
    Hub(Clock& c, Trace& t) : clock(c), trace(t) {}
    ~Hub()
    {
        if (input)
            input->stop(); // the capture thread uses the decoder
    }

    void start(const SphinxSpeechEngine::Options& options);
    void startCapture();
    void rebuildSearch();
    void deliver(const Utterance& u);
    void deliverDictation(const DictationResult& r);
    void deliverHypothesis(const QString& text);
    void onAudio(const std::int16_t* samples, std::size_t count);
    void decodeDictation(const std::int16_t* samples, std::size_t count);
    /// The context that takes dictation now: the first whose enabled grammar has dictation listening.
    Context* dictationContext() const;
    /// Loads the dictation decoder on first use; false when it cannot load.
    bool ensureDictation();
    void updateDictation();

    Clock& clock;
    Trace& trace;
    QString problem; // why the engine hears nothing; empty when it listens
    Pronunciations dictionary;
    std::unique_ptr<SphinxDecoder> decoder;
    std::unique_ptr<SphinxDictation> dictation;
    std::atomic<bool> dictationListening{false};
    SphinxDictation* dictationDecoder = nullptr; // capture thread's copy, taken under pendingLock
    bool dictationWasListening = false;           // capture thread only
    std::unique_ptr<AudioInput> input;
    std::vector<Context*> contexts; // creation order
    double threshold = DefaultThreshold;

    // Handed from the GUI thread to the capture thread.
    std::mutex pendingLock;
    std::optional<CompiledGrammar> pending;
    bool pendingSearchOff = false;
    bool hasSearch = false; // capture thread only
    bool captureStarted = false;
};

/// One grammar of a context: command rules from an XML file, rule states, on/off.
class Grammar : public RecoGrammar {
public:
    Grammar(Hub& hub, int id) : m_hub(hub), m_id(id) {}

    int id() const override { return m_id; }
    GrammarLoad loadCommandsFromFile(const QString& path, bool) override
    {
        m_rules.reset();
        m_active.clear();
        grammar::LoadResult loaded = grammar::loadGrammarFile(path);
        if (!loaded.ok()) {
            m_hub.rebuildSearch();
            return {false, QStringLiteral("%1: %2").arg(path, loaded.describe())};
        }
        // A rule that cannot be compiled (a word with no pronunciation) fails the load.
        QStringList topLevel;
        for (const auto& rule : loaded.grammar->rules) {
            if (rule.topLevel)
                topLevel << rule.name;
        }
        const CompileResult check = compileRules({{&*loaded.grammar, topLevel}}, m_hub.dictionary);
        if (!check.ok()) {
            m_hub.rebuildSearch();
            return {false, QStringLiteral("%1: %2").arg(path, check.error)};
        }
        m_rules = std::move(loaded.grammar);
        for (const auto& rule : m_rules->rules) {
            if (rule.topLevel && rule.initiallyActive)
                m_active.insert(rule.name);
        }
        m_hub.rebuildSearch();
        return {true, QString()};
    }
    bool setRuleIdState(int ruleId, int state) override
    {
        if (!m_rules)
            return false;
        bool found = false;
        for (const auto& rule : m_rules->rules) {
            if (!rule.topLevel || (ruleId != 0 && rule.id != ruleId))
                continue;
            found = true;
            if (state)
                m_active.insert(rule.name);
            else
                m_active.erase(rule.name);
        }
        m_hub.rebuildSearch();
        return found;
    }
    void setState(int state) override
    {
        m_state = state ? 1 : 0;
        m_hub.rebuildSearch();
        m_hub.updateDictation();
    }
    int state() const override { return m_state; }
    QStringList rules() const override
    {
        QStringList names;
        if (m_rules) {
            for (const auto& rule : m_rules->rules)
                names << rule.name;
        }
        return names;
    }
    bool dictationLoad() override
    {
        m_dictationLoaded = m_hub.ensureDictation();
        m_hub.updateDictation();
        return m_dictationLoaded;
    }
    bool dictationSetState(int state) override
    {
        if (!m_dictationLoaded)
            return false;
        m_dictationState = state ? 1 : 0;
        m_hub.updateDictation();
        return true;
    }
    bool dictationUnload() override
    {
        const bool was = m_dictationLoaded;
        m_dictationLoaded = false;
        m_dictationState = 0;
        m_hub.updateDictation();
        return was;
    }
    bool takesDictation() const { return m_state == 1 && m_dictationLoaded && m_dictationState == 1; }

    /// The rules this grammar adds to the search now.
    std::optional<ActiveRules> searched() const
    {
        if (!m_rules || m_state == 0 || m_active.empty())
            return std::nullopt;
        return ActiveRules{&*m_rules, QStringList(m_active.begin(), m_active.end())};
    }
    bool hears(const QString& rule) const { return m_state == 1 && m_rules && m_active.count(rule); }

private:
    Hub& m_hub;
    int m_id;
    int m_state = 1;
    bool m_dictationLoaded = false;
    int m_dictationState = 0;
    std::optional<grammar::Grammar> m_rules;
    std::set<QString> m_active;
};

class Context : public RecoContext {
public:
    explicit Context(std::shared_ptr<Hub> hub) : m_hub(std::move(hub)) { m_hub->contexts.push_back(this); }
    ~Context() override
    {
        std::erase(m_hub->contexts, this);
        m_grammars.clear();
        m_hub->rebuildSearch();
        m_hub->updateDictation();
    }
    void setEvents(RecoEvents events) override { m_events = std::move(events); }
    RecoGrammar* createGrammar(int id) override
    {
        auto& g = m_grammars[id];
        if (!g)
            g = std::make_unique<Grammar>(*m_hub, id);
        return g.get();
    }

    void collect(std::vector<ActiveRules>& out) const
    {
        for (const auto& [id, g] : m_grammars) {
            if (auto rules = g->searched())
                out.push_back(*rules);
        }
    }
    bool hears(const QString& rule) const
    {
        for (const auto& [id, g] : m_grammars) {
            if (g->hears(rule))
                return true;
        }
        return false;
    }
    bool takesDictation() const
    {
        for (const auto& [id, g] : m_grammars) {
            if (g->takesDictation())
                return true;
        }
        return false;
    }
    const RecoEvents& events() const { return m_events; }

private:
    std::shared_ptr<Hub> m_hub;
    RecoEvents m_events;
    std::map<int, std::unique_ptr<Grammar>> m_grammars;
};

void Hub::start(const SphinxSpeechEngine::Options& options)
{
    const ModelPaths paths = ModelPaths::installed();
    QString error;
    if (!paths.exists()) {
        problem = QStringLiteral("no speech model is installed (pocketsphinx-en-us)");
        return;
    }
    if (!dictionary.loadDictionary(paths.dict, &error)) {
        problem = error;
        return;
    }
    decoder = SphinxDecoder::create(paths, &error);
    if (!decoder) {
        problem = error;
        return;
    }
    input = AudioInput::open(options.audioIn, options.realTime, &error);
    if (!input)
        problem = error;
}

void Hub::startCapture()
{
    // Capture begins with the first search, so a file input is not read before anything listens.
    if (!input || captureStarted)
        return;
    captureStarted = true;
    // The hub outlives the capture thread: its destructor (on the GUI thread) joins it first.
    input->start([this](const std::int16_t* samples, std::size_t count) { onAudio(samples, count); });
}

void Hub::rebuildSearch()
{
    std::vector<ActiveRules> rules;
    for (const Context* c : contexts)
        c->collect(rules);
    std::optional<CompiledGrammar> compiled;
    if (!rules.empty()) {
        CompileResult result = compileRules(rules, dictionary);
        if (!result.ok()) {
            // Every grammar compiled when it loaded; keep listening for what was there.
            trace(QStringLiteral("engine search not changed: ") + result.error);
            return;
        }
        compiled = std::move(result.grammar);
    }
    const bool listening = compiled.has_value();
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        pending = std::move(compiled);
        pendingSearchOff = !listening;
    }
    if (listening)
        startCapture();
}

void Hub::onAudio(const std::int16_t* samples, std::size_t count)
{
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        if (pending) {
            QString error;
            hasSearch = decoder->setGrammar(*pending, &error);
            pending.reset();
        } else if (pendingSearchOff) {
            hasSearch = false;
        }
        pendingSearchOff = false;
        decoder->setThreshold(threshold);
        dictationDecoder = dictation.get();
    }
    decodeDictation(samples, count);
    if (!hasSearch)
        return; // no command is listened for
    for (const Utterance& u : decoder->process(samples, count)) {
        std::weak_ptr<Hub> self = weak_from_this();
        clock.post([self, u] {
            if (auto hub = self.lock())
                hub->deliver(u);
        });
    }
}

void Hub::decodeDictation(const std::int16_t* samples, std::size_t count)
{
    if (!dictationDecoder)
        return;
    std::weak_ptr<Hub> self = weak_from_this();
    const bool listening = dictationListening;
    if (!listening) {
        if (dictationWasListening)
            dictationDecoder->finish([](const QString&) {}); // what was heard before the pause is dropped
        dictationWasListening = false;
        return;
    }
    dictationWasListening = true;
    const auto hypothesis = [this, self](const QString& text) {
        clock.post([self, text] {
            if (auto hub = self.lock())
                hub->deliverHypothesis(text);
        });
    };
    for (const DictationResult& r : dictationDecoder->process(samples, count, hypothesis)) {
        clock.post([self, r] {
            if (auto hub = self.lock())
                hub->deliverDictation(r);
        });
    }
}

Context* Hub::dictationContext() const
{
    for (Context* c : contexts) {
        if (c->takesDictation())
            return c;
    }
    return nullptr;
}

bool Hub::ensureDictation()
{
    if (dictation)
        return true;
    QString error;
    auto loaded = SphinxDictation::create(ModelPaths::installed(), &error);
    if (!loaded) {
        trace(QStringLiteral("engine dictation unavailable: ") + error);
        return false;
    }
    std::lock_guard<std::mutex> guard(pendingLock); // the capture thread reads the pointer
    dictation = std::move(loaded);
    return true;
}

void Hub::updateDictation()
{
    dictationListening = dictationContext() != nullptr;
    if (dictationListening)
        startCapture();
}

void Hub::deliverHypothesis(const QString& text)
{
    if (Context* c = dictationContext(); c && c->events().hypothesis) {
        RecoResult r;
        r.streamNumber = 1;
        r.text = text;
        c->events().hypothesis(r);
    }
}

void Hub::deliverDictation(const DictationResult& d)
{
    Context* c = dictationContext();
    if (!c || !c->events().recognition)
        return;
    RecoResult r;
    r.streamNumber = 1;
    r.streamPosition = d.endSample * 2;
    r.text = d.text;
    r.alternates = QStringList{d.text} + d.alternates;
    r.confidence = 1.0;
    c->events().recognition(r);
}

void Hub::deliver(const Utterance& u)
{
    if (u.ruleName.isEmpty())
        return; // no rule matched at all: noise, not a command
    for (Context* c : contexts) {
        if (!c->hears(u.ruleName))
            continue;
        RecoResult r;
        r.streamNumber = 1;
        r.streamPosition = u.endSample * 2;
        r.ruleName = u.ruleName;
        r.text = u.text;
        r.confidence = u.confidence;
        const auto& handler = u.accepted ? c->events().recognition : c->events().falseRecognition;
        if (handler)
            handler(r);
        return;
    }
}

} // namespace sphinx

SphinxSpeechEngine::SphinxSpeechEngine(Clock& clock, Trace& trace, Options options)
    : m_hub(std::make_shared<sphinx::Hub>(clock, trace)), m_options(std::move(options))
{
    m_hub->start(m_options);
}

SphinxSpeechEngine::~SphinxSpeechEngine() = default;

bool SphinxSpeechEngine::available() const
{
    return m_hub->problem.isEmpty();
}

QString SphinxSpeechEngine::reason() const
{
    return m_hub->problem;
}

std::unique_ptr<Voice> SphinxSpeechEngine::createVoice()
{
    QString error;
    auto voice = EspeakVoice::create(m_hub->trace, m_options.report, &error);
    if (!voice && m_options.report)
        m_options.report(QStringLiteral("no voice: ") + error);
    return voice;
}

std::unique_ptr<RecoContext> SphinxSpeechEngine::createSharedContext()
{
    return std::make_unique<sphinx::Context>(m_hub);
}

bool SphinxSpeechEngine::isUISupported(const QString&, const QString&)
{
    return false; // the engine's dialogs come with their own change
}

bool SphinxSpeechEngine::displayUI(QWidget*, const QString&, const QString&, const QString&)
{
    return false;
}

void SphinxSpeechEngine::setThreshold(double threshold)
{
    std::lock_guard<std::mutex> guard(m_hub->pendingLock);
    m_hub->threshold = threshold;
}

} // namespace sayo
