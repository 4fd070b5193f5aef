#include "EspeakVoice.h"

#include "EspeakSynth.h"
#include "platform/Guard.h"
#include "platform/linux/AudioOutput.h"
#include "platform/linux/WavFileWriter.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace sayo {

namespace {

// How often the played position is checked for events that are due.
constexpr int PollMs = 10;
// How far synthesis may run ahead of what is heard: enough to ride out a busy machine, little enough that a
// document of hours takes no more memory than a sentence.
constexpr std::int64_t MaxAheadSamples = std::int64_t(EspeakSynth::SampleRate) * 10;

struct PlayStream {
    int number = 0;
    int ticket = 0;                     // the synthesis its chunks come from; older ones are stale
    SynthRequest request;               // kept to synthesise the rest again at another rate
    std::vector<std::int16_t> buffered; // audio not yet given to the output
    std::deque<SynthEvent> events;      // in order of their samples
    std::int64_t delivered = 0;         // samples given to the output
    std::int64_t sampleBase = 0;        // where the current synthesis begins in the stream
    int wordsEnd = 0;                   // end of the last word synthesised, in the text
    bool synthDone = false;
    bool started = false;
    bool toFile = false;
    bool purged = false;
    std::int64_t endSample = 0;
};

bool isWord(const SynthEvent& e)
{
    return e.kind == SynthEvent::Kind::Word;
}

} // namespace

struct EspeakVoice::State {
    Trace& trace;
    QObject context;
    QTimer timer;
    std::unique_ptr<EspeakSynth> synth;
    std::unique_ptr<AudioOutput> audio;
    WavFileWriter wav;
    bool wavFailed = false; // the open file stream was abandoned after a failed write
    std::vector<std::int16_t> scaled;
    VoiceEvents events;
    std::deque<PlayStream> streams; // front() plays once started
    std::vector<VoiceToken> voiceTokens;
    std::vector<QByteArray> voiceNames;
    int nextStream = 1;
    int lastTicket = 0;
    int lastEnded = 0;
    bool paused = false;
    int alertBoundary = 0;
    int rate = 0;
    int volume = 100;
    int voice = -1;

    explicit State(Trace& t)
        : trace(t)
    {
    }

    // Stream positions count bytes of the output format: 22050 Hz mono 16-bit
    // for the speakers, 48 kHz stereo 16-bit for a file.
    static qint64 bytesAt(const PlayStream& s, std::int64_t sample)
    {
        if (!s.toFile)
            return sample * 2;
        return sample * WavFileWriter::OutputRate / WavFileWriter::InputRate * 2 * WavFileWriter::OutputChannels;
    }

    PlayStream* find(int number)
    {
        auto it = std::find_if(streams.begin(), streams.end(), [&](const PlayStream& s) { return s.number == number; });
        return it == streams.end() ? nullptr : &*it;
    }

    void submit(PlayStream& s)
    {
        s.request.wordsPerMinute = EspeakVoice::wordsPerMinute(rate);
        s.ticket = synth->submit(s.request);
        lastTicket = s.ticket;
    }

    // The speakers take the volume as a gain at once; a file gets it as it is written.
    void writeToFile(PlayStream& s, const std::int16_t* samples, std::int64_t count)
    {
        if (!wav.isOpen())
            return;
        if (volume < 100) {
            scaled.assign(samples, samples + count);
            for (std::int16_t& v : scaled)
                v = static_cast<std::int16_t>(v * volume / 100);
            samples = scaled.data();
        }
        if (wav.write(samples, count))
            return;
        // A refused write abandons the file: the recording must then report failure, not a short file, and
        // the rest of the stream need not be made at all.
        wavFailed = true;
        synth->cancelUpTo(s.ticket);
        s.synthDone = true;
        s.events.clear();
    }

    void deliver(PlayStream& s, const std::int16_t* samples, std::int64_t count)
    {
        if (s.purged || count <= 0)
            return;
        if (s.toFile)
            writeToFile(s, samples, count);
        else
            audio->append(samples, count);
        s.delivered += count;
    }

    void onChunk(SynthChunk chunk)
    {
        synth->chunkTaken(static_cast<std::int64_t>(chunk.samples.size()));
        if (!chunk.failure.isEmpty())
            trace(chunk.failure);
        PlayStream* s = find(chunk.stream);
        if (!s || s->purged || chunk.ticket != s->ticket || s->synthDone)
            return;
        for (SynthEvent e : chunk.events) {
            e.sample += s->sampleBase;
            if (isWord(e))
                s->wordsEnd = std::max(s->wordsEnd, e.pos + e.length);
            s->events.push_back(e);
        }
        if (s->started)
            deliver(*s, chunk.samples.data(), static_cast<std::int64_t>(chunk.samples.size()));
        else
            s->buffered.insert(s->buffered.end(), chunk.samples.begin(), chunk.samples.end());
        if (chunk.last) {
            s->synthDone = true;
            if (s->started && !s->toFile)
                audio->finish();
        }
        pump();
    }

    void begin(PlayStream& s)
    {
        s.started = true;
        // After a failed write the file stream goes on, written nowhere, until the program takes it back.
        s.toFile = wav.isOpen() || wavFailed;
        if (!s.toFile)
            audio->start();
        deliver(s, s.buffered.data(), static_cast<std::int64_t>(s.buffered.size()));
        s.buffered.clear();
        s.buffered.shrink_to_fit();
        if (s.synthDone && !s.toFile)
            audio->finish();
    }

    std::int64_t played(PlayStream& s) { return s.toFile ? s.delivered : audio->playedSamples(); }
    bool heard(PlayStream& s) { return s.synthDone && (s.toFile || audio->drained()); }

    void pump()
    {
        raiseDue();
        publishBacklog();
    }

    // Tells the synthesis how much is waiting to be heard, so that it stays a bounded distance ahead.
    void publishBacklog()
    {
        std::int64_t waiting = 0;
        for (PlayStream& s : streams) {
            if (!s.started)
                waiting += static_cast<std::int64_t>(s.buffered.size());
            else if (!s.toFile && !s.purged)
                waiting += std::max<std::int64_t>(s.delivered - audio->playedSamples(), 0);
        }
        synth->setBacklog(waiting);
    }

    // Raises what is due, in order. Handlers may speak or purge (even run a
    // synchronous speak that pumps again): each event is taken off its queue
    // before it is raised, and the state is looked at afresh after each one.
    void raiseDue()
    {
        for (;;) {
            if (streams.empty()) {
                timer.stop();
                return;
            }
            if (!timer.isActive())
                timer.start();
            PlayStream& s = streams.front();
            const int number = s.number;
            if (s.purged) {
                finishFront(bytesAt(s, s.endSample));
                continue;
            }
            if (!s.started) {
                if (paused && !wav.isOpen())
                    return;
                begin(s);
                callHandler(events.startStream, number, qint64(0));
                continue;
            }
            const bool done = heard(s);
            const std::int64_t at = done ? std::numeric_limits<std::int64_t>::max() : played(s);
            // An event is due once its sample has been heard: the first word waits for the server to begin.
            if (!s.events.empty() && s.events.front().sample < at) {
                const SynthEvent e = s.events.front();
                s.events.pop_front();
                raiseEvent(number, bytesAt(s, e.sample), e);
                continue;
            }
            if (!done)
                return;
            finishFront(bytesAt(s, s.delivered));
        }
    }

    void raiseEvent(int number, qint64 pos, const SynthEvent& e)
    {
        if (e.kind == SynthEvent::Kind::Sentence)
            callHandler(events.sentence, number, pos, e.pos);
        else
            callHandler(events.word, number, pos, e.pos, e.length);
    }

    void finishFront(qint64 pos)
    {
        const int number = streams.front().number;
        streams.pop_front();
        lastEnded = std::max(lastEnded, number);
        callHandler(events.endStream, number, pos);
    }

    // Stops what is speaking (it still gets its EndStream) and drops the queue.
    void purge()
    {
        synth->cancelUpTo(lastTicket);
        if (streams.empty())
            return;
        PlayStream& front = streams.front();
        if (front.started && !front.purged) {
            front.endSample = front.toFile ? front.delivered : audio->playedSamples();
            front.purged = true;
            front.events.clear();
            if (!front.toFile)
                audio->stop();
        }
        // Streams not yet started were never heard of: they go without events.
        while (streams.size() > 1)
            streams.pop_back();
        if (!streams.front().started)
            streams.clear();
        else
            timer.start();
        publishBacklog();
    }

    // A new rate: the stream in hand goes on at it from its next word not yet heard (still one stream, its
    // positions still in its own text), and the streams waiting behind it are made again at it.
    void resynthesise()
    {
        if (streams.empty())
            return;
        synth->cancelUpTo(lastTicket);
        for (PlayStream& s : streams) {
            if (s.purged)
                continue;
            if (s.started) {
                restartFromNextWord(s);
                continue;
            }
            s.buffered.clear();
            s.events.clear();
            s.synthDone = false;
            s.wordsEnd = 0;
            submit(s);
        }
        pump();
    }

    void restartFromNextWord(PlayStream& s)
    {
        const auto next = std::find_if(s.events.begin(), s.events.end(), isWord);
        if (s.synthDone && next == s.events.end())
            return; // only the tail of the last word is left
        const int from = next != s.events.end() ? next->pos : s.wordsEnd;
        std::int64_t keep = next != s.events.end() ? std::min(next->sample, s.delivered) : s.delivered;
        if (!s.toFile) {
            // What the server already holds still plays; the new audio follows it.
            keep = audio->truncate(keep);
            if (keep < 0)
                return;
        }
        while (!s.events.empty() && s.events.back().sample >= keep)
            s.events.pop_back();
        s.delivered = keep;
        s.sampleBase = keep;
        s.synthDone = false;
        s.wordsEnd = from;
        s.request.startAt = from;
        submit(s);
    }
};

EspeakVoice::EspeakVoice(Trace& trace)
    : m_state(std::make_unique<State>(trace))
{
}

EspeakVoice::~EspeakVoice()
{
    m_state->timer.stop();
    m_state->synth.reset(); // joins the worker before anything it posts to goes
}

std::unique_ptr<EspeakVoice> EspeakVoice::create(
    Trace& trace, std::function<void(const QString&)> audioReport, QString* error)
{
    std::unique_ptr<EspeakVoice> voice(new EspeakVoice(trace));
    State* state = voice->m_state.get();
    QObject* context = &state->context;
    state->synth = EspeakSynth::start(
        [context, state](SynthChunk chunk) {
            QMetaObject::invokeMethod(
                context, [state, c = std::move(chunk)]() mutable { state->onChunk(std::move(c)); },
                Qt::QueuedConnection);
        },
        error);
    if (!state->synth)
        return nullptr;
    for (const EspeakVoiceInfo& v : state->synth->voices()) {
        const QString id = v.language.isEmpty() ? QString::fromUtf8(v.identifier) : v.language;
        state->voiceTokens.push_back({id, v.name});
        state->voiceNames.push_back(v.language.isEmpty() ? v.identifier : v.language.toUtf8());
    }
    const auto it = std::find(state->voiceNames.begin(), state->voiceNames.end(), QByteArray("en-us"));
    state->voice = it == state->voiceNames.end() ? 0 : static_cast<int>(it - state->voiceNames.begin());

    state->synth->setMaxAhead(MaxAheadSamples);
    state->timer.setInterval(PollMs);
    QObject::connect(&state->timer, &QTimer::timeout, context, [state] { state->pump(); });

    QString why;
    state->audio = AudioOutput::create(EspeakSynth::SampleRate, &why);
    if (!state->audio->hasSoundServer() && audioReport)
        audioReport(QStringLiteral("no audio output: %1").arg(why));
    return voice;
}

int EspeakVoice::wordsPerMinute(int rate)
{
    // 175 wpm is espeak-ng's own speed; each step up or down is a constant
    // ratio, reaching 450 (its fastest without speed-up) and 80 (its slowest).
    const double r = std::clamp(rate, -10, 10) / 10.0;
    const double wpm = r >= 0 ? 175.0 * std::pow(450.0 / 175.0, r) : 175.0 * std::pow(80.0 / 175.0, -r);
    return static_cast<int>(std::lround(wpm));
}

bool EspeakVoice::hasSoundServer() const
{
    return m_state->audio->hasSoundServer();
}

void EspeakVoice::setEvents(VoiceEvents events)
{
    m_state->events = std::move(events);
}

int EspeakVoice::speak(const QString& text, int flags)
{
    State& s = *m_state;
    if (s.trace.enabled()) // a document is megabytes: quoted only for a transcript
        s.trace(QStringLiteral("speak %1 %2").arg(flags).arg(Trace::quote(text)));
    if (flags & speakflags::PurgeBeforeSpeak) {
        s.purge();
        // Only a synchronous purge without text is a bare stop; "" with flags 3 is a stream of its own.
        if (text.isEmpty() && !(flags & speakflags::Async))
            return 0;
    }
    PlayStream stream;
    stream.number = s.nextStream++;
    SynthRequest& request = stream.request;
    request.stream = stream.number;
    request.text = text;
    // Without the plain-text flag, text that opens with a tag is markup.
    request.ssml = !(flags & speakflags::IsNotXml) && text.trimmed().startsWith(u'<');
    request.punctuation = flags & speakflags::SpeakPunctuation;
    request.volume = 100; // the voice's volume is a gain on the output, so that it changes at once
    if (s.voice >= 0 && s.voice < static_cast<int>(s.voiceNames.size()))
        request.voice = s.voiceNames[static_cast<size_t>(s.voice)];
    const int number = stream.number;
    s.streams.push_back(std::move(stream));
    s.submit(s.streams.back());
    s.timer.start();
    if (flags & speakflags::Async)
        return number;

    // Synchronous: wait for this stream's end, delivering events meanwhile. A
    // pause would hold speech to the speakers for ever, so the voice carries
    // on; a file is written whether paused or not.
    if (s.paused && !s.wav.isOpen())
        resume();
    QEventLoop loop;
    while (s.lastEnded < number && s.find(number))
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return number;
}

void EspeakVoice::pause()
{
    m_state->trace(QStringLiteral("voice pause"));
    m_state->paused = true;
    m_state->audio->setPaused(true);
}

void EspeakVoice::resume()
{
    m_state->trace(QStringLiteral("voice resume"));
    m_state->paused = false;
    m_state->audio->setPaused(false);
    if (!m_state->streams.empty())
        m_state->timer.start();
}

int EspeakVoice::runningState()
{
    return m_state->streams.empty() ? runningstate::Done : runningstate::Speaking;
}

void EspeakVoice::setAlertBoundary(int boundary)
{
    // Pauses and purges take effect within ~50 ms whatever the boundary.
    m_state->alertBoundary = boundary;
}

int EspeakVoice::rate()
{
    return m_state->rate;
}

void EspeakVoice::setRate(int rate)
{
    const int before = m_state->rate;
    m_state->rate = std::clamp(rate, -10, 10);
    m_state->trace(QStringLiteral("voice rate %1").arg(m_state->rate));
    if (m_state->rate != before)
        m_state->resynthesise();
}

int EspeakVoice::volume()
{
    return m_state->volume;
}

void EspeakVoice::setVolume(int volume)
{
    m_state->volume = std::clamp(volume, 0, 100);
    m_state->trace(QStringLiteral("voice volume %1").arg(m_state->volume));
    m_state->audio->setGain(m_state->volume / 100.0);
}

std::vector<VoiceToken> EspeakVoice::voices()
{
    return m_state->voiceTokens;
}

int EspeakVoice::currentVoice()
{
    return m_state->voice;
}

bool EspeakVoice::setVoice(int index)
{
    if (index < 0 || index >= static_cast<int>(m_state->voiceTokens.size()))
        return false;
    m_state->voice = index;
    m_state->trace(QStringLiteral("voice select %1")
                       .arg(Trace::quote(m_state->voiceTokens[static_cast<size_t>(index)].description)));
    return true;
}

bool EspeakVoice::setAudioOutputFile(const QString& path, int formatType)
{
    if (formatType != AudioFormat48kHz16BitStereo)
        return false;
    m_state->trace(QStringLiteral("voice output %1").arg(Trace::quote(path)));
    m_state->wav.close();
    m_state->wavFailed = false;
    QString why;
    if (!m_state->wav.open(path, &why)) {
        m_state->trace(QStringLiteral("voice: %1").arg(why));
        return false;
    }
    return true;
}

bool EspeakVoice::setAudioOutputSpeakers()
{
    m_state->trace(QStringLiteral("voice output default"));
    if (m_state->wavFailed) {
        m_state->wavFailed = false;
        return false;
    }
    QString why;
    if (m_state->wav.close(&why))
        return true;
    m_state->trace(QStringLiteral("voice: %1").arg(why));
    return false;
}

void EspeakVoice::discardAudioOutputFile()
{
    m_state->trace(QStringLiteral("voice output default"));
    m_state->wavFailed = false;
    m_state->wav.discard();
}

} // namespace sayo
