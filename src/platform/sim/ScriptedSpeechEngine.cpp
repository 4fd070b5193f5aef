/*
 * Provides a speech engine for tests that hears no audio. Tests inject events through recognize(),
 * falseRecognize(), hypothesis(), dictate(), requestUI() and audioInput(). The engine, its
 * contexts and their grammars share one Hub, which holds the clock, the trace, a log of every call
 * made on them, numbering counters, and weak references to the contexts. Every result is posted on
 * the clock, so handlers run only when posted work is drained, and only if the target context
 * still exists. A command is heard when a grammar has a matching active top-level rule loaded
 * through grammar::loadGrammarFile.
 */
#include "ScriptedSpeechEngine.h"

#include "ScriptedVoice.h"
#include "platform/Guard.h"
#include "platform/grammar/GrammarXml.h"

#include <optional>
#include <vector>

namespace sayo {

namespace scripted {

struct ContextCore;

/// What the engine and everything it hands out share.
struct Hub {
    Hub(Clock& c, Trace& t)
        : clock(c)
        , trace(t)
    {
    }
    Clock& clock;
    Trace& trace;
    QStringList calls;
    int nextVoice = 1;
    int nextContext = 1;
    // These are weak references, so destroying the RecoContext that owns a ContextCore ends it.
    // ContextCore holds a strong pointer to the Hub, but the Hub holds only weak ones back, so the
    // two never keep each other alive.
    std::vector<std::weak_ptr<ContextCore>> contexts; // in creation order

    void record(const QString& line) { calls << line; }
};

} // namespace scripted

namespace {

using scripted::Hub;

// isUISupported() and displayUI() answer true only for these four type names.
const QStringList& dialogTypes()
{
    static const QStringList types{QStringLiteral("AddRemoveWord"), QStringLiteral("MicTraining"),
        QStringLiteral("RecoProfileProperties"), QStringLiteral("UserTraining")};
    return types;
}

// ---------------------------------------------------------------------------
// Recognition

class ScriptedGrammar final : public RecoGrammar {
public:
    ScriptedGrammar(Hub& hub, int contextNumber, int id)
        : m_hub(hub)
        , m_prefix(QStringLiteral("context %1 grammar %2 ").arg(contextNumber).arg(id))
        , m_id(id)
    {
    }

    int id() const override { return m_id; }

    GrammarLoad loadCommandsFromFile(const QString& path, bool dynamic) override
    {
        // The call is recorded before the load, so failed loads also appear in the log.
        record(QStringLiteral("loadCommandsFromFile %1 %2").arg(Trace::quote(path)).arg(dynamic ? 1 : 0));
        // The old grammar and rule states are dropped first, so after a failed load this grammar
        // has no rules and hears nothing.
        m_grammar.reset();
        m_active.clear();
        grammar::LoadResult loaded = grammar::loadGrammarFile(path);
        if (!loaded.ok())
            return {false, QStringLiteral("%1: %2").arg(path, loaded.describe())};
        m_grammar = std::move(loaded.grammar);
        for (const auto& rule : m_grammar->rules)
            m_active.push_back(rule.topLevel && rule.initiallyActive);
        return {true, QString()};
    }

    bool setRuleIdState(int ruleId, int state) override
    {
        record(QStringLiteral("setRuleIdState %1 %2").arg(ruleId).arg(state));
        // Any state other than 0 or 1 is rejected without changing anything.
        if (state != 0 && state != 1)
            return false;
        const int count = m_grammar ? static_cast<int>(m_grammar->rules.size()) : 0;
        // Rule id 0 means every top-level rule and counts as found even with no grammar loaded. A
        // nonzero id that matches no top-level rule returns false.
        bool found = ruleId == 0;
        for (int i = 0; i < count; ++i) {
            const auto& rule = m_grammar->rules[i];
            if (rule.topLevel && (ruleId == 0 || rule.id == ruleId)) {
                m_active[i] = state == 1;
                found = true;
            }
        }
        return found;
    }

    void setState(int state) override
    {
        record(QStringLiteral("setState %1").arg(state));
        // Not validated: any nonzero state counts as on for hears() and listensForDictation().
        m_state = state;
    }
    int state() const override { return m_state; }

    QStringList rules() const override
    {
        QStringList names;
        if (m_grammar) {
            for (const auto& rule : m_grammar->rules)
                names << rule.name;
        }
        return names;
    }

    bool dictationLoad() override
    {
        record(QStringLiteral("dictationLoad"));
        m_dictationLoaded = true;
        m_dictationState = 0;
        return true;
    }
    bool dictationSetState(int state) override
    {
        record(QStringLiteral("dictationSetState %1").arg(state));
        if (!m_dictationLoaded || (state != 0 && state != 1))
            return false;
        m_dictationState = state;
        return true;
    }
    bool dictationUnload() override
    {
        record(QStringLiteral("dictationUnload"));
        m_dictationLoaded = false;
        m_dictationState = 0;
        return true;
    }

    /// The active top-level rule called ruleName, if this grammar would hear it now.
    const grammar::Rule* hears(const QString& ruleName) const
    {
        if (m_state == 0 || !m_grammar)
            return nullptr;
        for (std::size_t i = 0; i < m_grammar->rules.size(); ++i) {
            const auto& rule = m_grammar->rules[i];
            if (rule.name == ruleName && rule.topLevel && m_active[i])
                return &rule;
        }
        return nullptr;
    }
    QString firstPhrase(const grammar::Rule& rule) const
    {
        // value(0) gives an empty string when the rule expands to no phrase.
        return grammar::expandPhrases(*m_grammar, rule, 1).value(0);
    }
    bool listensForDictation() const { return m_state != 0 && m_dictationLoaded && m_dictationState == 1; }

private:
    void record(const QString& what) { m_hub.record(m_prefix + what); }

    Hub& m_hub;
    QString m_prefix;
    int m_id;
    // A new grammar starts on, so it hears as soon as it has loaded rules.
    int m_state = 1;
    std::optional<grammar::Grammar> m_grammar;
    std::vector<bool> m_active; // by rule index
    bool m_dictationLoaded = false;
    int m_dictationState = 0;
};

} // namespace

namespace scripted {

struct ContextCore {
    // The strong pointer keeps the Hub alive as long as any context exists, even after the engine
    // itself is gone.
    std::shared_ptr<Hub> hub; // grammars record through it
    int number = 0;
    RecoEvents events;
    std::vector<std::unique_ptr<ScriptedGrammar>> grammars; // in creation order
};

} // namespace scripted

namespace {

using scripted::ContextCore;

class ScriptedContext final : public RecoContext {
public:
    explicit ScriptedContext(std::shared_ptr<ContextCore> core)
        : m_core(std::move(core))
    {
    }

    void setEvents(RecoEvents events) override
    {
        record(QStringLiteral("setEvents"));
        m_core->events = std::move(events);
    }

    RecoGrammar* createGrammar(int id) override
    {
        record(QStringLiteral("createGrammar %1").arg(id));
        // Asking again for an existing id returns the same grammar, though the request is still
        // logged.
        for (const auto& g : m_core->grammars) {
            if (g->id() == id)
                return g.get();
        }
        m_core->grammars.push_back(std::make_unique<ScriptedGrammar>(*m_core->hub, m_core->number, id));
        return m_core->grammars.back().get();
    }

private:
    void record(const QString& what)
    {
        m_core->hub->record(QStringLiteral("context %1 %2").arg(m_core->number).arg(what));
    }

    std::shared_ptr<ContextCore> m_core;
};

enum class RecoKind { Recognition, FalseRecognition, Hypothesis };

// Hands a result to a context from the message loop; a context destroyed
// in the meantime simply misses it.
void deliver(Hub& hub, const std::shared_ptr<ContextCore>& context, RecoKind kind, const RecoResult& result)
{
    // The lambda captures only a weak pointer and its own copy of the result, so a context
    // destroyed before the posted work runs does not receive it.
    hub.clock.post([weak = std::weak_ptr<ContextCore>(context), kind, result] {
        auto core = weak.lock();
        if (!core)
            return;
        // A copy is taken because a handler may replace the events while the copy is being called.
        const RecoEvents events = core->events; // a handler may replace them
        switch (kind) {
        case RecoKind::Recognition: callHandler(events.recognition, result); break;
        case RecoKind::FalseRecognition: callHandler(events.falseRecognition, result); break;
        case RecoKind::Hypothesis: callHandler(events.hypothesis, result); break;
        }
    });
}

std::vector<std::shared_ptr<ContextCore>> liveContexts(Hub& hub)
{
    std::vector<std::shared_ptr<ContextCore>> live;
    // Expired entries are pruned here, so hub.contexts does not grow with dead contexts.
    std::erase_if(hub.contexts, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : hub.contexts) {
        if (auto core = weak.lock())
            live.push_back(std::move(core));
    }
    return live;
}

RecoResult baseResult(const Hub& hub, double confidence)
{
    RecoResult r;
    r.streamNumber = 1;
    // Bytes of 16 kHz, 16-bit mono input heard so far.
    r.streamPosition = hub.clock.tickCount() * 32;
    r.confidence = confidence;
    return r;
}

bool deliverCommand(Hub& hub, const QString& ruleName, RecoKind kind)
{
    // The first match wins, searching contexts in creation order and each context's grammars in
    // creation order. Only one context receives the result. A false recognition carries confidence
    // 0.1 instead of 1.0.
    for (const auto& core : liveContexts(hub)) {
        for (const auto& g : core->grammars) {
            if (const grammar::Rule* rule = g->hears(ruleName)) {
                RecoResult r = baseResult(hub, kind == RecoKind::Recognition ? 1.0 : 0.1);
                r.ruleName = rule->name;
                r.text = g->firstPhrase(*rule);
                deliver(hub, core, kind, r);
                return true;
            }
        }
    }
    return false;
}

bool deliverDictation(Hub& hub, RecoKind kind, const QString& text, const QStringList& alternates)
{
    for (const auto& core : liveContexts(hub)) {
        for (const auto& g : core->grammars) {
            // A grammar listens for dictation only when it is on and its dictation is loaded and
            // set to state 1.
            if (g->listensForDictation()) {
                RecoResult r = baseResult(hub, 1.0);
                r.text = text;
                // The list of alternates always starts with the recognised text itself, followed
                // by the given alternates.
                r.alternates = QStringList{text} + alternates;
                deliver(hub, core, kind, r);
                return true;
            }
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------

ScriptedSpeechEngine::ScriptedSpeechEngine(Clock& clock, Trace& trace)
    : m_hub(std::make_shared<Hub>(clock, trace))
{
}

ScriptedSpeechEngine::~ScriptedSpeechEngine() = default;

std::unique_ptr<Voice> ScriptedSpeechEngine::createVoice()
{
    // Voice numbers start at 1 and are never reused within one engine.
    const int number = m_hub->nextVoice++;
    m_hub->record(QStringLiteral("engine createVoice %1").arg(number));
    // The lambda holds the Hub through a shared pointer, so a voice can keep logging after the
    // engine is destroyed.
    auto record = [hub = m_hub, prefix = QStringLiteral("voice %1 ").arg(number)](
                      const QString& what) { hub->record(prefix + what); };
    return scripted::makeScriptedVoice(m_hub->clock, m_hub->trace, DefaultMsPerWord, std::move(record));
}

std::unique_ptr<RecoContext> ScriptedSpeechEngine::createSharedContext()
{
    auto core = std::make_shared<ContextCore>();
    core->hub = m_hub;
    core->number = m_hub->nextContext++;
    m_hub->record(QStringLiteral("engine createSharedContext %1").arg(core->number));
    // The hub keeps only a weak copy here; the returned context owns the core.
    m_hub->contexts.push_back(core);
    return std::make_unique<ScriptedContext>(std::move(core));
}

bool ScriptedSpeechEngine::isUISupported(const QString& type, const QString& extra)
{
    m_hub->record(QStringLiteral("engine isUISupported %1 %2").arg(Trace::quote(type), Trace::quote(extra)));
    // Unknown types answer false, but the question is still logged.
    return dialogTypes().contains(type);
}

bool ScriptedSpeechEngine::displayUI(QWidget*, const QString& title, const QString& type, const QString& extra)
{
    m_hub->record(
        QStringLiteral("engine displayUI %1 %2 %3").arg(Trace::quote(title), Trace::quote(type), Trace::quote(extra)));
    // The dialog is modal on the desktop and the scenario cannot work it: the transcript shows that it was asked for.
    m_hub->trace(QStringLiteral("engine-ui %1 %2 %3").arg(type, Trace::quote(title), Trace::quote(extra)));
    return dialogTypes().contains(type);
}

bool ScriptedSpeechEngine::recognize(const QString& ruleName)
{
    return deliverCommand(*m_hub, ruleName, RecoKind::Recognition);
}

bool ScriptedSpeechEngine::falseRecognize(const QString& guessRule)
{
    return deliverCommand(*m_hub, guessRule, RecoKind::FalseRecognition);
}

bool ScriptedSpeechEngine::hypothesis(const QString& text)
{
    return deliverDictation(*m_hub, RecoKind::Hypothesis, text, {});
}

bool ScriptedSpeechEngine::dictate(const QString& text, const QStringList& alternates)
{
    return deliverDictation(*m_hub, RecoKind::Recognition, text, alternates);
}

void ScriptedSpeechEngine::requestUI(const QString& uiType)
{
    for (const auto& core : liveContexts(*m_hub)) {
        // Unlike recognize(), every live context gets its own posted call.
        m_hub->clock.post([weak = std::weak_ptr<ContextCore>(core), uiType] {
            if (auto c = weak.lock()) {
                const auto fn = c->events.requestUI;
                callHandler(fn, uiType);
            }
        });
    }
}

void ScriptedSpeechEngine::audioInput(bool available)
{
    for (const auto& core : liveContexts(*m_hub)) {
        m_hub->clock.post([weak = std::weak_ptr<ContextCore>(core), available] {
            if (auto c = weak.lock()) {
                // The handler is copied out before it is called, in case calling it changes the
                // context's events.
                const auto fn = c->events.audioInput;
                callHandler(fn, available);
            }
        });
    }
}

QStringList ScriptedSpeechEngine::calls() const
{
    // A copy of the log is returned, so later calls do not change a list already fetched.
    return m_hub->calls;
}

void ScriptedSpeechEngine::clearCalls()
{
    m_hub->calls.clear();
}

int ScriptedSpeechEngine::msPerWord() const
{
    // Always the default rate: the engine has no setting that changes it.
    return DefaultMsPerWord;
}

} // namespace sayo
