#include "SphinxSpeechEngine.h"

#include "EngineDialogs.h"
#include "GrammarCompiler.h"
#include "InputLevel.h"
#include "Pronunciations.h"
#include "SphinxDecoder.h"
#include "SphinxDictation.h"
#include "UserLexicon.h"
#include "platform/Guard.h"
#include "platform/PrivateFiles.h"
#include "platform/QuietSpeech.h"
#include "platform/espeak/EspeakVoice.h"
#include "platform/grammar/GrammarXml.h"
#include "platform/linux/AudioInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace sayo {

namespace sphinx {

class Context;

/// What the engine, its contexts and the capture thread share.
struct Hub : std::enable_shared_from_this<Hub> {
    Hub(Clock& c, Trace& t)
        : clock(c)
        , trace(t)
    {
    }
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
    /// Returns how many utterances ended.
    std::size_t decodeDictation(const std::int16_t* samples, std::size_t count);
    /// Capture thread: judges the level of an utterance that ended; asks every context for set-up once.
    void judgeUtterance();
    void requestSetup();
    /// Any thread: runs work on the GUI thread, unless the hub is gone by then.
    void later(std::function<void(Hub&)> work)
    {
        clock.post([self = weak_from_this(), work = std::move(work)] {
            if (auto hub = self.lock())
                work(*hub);
        });
    }
    /// GUI thread: the microphone's sound server went away or came back.
    void audioInputChanged(bool available);
    /// GUI thread: raises one event on every context, skipping those a handler dropped meanwhile.
    void tellContexts(const std::function<void(const RecoEvents&)>& raise);
    void loadLexicon();
    bool addWord(const QString& word, const QString& phones, QString* error);
    LevelReading reading() const;
    QString settingsPath() const;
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
    bool dictationWasListening = false;          // capture thread only
    std::unique_ptr<AudioInput> input;
    std::vector<Context*> contexts; // creation order
    double threshold = DefaultThreshold;
    QString dataDir;
    UserLexicon lexicon;
    /// Dictation listens for UserTraining while set; its results go here instead of a context.
    std::function<void(const QString&)> trainingSink;

    // Input level: measured on the capture thread, read by the GUI thread.
    InputLevel level;        // capture thread only
    bool setupAsked = false; // capture thread only
    std::atomic<double> rmsDb{InputLevel::SilenceDb};
    std::atomic<double> peakDb{InputLevel::SilenceDb};

    // Handed from the GUI thread to the capture thread.
    std::mutex pendingLock;
    std::optional<CompiledGrammar> pending;
    bool pendingSearchOff = false;
    std::vector<std::pair<QString, QString>> pendingWords; // for the dictation decoder
    bool hasSearch = false;                                // capture thread only
    bool captureStarted = false;
};

/// One grammar of a context: command rules from an XML file, rule states, on/off.
class Grammar : public RecoGrammar {
public:
    Grammar(Hub& hub, int id)
        : m_hub(hub)
        , m_id(id)
    {
    }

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
    explicit Context(std::shared_ptr<Hub> hub)
        : m_hub(std::move(hub))
    {
        m_hub->contexts.push_back(this);
    }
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
    loadLexicon(); // first: the dialog edits it even when the engine cannot listen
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
    for (const auto& [word, phones] : lexicon.words())
        dictionary.addWord(word, phones);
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
    AudioInput::Events events;
    events.connection = [this](bool available) { later([available](Hub& hub) { hub.audioInputChanged(available); }); };
    events.failure = [this](const QString& line) { later([line](Hub& hub) { hub.trace(line); }); };
    input->start([this](const std::int16_t* samples, std::size_t count) { onAudio(samples, count); }, events);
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
        if (dictationDecoder) {
            for (const auto& [word, phones] : pendingWords)
                dictationDecoder->addWord(word, phones);
            pendingWords.clear();
        }
    }
    level.feed(samples, count);
    rmsDb = level.rmsDb();
    peakDb = level.peakDb();
    const std::size_t dictated = decodeDictation(samples, count);
    if (!hasSearch) {
        if (dictated > 0)
            judgeUtterance();
        return; // no command is listened for
    }
    const std::vector<Utterance> utterances = decoder->process(samples, count);
    if (!utterances.empty() || dictated > 0)
        judgeUtterance(); // both decoders cut the same speech: one verdict
    for (const Utterance& u : utterances) {
        later([u](Hub& hub) { hub.deliver(u); });
    }
}

void Hub::judgeUtterance()
{
    level.finishUtterance();
    if (!level.needsSetup()) {
        setupAsked = false;
        return;
    }
    if (setupAsked)
        return;
    setupAsked = true;
    later([](Hub& hub) { hub.requestSetup(); });
}

void Hub::requestSetup()
{
    trace(QStringLiteral("engine asks for microphone set-up"));
    tellContexts([](const RecoEvents& e) { callHandler(e.requestUI, QStringLiteral("MicTraining")); });
}

void Hub::audioInputChanged(bool available)
{
    trace(available ? QStringLiteral("engine audio input back") : QStringLiteral("engine audio input lost"));
    tellContexts([available](const RecoEvents& e) { callHandler(e.audioInput, available); });
}

void Hub::tellContexts(const std::function<void(const RecoEvents&)>& raise)
{
    const std::vector<Context*> now = contexts; // a handler may create or drop contexts
    for (Context* c : now) {
        if (std::find(contexts.begin(), contexts.end(), c) != contexts.end())
            raise(c->events());
    }
}

LevelReading Hub::reading() const
{
    LevelReading r;
    r.rmsDb = rmsDb;
    r.peakDb = peakDb;
    r.problem = input ? QString() : (problem.isEmpty() ? QStringLiteral("no audio input") : problem);
    return r;
}

QString Hub::settingsPath() const
{
    return QDir(dataDir).filePath(QStringLiteral("engine.ini"));
}

void Hub::loadLexicon()
{
    lexicon = UserLexicon(dataDir);
    QString error;
    int skipped = 0;
    if (!lexicon.load(&error, &skipped))
        trace(QStringLiteral("engine lexicon not read: ") + error);
    if (skipped > 0)
        trace(QStringLiteral("engine lexicon: %1 malformed lines skipped").arg(skipped));
}

bool Hub::addWord(const QString& word, const QString& phones, QString* error)
{
    const QString w = Pronunciations::normalizeWord(word);
    const QString p = phones.simplified();
    if (!lexicon.set(w, p)) {
        if (error)
            *error = QStringLiteral("\"%1\" with \"%2\" is not a word with CMU phones").arg(word, phones);
        return false;
    }
    if (!lexicon.save(error))
        return false;
    dictionary.addWord(w, p);
    {
        std::lock_guard<std::mutex> guard(pendingLock);
        pendingWords.emplace_back(w, p);
    }
    rebuildSearch(); // grammars that use the word now compile with its new pronunciation
    return true;
}

std::size_t Hub::decodeDictation(const std::int16_t* samples, std::size_t count)
{
    if (!dictationDecoder)
        return 0;
    const bool listening = dictationListening;
    if (!listening) {
        if (dictationWasListening)
            dictationDecoder->finish([](const QString&) {}); // what was heard before the pause is dropped
        dictationWasListening = false;
        return 0;
    }
    dictationWasListening = true;
    const auto hypothesis = [this](const QString& text) { later([text](Hub& hub) { hub.deliverHypothesis(text); }); };
    const std::vector<DictationResult> results = dictationDecoder->process(samples, count, hypothesis);
    for (const DictationResult& r : results)
        later([r](Hub& hub) { hub.deliverDictation(r); });
    return results.size();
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
    for (const auto& [word, phones] : lexicon.words())
        loaded->addWord(word, phones);              // not yet shared with the capture thread
    std::lock_guard<std::mutex> guard(pendingLock); // the capture thread reads the pointer
    dictation = std::move(loaded);
    return true;
}

void Hub::updateDictation()
{
    dictationListening = dictationContext() != nullptr || trainingSink != nullptr;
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
    if (trainingSink) {
        const auto sink = trainingSink; // the sink may stop training
        sink(d.text);
        return;
    }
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
    : m_hub(std::make_shared<sphinx::Hub>(clock, trace))
    , m_options(std::move(options))
{
    m_hub->dataDir = m_options.dataDir;
    if (!m_options.dataDir.isEmpty()) {
        QSettings settings(m_hub->settingsPath(), QSettings::IniFormat);
        bool ok = false;
        const double saved = settings.value(QStringLiteral("threshold")).toDouble(&ok);
        if (ok && std::isfinite(saved) && saved <= 0.0 && saved >= -1000.0)
            m_hub->threshold = saved;
    }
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
    if (auto voice = EspeakVoice::create(m_hub->trace, m_options.report, &error))
        return voice;
    // Said once, however many voices the program asks for.
    if (!m_voiceReported && m_options.report)
        m_options.report(QStringLiteral("no voice: ") + error);
    m_voiceReported = true;
    return std::make_unique<QuietVoice>(m_hub->clock, m_hub->trace);
}

std::unique_ptr<RecoContext> SphinxSpeechEngine::createSharedContext()
{
    return std::make_unique<sphinx::Context>(m_hub);
}

bool SphinxSpeechEngine::isUISupported(const QString& type, const QString&)
{
    return type == QLatin1String("AddRemoveWord") || type == QLatin1String("MicTraining")
        || type == QLatin1String("RecoProfileProperties") || type == QLatin1String("UserTraining");
}

bool SphinxSpeechEngine::displayUI(QWidget* owner, const QString& title, const QString& type, const QString& extra)
{
    std::unique_ptr<QDialog> dialog = createDialog(owner, title, type, extra);
    if (!dialog)
        return false;
    const int result = dialog->exec();
    if (auto* profile = dynamic_cast<sphinx::RecoProfileDialog*>(dialog.get()); profile && result == QDialog::Accepted)
        setThreshold(profile->threshold());
    return true;
}

std::unique_ptr<QDialog> SphinxSpeechEngine::createDialog(
    QWidget* owner, const QString& title, const QString& type, const QString& extra)
{
    using namespace sphinx;
    const std::shared_ptr<Hub> hub = m_hub;
    if (type == QLatin1String("AddRemoveWord")) {
        LexiconActions actions;
        actions.guess = [](const QString& word, QString* error) {
            const QString w = Pronunciations::normalizeWord(word);
            if (w.isEmpty()) {
                *error = QStringLiteral("Type one word, without blanks.");
                return QString();
            }
            const auto guessed = Pronunciations::guessWithEspeak({w}, error);
            const auto it = guessed.find(w);
            return it == guessed.end() ? QString() : it->second;
        };
        actions.add = [hub](const QString& word, const QString& phones, QString* error) {
            return hub->addWord(word, phones, error);
        };
        actions.remove = [hub](const QString& word, QString* error) {
            // Taken out of the file; the decoders keep the word until the next start.
            if (!hub->lexicon.remove(word)) {
                *error = QStringLiteral("\"%1\" is not one of your words.").arg(word);
                return false;
            }
            return hub->lexicon.save(error);
        };
        actions.words = [hub] { return hub->lexicon.words(); };
        return std::make_unique<AddRemoveWordDialog>(owner, title, extra, std::move(actions));
    }
    if (type == QLatin1String("MicTraining")) {
        hub->startCapture(); // the level is measured only while audio is read
        return std::make_unique<MicTrainingDialog>(owner, title, [hub] { return hub->reading(); });
    }
    if (type == QLatin1String("RecoProfileProperties"))
        return std::make_unique<RecoProfileDialog>(owner, title, threshold());
    if (type == QLatin1String("UserTraining")) {
        TrainingActions actions;
        actions.listen = [hub](std::function<void(const QString&)> heard) {
            if (!hub->input || !hub->ensureDictation())
                return false;
            hub->trainingSink = std::move(heard);
            hub->updateDictation();
            return true;
        };
        actions.stop = [hub] {
            hub->trainingSink = nullptr;
            hub->updateDictation();
        };
        return std::make_unique<UserTrainingDialog>(owner, title, std::move(actions));
    }
    return nullptr;
}

bool SphinxSpeechEngine::addUserWord(const QString& word, const QString& phones, QString* error)
{
    return m_hub->addWord(word, phones, error);
}

void SphinxSpeechEngine::setThreshold(double threshold)
{
    {
        std::lock_guard<std::mutex> guard(m_hub->pendingLock);
        m_hub->threshold = threshold;
    }
    if (m_options.dataDir.isEmpty())
        return;
    ensureOwnPrivateDir(m_options.dataDir);
    QSettings settings(m_hub->settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("threshold"), threshold);
    settings.sync();
    // QSettings creates the file with the umask's mode; the folder is private already, the file follows.
    if (settings.status() != QSettings::NoError || !QFile::setPermissions(m_hub->settingsPath(), PrivateFileMode))
        m_hub->trace(QStringLiteral("engine threshold not saved to ") + m_hub->settingsPath());
}

double SphinxSpeechEngine::threshold() const
{
    std::lock_guard<std::mutex> guard(m_hub->pendingLock);
    return m_hub->threshold;
}

} // namespace sayo
