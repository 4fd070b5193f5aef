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
    std::vector<int> offsets;
    SynthChunk chunk;
    const std::atomic<int>* cancelUpTo = nullptr;
    const EspeakSynth::ChunkSink* sink = nullptr;
    std::exception_ptr failure; // must not unwind through espeak-ng's C frames: kept until it returns
};

thread_local Job* t_job = nullptr;

// Maps espeak's 1-based code-point position to the text's UTF-16 units.
int utf16At(const Job& job, int codePoint)
{
    const int last = static_cast<int>(job.offsets.size()) - 1;
    return job.offsets[static_cast<size_t>(std::clamp(codePoint, 0, last))];
}

void takeSynthesised(Job* job, short* wav, int count, espeak_EVENT* events);

int onSynth(short* wav, int count, espeak_EVENT* events)
{
    Job* job = t_job;
    if (!job || job->failure)
        return 1;
    if (job->stream <= job->cancelUpTo->load())
        return 1;
    try {
        takeSynthesised(job, wav, count, events);
    } catch (...) {
        job->failure = std::current_exception();
        return 1; // stops the synthesis
    }
    return 0;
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
        const int start = ev->text_position - 1;
        SynthEvent out;
        out.kind = word ? SynthEvent::Kind::Word : SynthEvent::Kind::Sentence;
        out.sample = std::max(ev->sample, 0);
        out.pos = utf16At(*job, start);
        out.length = word ? utf16At(*job, start + ev->length) - out.pos : 0;
        job->chunk.events.push_back(out);
    }
    if (static_cast<int>(job->chunk.samples.size()) >= ChunkSamples) {
        SynthChunk piece = std::exchange(job->chunk, SynthChunk{});
        piece.stream = job->stream;
        (*job->sink)(std::move(piece));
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

// The requests of one EspeakSynth.
struct EspeakSynth::Worker {
    ChunkSink sink;
    std::atomic<int> cancelUpTo{0};
};

namespace {

/// The one espeak-ng of the process and the thread that owns it. espeak-ng
/// keeps global state and its espeak_Terminate() hangs in synchronous mode,
/// so the thread is started on first use and lives as long as the process.
struct Engine {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::pair<EspeakSynth::Worker*, SynthRequest>> queue;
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
            std::pair<EspeakSynth::Worker*, SynthRequest> item;
            {
                std::unique_lock lock(mutex);
                busy = nullptr;
                idle.notify_all();
                wake.wait(lock, [&] { return !queue.empty(); });
                item = std::move(queue.front());
                queue.pop_front();
                busy = item.first;
            }
            QString failure;
            runGuardedWorker([&](const QString& line) { failure = line; }, "speech synthesis",
                [&] { synthesise(*item.first, item.second); });
            if (!failure.isEmpty())
                endFailed(*item.first, item.second.stream, failure);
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
    static void endFailed(EspeakSynth::Worker& client, int stream, const QString& line)
    {
        t_job = nullptr;
        if (stream <= client.cancelUpTo.load())
            return;
        runGuardedWorker({}, "speech synthesis", [&] {
            SynthChunk end;
            end.stream = stream;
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

    void synthesise(EspeakSynth::Worker& client, const SynthRequest& r)
    {
        if (r.stream <= client.cancelUpTo.load())
            return;
        applySettings(r);
        Job job;
        job.stream = r.stream;
        job.offsets = codePointOffsets(r.text);
        job.cancelUpTo = &client.cancelUpTo;
        job.sink = &client.sink;
        t_job = &job;
        const QByteArray utf8 = r.text.toUtf8();
        unsigned flags = espeakCHARS_UTF8;
        if (r.ssml)
            flags |= espeakSSML;
        espeak_Synth(
            utf8.constData(), static_cast<size_t>(utf8.size()) + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
        t_job = nullptr;
        if (job.failure)
            std::rethrow_exception(job.failure);
        if (r.stream <= client.cancelUpTo.load())
            return;
        job.chunk.stream = r.stream;
        job.chunk.last = true;
        client.sink(std::move(job.chunk));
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
    std::unique_lock lock(e->mutex);
    m_worker->cancelUpTo = std::numeric_limits<int>::max();
    auto& q = e->queue;
    q.erase(
        std::remove_if(q.begin(), q.end(), [this](const auto& item) { return item.first == m_worker.get(); }), q.end());
    // The sink must not be called once we are gone.
    e->idle.wait(lock, [&] { return e->busy != m_worker.get(); });
}

const std::vector<EspeakVoiceInfo>& EspeakSynth::voices() const
{
    return engine()->voices; // fixed once started
}

void EspeakSynth::submit(SynthRequest request)
{
    Engine* e = engine();
    {
        std::lock_guard lock(e->mutex);
        e->queue.emplace_back(m_worker.get(), std::move(request));
    }
    e->wake.notify_all();
}

void EspeakSynth::cancelUpTo(int stream)
{
    Engine* e = engine();
    std::lock_guard lock(e->mutex);
    if (stream > m_worker->cancelUpTo.load())
        m_worker->cancelUpTo = stream;
    auto& q = e->queue;
    q.erase(std::remove_if(q.begin(), q.end(),
                [&](const auto& item) { return item.first == m_worker.get() && item.second.stream <= stream; }),
        q.end());
}

} // namespace sayo
