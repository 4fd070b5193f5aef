/*
 * Runs the pocketsphinx engine's hub, and the engine class built on it. On the GUI thread, start
 * loads the lexicon, dictionary, decoder and audio input. After that, each grammar change calls
 * rebuildSearch, which compiles the union of all contexts' active rules and parks it in pending
 * under pendingLock. The capture thread picks it up at the top of its next onAudio call, together
 * with the threshold, the dictation pointer and any new user words. Decoded commands and dictation
 * come back through later, so deliver, deliverDictation and deliverHypothesis run on the GUI
 * thread and route each result to the first context that hears the rule or takes dictation.
 */
#include "SphinxSpeechEngine.h"

#include "SphinxHub.h"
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

// Each failure stops at its step with problem set, so the later members stay null: a missing
// dictionary means no decoder is made, and a missing decoder means no input is opened.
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
    // User words go in after the installed dictionary has loaded, so every later compile sees both
    // sets of words.
    for (const auto& [word, phones] : lexicon.words())
        dictionary.addWord(word, phones);
    decoder = SphinxDecoder::create(paths, &error);
    if (!decoder) {
        problem = error;
        return;
    }
    // Without an input the decoder still exists and grammars still compile; only audio is missing.
    input = AudioInput::open(options.audioIn, options.realTime, &error);
    if (!input)
        problem = error;
}

// Called from rebuildSearch, updateDictation and the MicTraining dialog; captureStarted lets only
// the first call that finds an input start the thread.
void Hub::startCapture()
{
    // Capture begins with the first search, so a file input is not read before anything listens.
    if (!input || captureStarted)
        return;
    captureStarted = true;
    // The hub outlives the capture thread: its destructor (on the GUI thread) joins it first.
    AudioInput::Events events;
    // These callbacks run on the capture thread, so they only post; the work then runs on the GUI
    // thread, or not at all if the hub has gone.
    events.connection = [this](bool available) { later([available](Hub& hub) { hub.audioInputChanged(available); }); };
    events.failure = [this](const QString& line) { later([line](Hub& hub) { hub.trace(line); }); };
    input->start([this](const std::int16_t* samples, std::size_t count) { onAudio(samples, count); }, events);
}

// Called after every grammar, rule or state change, when a context is destroyed and when a word is
// added. The rules are gathered in context creation order. When nothing is active, compiled stays
// empty and pendingSearchOff tells the capture thread to stop searching.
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
        // A newer result replaces any grammar the capture thread has not picked up yet, so only
        // the latest one reaches the decoder.
        std::lock_guard<std::mutex> guard(pendingLock);
        pending = std::move(compiled);
        pendingSearchOff = !listening;
    }
    if (listening)
        startCapture();
}

// Runs on the capture thread for each block of samples. The locked block is where this thread
// takes everything the GUI thread hands over. hasSearch follows the result of setGrammar, so a
// grammar the decoder refuses leaves commands unheard until the next one arrives.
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
        // Cleared on every block, so a switch-off is applied once; a later pending grammar turns
        // the search back on.
        pendingSearchOff = false;
        decoder->setThreshold(threshold);
        // The pointer is copied under the lock on each block, and ensureDictation publishes it
        // under the same lock.
        dictationDecoder = dictation.get();
        if (dictationDecoder && pendingUserWords) {
            dictationDecoder->setUserWords(*pendingUserWords); // the lexicon refused what it would refuse
            pendingUserWords.reset();
        }
    }
    // The level is measured before any decoding and even without a search, so the set-up dialog
    // sees levels whenever capture runs.
    level.feed(samples, count);
    rmsDb = level.rmsDb();
    peakDb = level.peakDb();
    // Dictation is decoded first; its count of ended utterances feeds the level verdict together
    // with the command decoder's.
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

// The request is made once per run of poor utterances, because any utterance that needs no set-up
// resets setupAsked. For example, the sequence poor, poor, fine, poor asks on the first and the
// fourth.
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

// Contexts destroyed by an earlier handler are skipped; contexts created during the loop are not
// told this time.
void Hub::tellContexts(const std::function<void(const RecoEvents&)>& raise)
{
    const std::vector<Context*> now = contexts; // a handler may create or drop contexts
    for (Context* c : now) {
        if (std::find(contexts.begin(), contexts.end(), c) != contexts.end())
            raise(c->events());
    }
}

// The levels are atomics written by the capture thread, so they can be read here without the lock.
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

// Runs on the capture thread. dictationWasListening tracks the edges: on the first block after
// listening stops, finish flushes the decoder once. Partial hypotheses are posted as they arrive.
// The returned count lets onAudio judge the level.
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

// The first context in creation order wins; null when no context takes dictation.
Context* Hub::dictationContext() const
{
    for (Context* c : contexts) {
        if (c->takesDictation())
            return c;
    }
    return nullptr;
}

// Runs on the GUI thread. handLexiconToDictation queues words only once dictation exists, so the
// decoder gets the lexicon here before it is published. On failure dictation stays null and the
// next call tries loading again.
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
    loaded->setUserWords(lexicon.words());          // not yet shared with the capture thread
    std::lock_guard<std::mutex> guard(pendingLock); // the capture thread reads the pointer
    dictation = std::move(loaded);
    return true;
}

void Hub::updateDictation()
{
    // This atomic is read by the capture thread on each block; a training sink keeps dictation on
    // even with no dictating context.
    dictationListening = dictationContext() != nullptr || trainingSink != nullptr;
    if (dictationListening)
        startCapture();
}

void Hub::deliverHypothesis(const QString& text)
{
    // The context is looked up at delivery, so a context that stopped taking dictation after the
    // audio was heard gets nothing.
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
        // The copy keeps the callable alive if, while running, it clears trainingSink through the
        // training stop action.
        const auto sink = trainingSink; // the sink may stop training
        sink(d.text);
        return;
    }
    Context* c = dictationContext();
    if (!c || !c->events().recognition)
        return;
    RecoResult r;
    r.streamNumber = 1;
    // The position is given in bytes of 16-bit samples; for example, endSample 16000 becomes
    // 32000.
    r.streamPosition = d.endSample * 2;
    r.text = d.text;
    // The alternates list begins with the chosen text itself; confidence is fixed at 1.0 for
    // dictation.
    r.alternates = QStringList{d.text} + d.alternates;
    r.confidence = 1.0;
    c->events().recognition(r);
}

void Hub::deliver(const Utterance& u)
{
    if (u.ruleName.isEmpty())
        return; // no rule matched at all: noise, not a command
    // Only the first context that hears the rule is tried. If that context lacks the matching
    // handler, the result is dropped and no other context gets it.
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

// dataDir is set before start because loadLexicon and settingsPath read it.
SphinxSpeechEngine::SphinxSpeechEngine(Clock& clock, Trace& trace, Options options)
    : m_hub(std::make_shared<sphinx::Hub>(clock, trace))
    , m_options(std::move(options))
{
    m_hub->dataDir = m_options.dataDir;
    if (!m_options.dataDir.isEmpty()) {
        QSettings settings(m_hub->settingsPath(), QSettings::IniFormat);
        bool ok = false;
        const double saved = settings.value(QStringLiteral("threshold")).toDouble(&ok);
        // Only a finite value from -1000 to 0 is kept; for example, -40 is taken, while 5 or an
        // unreadable value leaves DefaultThreshold.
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
    // Set even without a report callback, so a later voice never reports either.
    m_voiceReported = true;
    return std::make_unique<QuietVoice>(m_hub->clock, m_hub->trace);
}

std::unique_ptr<RecoContext> SphinxSpeechEngine::createSharedContext()
{
    return std::make_unique<sphinx::Context>(m_hub);
}

bool SphinxSpeechEngine::isUISupported(const QString& type, const QString&)
{
    // These are exactly the types createDialog builds.
    return type == QLatin1String("AddRemoveWord") || type == QLatin1String("MicTraining")
        || type == QLatin1String("RecoProfileProperties") || type == QLatin1String("UserTraining");
}

bool SphinxSpeechEngine::displayUI(QWidget* owner, const QString& title, const QString& type, const QString& extra)
{
    std::unique_ptr<QDialog> dialog = createDialog(owner, title, type, extra);
    if (!dialog)
        return false;
    // The dialog is modal; only an accepted profile dialog changes the threshold, and a cancelled
    // dialog still returns true.
    const int result = dialog->exec();
    if (auto* profile = dynamic_cast<sphinx::RecoProfileDialog*>(dialog.get()); profile && result == QDialog::Accepted)
        setThreshold(profile->threshold());
    return true;
}

std::unique_ptr<QDialog> SphinxSpeechEngine::createDialog(
    QWidget* owner, const QString& title, const QString& type, const QString& extra)
{
    using namespace sphinx;
    // The actions capture this shared pointer, so the hub stays alive as long as the dialog holds
    // them.
    const std::shared_ptr<Hub> hub = m_hub;
    if (type == QLatin1String("AddRemoveWord")) {
        LexiconActions actions;
        // The word is checked before espeak is asked; a refused word returns empty with *error
        // set.
        actions.guess = [](const QString& word, QString* error) {
            *error = UserLexicon::wordProblem(word);
            if (!error->isEmpty())
                return QString();
            const QString w = Pronunciations::normalizeWord(word);
            const auto guessed = Pronunciations::guessWithEspeak({w}, error);
            const auto it = guessed.find(w);
            return it == guessed.end() ? QString() : it->second;
        };
        actions.add = [hub](const QString& word, const QString& phones, QString* error) {
            return hub->addWord(word, phones, error);
        };
        actions.remove
            = [hub](const QString& word, QString* error, QString* note) { return hub->removeWord(word, error, note); };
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
        // Listening needs an input and a loaded dictation decoder; setting the sink before
        // updateDictation makes dictation listen and starts capture.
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
        // The capture thread reads threshold under this lock at the top of each block.
        std::lock_guard<std::mutex> guard(m_hub->pendingLock);
        m_hub->threshold = threshold;
    }
    // The new value takes effect either way; only saving it needs a data folder.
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
    // Locked for the same reason as the write, since the capture thread reads this value too.
    std::lock_guard<std::mutex> guard(m_hub->pendingLock);
    return m_hub->threshold;
}

} // namespace sayo
