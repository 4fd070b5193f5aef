/*
 * Stands in for a speech engine that cannot run. The quiet grammars and contexts hear nothing and
 * refuse every grammar file, reporting the engine's reason. QuietVoice keeps only stream
 * bookkeeping in a shared State: speak() queues a stream number, and release() posts one Clock
 * task per held stream unless the voice is paused. Each task raises StartStream and then
 * EndStream. The tasks hold State weakly, so a task that runs after the voice is destroyed does
 * nothing.
 */
#include "QuietSpeech.h"

#include "Guard.h"

#include <algorithm>
#include <deque>
#include <map>

namespace sayo {

namespace {

class QuietGrammar : public RecoGrammar {
public:
    QuietGrammar(int id, QString reason)
        : m_id(id)
        , m_reason(std::move(reason))
    {
    }

    int id() const override { return m_id; }
    // The load always fails with the reason the engine was built with, so the caller can report
    // why commands are unavailable.
    GrammarLoad loadCommandsFromFile(const QString&, bool) override { return {false, m_reason}; }
    bool setRuleIdState(int, int) override { return true; }
    void setState(int state) override { m_state = state; }
    int state() const override { return m_state; }
    QStringList rules() const override { return {}; }
    bool dictationLoad() override { return false; }
    bool dictationSetState(int) override { return false; }
    bool dictationUnload() override { return true; }

private:
    int m_id;
    QString m_reason;
    // Grammars start enabled (1); setState stores any value as given and state() returns it
    // unchanged.
    int m_state = 1;
};

class QuietContext : public RecoContext {
public:
    explicit QuietContext(QString reason)
        : m_reason(std::move(reason))
    {
    }

    void setEvents(RecoEvents) override { }
    RecoGrammar* createGrammar(int id) override
    {
        // operator[] inserts an empty slot for a new id; filling it only while empty makes a
        // repeated id return the same grammar.
        auto& grammar = m_grammars[id];
        if (!grammar)
            grammar = std::make_unique<QuietGrammar>(id, m_reason);
        return grammar.get();
    }

private:
    QString m_reason;
    std::map<int, std::unique_ptr<QuietGrammar>> m_grammars;
};

} // namespace

struct QuietVoice::State {
    VoiceEvents events;
    std::deque<int> held; // streams a pause keeps back
    // Goes up in release() and down in each task before EndStream, so a runningState() call inside
    // an EndStream handler already reads Done when nothing else is pending.
    int unfinished = 0;   // streams posted whose EndStream has not been raised
    int nextStream = 1;
    bool paused = false;
    int rate = 0;
    int volume = 100;
};

QuietVoice::QuietVoice(Clock& clock, Trace& trace)
    : m_clock(clock)
    , m_trace(trace)
    , m_state(std::make_shared<State>())
{
}

QuietVoice::~QuietVoice() = default;

void QuietVoice::setEvents(VoiceEvents events)
{
    m_state->events = std::move(events);
}

int QuietVoice::speak(const QString& text, int flags)
{
    m_trace(QStringLiteral("speak %1 %2").arg(flags).arg(Trace::quote(text)));
    // Dropping held streams cancels only those kept back by a pause; streams already posted still
    // raise both events. Flags 2 with empty text return 0 without a stream, but flags 3 with empty
    // text still get one.
    if (flags & speakflags::PurgeBeforeSpeak) {
        m_state->held.clear();
        if (text.isEmpty() && !(flags & speakflags::Async))
            return 0;
    }
    // Numbers start at 1 and grow by one for each stream of this voice.
    const int number = m_state->nextStream++;
    m_state->held.push_back(number);
    // A synchronous speak cannot wait for a resume nobody can give.
    if (!(flags & speakflags::Async))
        m_state->paused = false;
    release();
    return number;
}

void QuietVoice::release()
{
    State& s = *m_state;
    if (s.paused)
        return;
    // After pause(), speaks 1 and 2 wait here; resume() posts both in order, each raising
    // StartStream and EndStream with its own number.
    for (int number : s.held) {
        ++s.unfinished;
        // A weak pointer lets a destroyed voice's pending tasks end quietly instead of touching
        // freed state.
        m_clock.post([weak = std::weak_ptr<State>(m_state), number] {
            const auto state = weak.lock();
            if (!state)
                return;
            // Copies: a handler may set other events or speak again.
            const VoiceEvents events = state->events;
            callHandler(events.startStream, number, qint64(0));
            --state->unfinished;
            callHandler(events.endStream, number, qint64(0));
        });
    }
    s.held.clear();
}

void QuietVoice::pause()
{
    m_state->paused = true;
}

void QuietVoice::resume()
{
    m_state->paused = false;
    release();
}

int QuietVoice::runningState()
{
    // Speaking while any stream is held by a pause, or posted and not yet ended.
    return m_state->held.empty() && m_state->unfinished == 0 ? runningstate::Done : runningstate::Speaking;
}

void QuietVoice::setAlertBoundary(int) { }

int QuietVoice::rate()
{
    return m_state->rate;
}

void QuietVoice::setRate(int rate)
{
    // Out-of-range values are clamped, not rejected: setRate(15) stores 10.
    m_state->rate = std::clamp(rate, -10, 10);
}

int QuietVoice::volume()
{
    return m_state->volume;
}

void QuietVoice::setVolume(int volume)
{
    // setVolume(-5) stores 0 and setVolume(150) stores 100.
    m_state->volume = std::clamp(volume, 0, 100);
}

std::vector<VoiceToken> QuietVoice::voices()
{
    return {};
}

int QuietVoice::currentVoice()
{
    // -1 because voices() is always empty.
    return -1;
}

bool QuietVoice::setVoice(int)
{
    return false;
}

bool QuietVoice::setAudioOutputFile(const QString&, int)
{
    return false;
}

bool QuietVoice::setAudioOutputSpeakers()
{
    return true; // no file was ever opened
}

void QuietVoice::discardAudioOutputFile() { }

QuietSpeechEngine::QuietSpeechEngine(Clock& clock, Trace& trace, QString reason)
    : m_clock(clock)
    , m_trace(trace)
    , m_reason(std::move(reason))
{
}

std::unique_ptr<Voice> QuietSpeechEngine::createVoice()
{
    return std::make_unique<QuietVoice>(m_clock, m_trace);
}

std::unique_ptr<RecoContext> QuietSpeechEngine::createSharedContext()
{
    return std::make_unique<QuietContext>(m_reason);
}

bool QuietSpeechEngine::isUISupported(const QString&, const QString&)
{
    return false;
}

bool QuietSpeechEngine::displayUI(QWidget*, const QString&, const QString&, const QString&)
{
    return false;
}

} // namespace sayo
