#pragma once

// What the real speech engine's parts share: the hub between the engine, its contexts and the capture thread, and
// the grammars and contexts the hub serves. Only SphinxSpeechEngine and its lexicon code include this.
#include "EngineDialogs.h"
#include "GrammarCompiler.h"
#include "InputLevel.h"
#include "Pronunciations.h"
#include "SphinxDecoder.h"
#include "SphinxDictation.h"
#include "SphinxSpeechEngine.h"
#include "UserLexicon.h"
#include "platform/grammar/GrammarXml.h"
#include "platform/linux/AudioInput.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace sayo::sphinx {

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
    /// GUI thread: saves word with phones in the lexicon and hands it to the grammars and to dictation. False with
    /// a sentence for the user when the word or phones are refused or the lexicon cannot be saved (then nothing
    /// changed).
    bool addWord(const QString& word, const QString& phones, QString* error);
    /// GUI thread: takes word out of the lexicon and out of dictation. False with a sentence when it is not one of
    /// the user's words or the lexicon cannot be saved; else *note may name the voice commands that still say it.
    bool removeWord(const QString& word, QString* error, QString* note);
    /// The active rules of every context that can say word.
    QStringList rulesSaying(const QString& word) const;
    /// GUI thread: dictation takes the lexicon's words before its next audio.
    void handLexiconToDictation();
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
    std::optional<std::map<QString, QString>> pendingUserWords; // the whole lexicon, for the dictation decoder
    bool hasSearch = false;                                     // capture thread only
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
    /// Adds the names of the active top-level rules that can say word (lower case) to rules.
    void rulesSaying(const QString& word, QStringList& rules) const
    {
        if (!m_rules)
            return;
        for (const auto& rule : m_rules->rules) {
            if (!m_active.count(rule.name))
                continue;
            for (const QString& w : grammar::ruleWords(*m_rules, rule)) {
                if (Pronunciations::normalizeWord(w) == word) {
                    rules << rule.name;
                    break;
                }
            }
        }
    }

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
    void rulesSaying(const QString& word, QStringList& rules) const
    {
        for (const auto& [id, g] : m_grammars)
            g->rulesSaying(word, rules);
    }

private:
    std::shared_ptr<Hub> m_hub;
    RecoEvents m_events;
    std::map<int, std::unique_ptr<Grammar>> m_grammars;
};

} // namespace sayo::sphinx
