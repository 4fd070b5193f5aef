#include "EspeakSynth.h"

#include "platform/Guard.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace sayo {

namespace {

// Audio handed out about every tenth of a second, so speech starts at once.
constexpr int ChunkSamples = EspeakSynth::SampleRate / 10;

// The request being synthesised; only the worker thread touches it.
struct Job {
    int stream = 0;
    int ticket = 0;
    const QString* text = nullptr;
    std::vector<int> offsets;
    SynthChunk chunk;
    EspeakSynth::Worker* client = nullptr;
    bool stopped = false;
    std::exception_ptr failure; // must not unwind through espeak-ng's C frames: kept until it returns
};

thread_local Job* t_job = nullptr;

// Maps espeak's 1-based code-point position to the request text's UTF-16 units.
int utf16At(const Job& job, int codePoint)
{
    const int last = static_cast<int>(job.offsets.size()) - 1;
    return job.offsets[static_cast<size_t>(std::clamp(codePoint, 0, last))];
}

// A punctuation mark spoken by name comes as a one-character word whose position is moved this far on.
constexpr int SpokenMarkShift = 2047;

bool isMark(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// True when ev is a spoken mark with its moved position: no word starts where it points, a mark is where it
// came from.
bool markMoved(const Job& job, const espeak_EVENT* ev)
{
    if (ev->type != espeakEVENT_WORD || ev->length != 1)
        return false;
    const int at = ev->text_position - 1;
    const int last = static_cast<int>(job.offsets.size()) - 1;
    if (at >= 0 && at < last && job.text->at(job.offsets[static_cast<size_t>(at)]).isLetterOrNumber())
        return false;
    const int mark = at - SpokenMarkShift;
    return mark >= 0 && mark < last && isMark(job.text->at(job.offsets[static_cast<size_t>(mark)]));
}

bool handOver(Job& job, SynthChunk piece);
void takeSynthesised(Job* job, short* wav, int count, espeak_EVENT* events);

int onSynth(short* wav, int count, espeak_EVENT* events)
{
    Job* job = t_job;
    if (!job || job->failure || job->stopped)
        return 1;
    try {
        takeSynthesised(job, wav, count, events);
    } catch (...) {
        job->failure = std::current_exception();
        return 1; // stops the synthesis
    }
    return job->stopped ? 1 : 0;
}

void takeSynthesised(Job* job, short* wav, int count, espeak_EVENT* events)
{
    if (wav && count > 0)
        job->chunk.samples.insert(job->chunk.samples.end(), wav, wav + count);
    for (espeak_EVENT* ev = events; ev && ev->type != espeakEVENT_LIST_TERMINATED; ++ev) {
        const bool word = ev->type == espeakEVENT_WORD;
        if (!word && ev->type != espeakEVENT_SENTENCE)
            continue;
        // Zero-length words come at clause ends and say nothing.
        if (word && ev->length <= 0)
            continue;
        const int start = markMoved(*job, ev) ? ev->text_position - 1 - SpokenMarkShift : ev->text_position - 1;
        SynthEvent out;
        out.kind = word ? SynthEvent::Kind::Word : SynthEvent::Kind::Sentence;
        out.sample = std::max(ev->sample, 0);
        out.pos = utf16At(*job, start);
        out.length = word ? utf16At(*job, start + ev->length) - out.pos : 0;
        // An emoji's name is spoken as two words, the second placed on the blank after it: nothing to show.
        if (word && job->text->mid(out.pos, out.length).trimmed().isEmpty())
            continue;
        job->chunk.events.push_back(out);
    }
    if (static_cast<int>(job->chunk.samples.size()) >= ChunkSamples) {
        if (!handOver(*job, std::exchange(job->chunk, SynthChunk{})))
            job->stopped = true;
    }
}

QString languageOf(const espeak_VOICE* v)
{
    // languages: a priority byte, a name, a NUL; the first one is the main language.
    return v->languages && v->languages[0] ? QString::fromUtf8(v->languages + 1) : QString();
}

} // namespace

std::vector<int> codePointOffsets(const QString& text)
{
    std::vector<int> table;
    table.reserve(static_cast<size_t>(text.size()) + 1);
    const int n = static_cast<int>(text.size());
    for (int i = 0; i < n; ++i) {
        table.push_back(i);
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
    }
    table.push_back(n);
    return table;
}

// The requests of one EspeakSynth, and how far ahead of its client the worker is.
struct EspeakSynth::Worker {
    ChunkSink sink;
    std::atomic<int> cancelUpTo{0};
    std::atomic<int> lastTicket{0};
    std::mutex mutex; // guards the counts below
    std::condition_variable room;
    std::int64_t maxAhead = std::numeric_limits<std::int64_t>::max();
    std::int64_t inFlight = 0; // samples handed out and not yet taken
    std::int64_t backlog = 0;

    bool cancelled(int ticket) const { return ticket <= cancelUpTo.load(); }

    void cancel(int ticket)
    {
        {
            std::lock_guard lock(mutex);
            if (ticket > cancelUpTo.load())
                cancelUpTo = ticket;
        }
        room.notify_all();
    }
};

namespace {

// Worker thread. Waits until the client has room for the piece (or the request is cancelled), then hands it
// over; false when it was cancelled meanwhile.
bool handOver(Job& job, SynthChunk piece)
{
    EspeakSynth::Worker& w = *job.client;
    const auto size = static_cast<std::int64_t>(piece.samples.size());
    {
        std::unique_lock lock(w.mutex);
        w.room.wait(lock, [&] { return w.cancelled(job.ticket) || w.inFlight + w.backlog < w.maxAhead; });
        if (w.cancelled(job.ticket))
            return false;
        w.inFlight += size;
    }
    piece.stream = job.stream;
    piece.ticket = job.ticket;
    w.sink(std::move(piece));
    return true;
}

/// The one espeak-ng of the process and the thread that owns it. espeak-ng
/// keeps global state and its espeak_Terminate() hangs in synchronous mode,
/// so the thread is started on first use and lives as long as the process.
struct Engine {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    struct Item {
        EspeakSynth::Worker* client = nullptr;
        SynthRequest request;
        int ticket = 0;
    };
    std::deque<Item> queue;
    EspeakSynth::Worker* busy = nullptr;
    bool ready = false;
    QString error;
    std::vector<EspeakVoiceInfo> voices;
    QByteArray voice;

    void run()
    {
        bool started = false;
        runGuardedWorker(
            [this](const QString& line) { startFailed(line); }, "speech synthesis", [&] { started = initialise(); });
        if (!started)
            return;
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex);
                busy = nullptr;
                idle.notify_all();
                wake.wait(lock, [&] { return !queue.empty(); });
                item = std::move(queue.front());
                queue.pop_front();
                busy = item.client;
            }
            QString failure;
            runGuardedWorker([&](const QString& line) { failure = line; }, "speech synthesis",
                [&] { synthesise(*item.client, item.request, item.ticket); });
            if (!failure.isEmpty())
                endFailed(*item.client, item.request, item.ticket, failure);
        }
    }

    // Nothing may wait for ever on a start that failed.
    void startFailed(const QString& line)
    {
        std::lock_guard lock(mutex);
        error = line;
        ready = true;
        wake.notify_all();
    }

    // The request that failed still ends; should even that fail, its client hears no more of it.
    static void endFailed(EspeakSynth::Worker& client, const SynthRequest& r, int ticket, const QString& line)
    {
        t_job = nullptr;
        if (client.cancelled(ticket))
            return;
        runGuardedWorker({}, "speech synthesis", [&] {
            SynthChunk end;
            end.stream = r.stream;
            end.ticket = ticket;
            end.last = true;
            end.failure = line;
            client.sink(std::move(end));
        });
    }

    bool initialise()
    {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, 0);
        std::lock_guard lock(mutex);
        if (rate <= 0) {
            error = QStringLiteral("espeak-ng cannot start (is espeak-ng-data installed?)");
        } else if (rate != EspeakSynth::SampleRate) {
            error = QStringLiteral("espeak-ng speaks at %1 Hz, not %2 Hz").arg(rate).arg(EspeakSynth::SampleRate);
        } else {
            espeak_SetSynthCallback(onSynth);
            for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v)
                voices.push_back({QString::fromUtf8((*v)->name), languageOf(*v), QByteArray((*v)->identifier)});
            if (voices.empty())
                error = QStringLiteral("espeak-ng has no voices");
        }
        ready = true;
        wake.notify_all();
        return error.isEmpty();
    }

    void applySettings(const SynthRequest& r)
    {
        if (r.voice != voice && espeak_SetVoiceByName(r.voice.constData()) == EE_OK)
            voice = r.voice;
        espeak_SetParameter(espeakRATE, r.wordsPerMinute, 0);
        espeak_SetParameter(espeakVOLUME, r.volume, 0);
        espeak_SetParameter(espeakPUNCTUATION, r.punctuation ? espeakPUNCT_ALL : espeakPUNCT_NONE, 0);
    }

    void synthesise(EspeakSynth::Worker& client, const SynthRequest& r, int ticket)
    {
        if (client.cancelled(ticket))
            return;
        applySettings(r);
        Job job;
        job.stream = r.stream;
        job.ticket = ticket;
        job.client = &client;
        job.text = &r.text;
        job.offsets = codePointOffsets(r.text);
        // espeak-ng skips to a 0-based code point (quickly: 20,000 words in 60 ms) and keeps counting positions
        // from the start of the text; its sample offsets count from the position.
        const auto from = std::lower_bound(job.offsets.begin(), job.offsets.end(), std::max(r.startAt, 0));
        const auto position = static_cast<unsigned>(
            std::min(from - job.offsets.begin(), static_cast<std::ptrdiff_t>(job.offsets.size()) - 1));
        t_job = &job;
        const QByteArray utf8 = r.text.toUtf8();
        unsigned flags = espeakCHARS_UTF8;
        if (r.ssml)
            flags |= espeakSSML;
        espeak_Synth(utf8.constData(), static_cast<size_t>(utf8.size()) + 1, position, POS_CHARACTER, 0, flags, nullptr,
            nullptr);
        t_job = nullptr;
        if (job.failure)
            std::rethrow_exception(job.failure);
        if (job.stopped)
            return;
        job.chunk.last = true;
        handOver(job, std::move(job.chunk));
    }
};

// Null when the thread cannot be started.
Engine* engine()
{
    static Engine* const instance = []() -> Engine* {
        auto* e = new Engine; // lives as long as the process, like its thread
        try {
            std::thread([e] { e->run(); }).detach();
        } catch (...) {
            delete e;
            return nullptr;
        }
        std::unique_lock lock(e->mutex);
        e->wake.wait(lock, [e] { return e->ready; });
        return e;
    }();
    return instance;
}

} // namespace

EspeakSynth::EspeakSynth(std::unique_ptr<Worker> worker)
    : m_worker(std::move(worker))
{
}

std::unique_ptr<EspeakSynth> EspeakSynth::start(ChunkSink sink, QString* error)
{
    Engine* e = engine();
    QString why = e ? QString() : QStringLiteral("cannot start the speech thread");
    if (e) {
        std::lock_guard lock(e->mutex);
        why = e->error;
    }
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return nullptr;
    }
    auto worker = std::make_unique<Worker>();
    worker->sink = std::move(sink);
    return std::unique_ptr<EspeakSynth>(new EspeakSynth(std::move(worker)));
}

EspeakSynth::~EspeakSynth()
{
    Engine* e = engine();
    m_worker->cancel(std::numeric_limits<int>::max()); // also wakes a worker waiting for room
    std::unique_lock lock(e->mutex);
    auto& q = e->queue;
    q.erase(std::remove_if(q.begin(), q.end(), [this](const auto& item) { return item.client == m_worker.get(); }),
        q.end());
    // The sink must not be called once we are gone.
    e->idle.wait(lock, [&] { return e->busy != m_worker.get(); });
}

const std::vector<EspeakVoiceInfo>& EspeakSynth::voices() const
{
    return engine()->voices; // fixed once started
}

int EspeakSynth::submit(SynthRequest request)
{
    Engine* e = engine();
    const int ticket = ++m_worker->lastTicket;
    {
        std::lock_guard lock(e->mutex);
        e->queue.push_back({m_worker.get(), std::move(request), ticket});
    }
    e->wake.notify_all();
    return ticket;
}

void EspeakSynth::cancelUpTo(int ticket)
{
    Engine* e = engine();
    m_worker->cancel(ticket);
    std::lock_guard lock(e->mutex);
    auto& q = e->queue;
    q.erase(std::remove_if(q.begin(), q.end(),
                [&](const auto& item) { return item.client == m_worker.get() && item.ticket <= ticket; }),
        q.end());
}

void EspeakSynth::setMaxAhead(std::int64_t samples)
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->maxAhead = std::max<std::int64_t>(samples, 1);
    }
    m_worker->room.notify_all();
}

void EspeakSynth::chunkTaken(std::int64_t samples)
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->inFlight = std::max<std::int64_t>(m_worker->inFlight - samples, 0);
    }
    m_worker->room.notify_all();
}

void EspeakSynth::setBacklog(std::int64_t samples)
{
    bool less = false;
    {
        std::lock_guard lock(m_worker->mutex);
        less = samples < m_worker->backlog;
        m_worker->backlog = std::max<std::int64_t>(samples, 0);
    }
    if (less)
        m_worker->room.notify_all();
}

} // namespace sayo
