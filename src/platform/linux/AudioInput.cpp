/*
 * Turns one of three sources into 16 kHz 16-bit mono samples behind a common read(): the default
 * microphone through PulseAudio, a FIFO or raw file of samples as they stand, or a sound file
 * decoded by libsndfile, mixed down and resampled with soxr. AudioInput::open picks the source
 * from whether the path is empty, is a FIFO or ends in raw or pcm. start() runs capture() on a
 * thread of its own, which calls read() for chunks of ChunkSamples, hands each to the sink, paces
 * files in real time when asked, and on a lost server backs off and calls reconnect(). stop() sets
 * m_stop under m_stopLock, wakes pause() and joins the thread. PulseInput's mainloop thread fills
 * a deque that read() drains, under m_lock and m_arrived.
 */
#include "AudioInput.h"

#include "PulseLoopLock.h"
#include "WavHeader.h"
#include "platform/Guard.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <sndfile.h>
#include <soxr.h>

namespace sayo {

namespace {

// 16000 / 10 = 1600 samples per read in capture(), and 3200 bytes as the fragment size the
// microphone stream asks for.
constexpr std::size_t ChunkSamples = AudioInput::SampleRate / 10; // 100 ms
// Bounds each wait in read() and connect(), so the capture loop checks m_stop at least this often.
constexpr int PollMs = 100;

std::int16_t toSample(float v)
{
    // Clamping first keeps the cast in range: 1.3 gives 32767, -1.0 gives -32767, and 0.5 gives
    // 16383 because the cast truncates.
    return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// The default microphone through the sound server. The server is serviced on a mainloop thread of its own; the
// capture thread only waits (with a time-out) for what that thread buffers, so a frozen server never holds it.
class PulseInput : public AudioInput {
public:
    static std::unique_ptr<AudioInput> create(QString* error)
    {
        // Not make_unique, because the constructor is private.
        auto input = std::unique_ptr<PulseInput>(new PulseInput);
        if (!input->connect(error)) {
            *error = QStringLiteral("no microphone: %1").arg(*error);
            return nullptr;
        }
        return input;
    }
    ~PulseInput() override
    {
        // Stops the capture thread before the mainloop is torn down, so no read() or reconnect()
        // runs during disconnect().
        stop();
        disconnect();
    }

protected:
    // Waits at most PollMs for a whole chunk or a failure, then hands over whatever is buffered:
    // with capacity 1600 and 900 buffered at the time-out it returns 900, and 0 when nothing came.
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool*, bool* lost) override
    {
        std::unique_lock lock(m_lock);
        m_arrived.wait_for(
            lock, std::chrono::milliseconds(PollMs), [&] { return m_failed || m_buffer.size() >= capacity; });
        if (m_failed) {
            *lost = true;
            return 0;
        }
        const std::size_t n = std::min(capacity, m_buffer.size());
        std::copy_n(m_buffer.begin(), n, buffer);
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    bool reconnect() override
    {
        // Always starts over on a fresh mainloop and context; nothing of the old connection is
        // reused.
        disconnect();
        QString why;
        if (connect(&why))
            return true;
        std::lock_guard lock(m_lock);
        m_failed = true; // read() says lost again, and the next try follows
        return false;
    }

private:
    PulseInput() { m_description = QStringLiteral("microphone"); }

    // Capture thread (or the opener): a context and a record stream on a fresh mainloop; false with the reason
    // when the server does not let us record within ConnectMs.
    bool connect(QString* why)
    {
        {
            // Clears what the previous connection left, so a stale failure or recording flag
            // cannot end the wait below early.
            std::lock_guard lock(m_lock);
            m_failed = false;
            m_recording = false;
            m_buffer.clear();
            m_reason.clear();
        }
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            *why = QStringLiteral("cannot start the sound server client");
            return false;
        }
        {
            PulseLoopLock loopLock(m_loop);
            m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Sayo");
            if (!m_context) {
                *why = QStringLiteral("cannot start the sound server client");
                return false;
            }
            // The state callback opens the record stream once the context is ready.
            pa_context_set_state_callback(m_context, &PulseInput::onContextState, this);
            if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                *why = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
                return false;
            }
        }
        // Started only after the context is set up, so the callbacks run on the mainloop thread
        // from here on.
        if (pa_threaded_mainloop_start(m_loop) < 0) {
            *why = QStringLiteral("cannot start the sound server client");
            return false;
        }
        // Woken by onStreamState or fail(); each wait is cut at PollMs, so stop() and the 2000 ms
        // deadline are seen within about 100 ms.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectMs);
        std::unique_lock lock(m_lock);
        while (!m_recording && !m_failed && !stopping() && std::chrono::steady_clock::now() < deadline)
            m_arrived.wait_for(lock, std::chrono::milliseconds(PollMs));
        if (m_recording && !m_failed)
            return true;
        *why = m_reason.isEmpty() ? QStringLiteral("the sound server does not answer") : m_reason;
        return false;
    }

    // Never waits for the server: a frozen one is simply let go.
    void disconnect()
    {
        if (!m_loop)
            return;
        {
            PulseLoopLock loopLock(m_loop);
            if (m_stream) {
                // Callbacks are cleared first, so none reaches this object for a stream that is
                // being let go.
                pa_stream_set_state_callback(m_stream, nullptr, nullptr);
                pa_stream_set_read_callback(m_stream, nullptr, nullptr);
                pa_stream_disconnect(m_stream);
                pa_stream_unref(m_stream);
                m_stream = nullptr;
            }
            releasePulseContext(m_context);
        }
        freePulseLoop(m_loop);
    }

    // Mainloop thread, from here on.
    void fail(const QString& reason)
    {
        // Only the first reason is kept, because a context failure usually also fails its stream.
        // The notify wakes both connect() and read().
        std::lock_guard lock(m_lock);
        m_failed = true;
        if (m_reason.isEmpty())
            m_reason = reason;
        m_arrived.notify_all();
    }

    void openStream()
    {
        // The server's format is already the one read() hands out, so samples go into the deque
        // unconverted.
        const pa_sample_spec spec{PA_SAMPLE_S16LE, SampleRate, 1};
        m_stream = pa_stream_new(m_context, "speech input", &spec, nullptr);
        if (!m_stream) {
            fail(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
            return;
        }
        pa_stream_set_state_callback(m_stream, &PulseInput::onStreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseInput::onReadable, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // 1600 samples × 2 bytes = 3200 bytes per fragment, matching one read() chunk; maxlength
        // -1 leaves the limit to the server.
        attr.fragsize = static_cast<std::uint32_t>(ChunkSamples * sizeof(std::int16_t));
        if (pa_stream_connect_record(m_stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY) < 0)
            fail(QString::fromUtf8(pa_strerror(pa_context_errno(m_context))));
    }

    static void onContextState(pa_context* c, void* self)
    {
        auto* in = static_cast<PulseInput*>(self);
        const pa_context_state_t state = pa_context_get_state(c);
        // The stream check keeps a context that reports ready again from opening a second stream.
        if (state == PA_CONTEXT_READY && !in->m_stream)
            in->openStream();
        else if (!PA_CONTEXT_IS_GOOD(state))
            in->fail(QString::fromUtf8(pa_strerror(pa_context_errno(c))));
    }

    static void onStreamState(pa_stream* s, void* self)
    {
        auto* in = static_cast<PulseInput*>(self);
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY) {
            std::lock_guard lock(in->m_lock);
            // Ends the wait in connect() with success.
            in->m_recording = true;
            in->m_arrived.notify_all();
        } else if (!PA_STREAM_IS_GOOD(state)) {
            in->fail(QString::fromUtf8(pa_strerror(pa_context_errno(in->m_context))));
        }
    }

    static void onReadable(pa_stream* s, size_t, void* self)
    {
        auto* in = static_cast<PulseInput*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        // Takes every fragment that is ready, not just one per callback: 3200 bytes become 1600
        // samples.
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            std::lock_guard lock(in->m_lock);
            const std::size_t count = bytes / sizeof(std::int16_t);
            if (data) {
                const auto* samples = static_cast<const std::int16_t*>(data);
                in->m_buffer.insert(in->m_buffer.end(), samples, samples + count);
            } else {
                in->m_buffer.insert(in->m_buffer.end(), count, 0); // a hole in the stream
            }
            // A capture thread that falls behind loses the oldest audio, not the newest.
            if (in->m_buffer.size() > MaxBuffered)
                in->m_buffer.erase(in->m_buffer.begin(),
                    in->m_buffer.begin() + static_cast<std::ptrdiff_t>(in->m_buffer.size() - MaxBuffered));
            in->m_arrived.notify_all();
            // Each peeked fragment must be dropped before the next one can be peeked.
            pa_stream_drop(s);
        }
    }

    static constexpr int ConnectMs = 2000;
    // 16000 × 5 = 80000 samples, five seconds; with 80000 buffered, 1600 more push out the oldest
    // 1600.
    static constexpr std::size_t MaxBuffered = static_cast<std::size_t>(SampleRate) * 5;

    // Only the thread that connects or reconnects sets these three.
    pa_threaded_mainloop* m_loop = nullptr; // capture thread (or the opener) only
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;

    // Shared with the mainloop thread.
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<std::int16_t> m_buffer;
    bool m_recording = false;
    // Set by fail() and by a failed reconnect(); read() then reports lost until connect() clears
    // it.
    bool m_failed = false;
    QString m_reason;
};

// A FIFO or raw file of 16 kHz 16-bit mono samples.
class RawInput : public AudioInput {
public:
    static std::unique_ptr<AudioInput> create(const QString& path, QString* error)
    {
        // Non-blocking, so that opening a FIFO does not wait for its writer.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            *error = QStringLiteral("cannot read %1").arg(path);
            return nullptr;
        }
        // Tells a FIFO from a plain file, because an empty read means different things for the
        // two.
        struct stat st { };
        fstat(fd, &st);
        return std::unique_ptr<AudioInput>(new RawInput(fd, S_ISFIFO(st.st_mode), path));
    }
    ~RawInput() override
    {
        // Stops the capture thread before the descriptor it reads from is closed.
        stop();
        ::close(m_fd);
    }

protected:
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end, bool*) override
    {
        pollfd p{m_fd, POLLIN, 0};
        // A hang-up still goes on to read(), so a FIFO whose writer left can read 0 and end.
        if (::poll(&p, 1, PollMs) <= 0 && !(p.revents & POLLHUP))
            return 0;
        auto* bytes = reinterpret_cast<char*>(buffer);
        std::size_t have = m_carry.size();
        std::copy(m_carry.begin(), m_carry.end(), bytes);
        // Carried bytes go first and the read fills the rest of capacity × 2 bytes: 3199 when one
        // byte is carried.
        const ssize_t n = ::read(m_fd, bytes + have, capacity * sizeof(std::int16_t) - have);
        if (n <= 0) {
            // A FIFO without a writer reads as empty: it has ended once a writer came and went.
            if (n == 0 && (!m_fifo || m_sawData))
                *end = true;
            else if (m_fifo)
                ::usleep(PollMs * 1000);
            return 0;
        }
        m_sawData = true;
        have += static_cast<std::size_t>(n);
        // With one carried byte and 2000 read, have is 2001: 1000 samples go out and one byte
        // stays for next time.
        m_carry.assign(bytes + (have - have % 2), bytes + have); // half a sample waits for the rest
        return have / 2;
    }

private:
    RawInput(int fd, bool fifo, const QString& path)
        : m_fd(fd)
        , m_fifo(fifo)
    {
        m_description = path;
    }
    int m_fd;
    bool m_fifo;
    bool m_sawData = false;
    // Never more than one byte between calls.
    std::vector<char> m_carry;
};

// A WAV file must have a header within bounds; other files are left to libsndfile. False also when unreadable.
bool saneWavHeader(const QString& path)
{
    // 1 << 20 bytes, one MiB.
    constexpr qint64 HeaderBytes = 1 << 20; // the fmt and data chunks come first in any sane file
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(HeaderBytes);
    // Files that are not WAV pass here; libsndfile decides whether it can read them.
    if (!looksLikeWav(head.constData(), static_cast<std::size_t>(head.size())))
        return true;
    return parseWavHeader(
        head.constData(), static_cast<std::size_t>(head.size()), static_cast<std::uint64_t>(file.size()))
        .has_value();
}

// A sound file (WAV and the other formats libsndfile reads), mixed to mono and resampled to 16 kHz.
class SoundFileInput : public AudioInput {
public:
    static std::unique_ptr<AudioInput> create(const QString& path, QString* error)
    {
        const QString unreadable = QStringLiteral("%1 is not a sound file this program can read").arg(path);
        // A WAV whose header does not parse within bounds, or a file that cannot be opened, stops
        // here before libsndfile sees it.
        if (!saneWavHeader(path)) {
            *error = unreadable;
            return nullptr;
        }
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        // Every buffer below is sized from the header: other formats are held to the same bounds.
        if (file
            && (info.samplerate < audiolimits::MinRate || info.samplerate > audiolimits::MaxRate || info.channels < 1
                || info.channels > audiolimits::MaxChannels)) {
            sf_close(file);
            file = nullptr;
        }
        if (!file) {
            *error = unreadable;
            return nullptr;
        }
        soxr_error_t failure = nullptr;
        // One channel in and out, since read() mixes to mono before resampling.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_t resampler = soxr_create(info.samplerate, SampleRate, 1, &failure, &io, &quality, nullptr);
        if (failure) {
            sf_close(file);
            *error = QStringLiteral("cannot resample %1").arg(path);
            return nullptr;
        }
        return std::unique_ptr<AudioInput>(new SoundFileInput(file, info, resampler, path));
    }
    ~SoundFileInput() override
    {
        // Stops the capture thread before the resampler and file it uses are freed.
        stop();
        soxr_delete(m_resampler);
        sf_close(m_file);
    }

protected:
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end, bool*) override
    {
        // Input frames that resample to about capacity: 44100 Hz with capacity 1600 gives 4410
        // frames, 8000 Hz gives 800; never fewer than 1.
        const std::size_t frames = std::max<std::size_t>(1, capacity * m_info.samplerate / SampleRate);
        std::vector<float> interleaved(frames * static_cast<std::size_t>(m_info.channels));
        // Once the file has ended, no more reads; later calls only flush the resampler.
        const sf_count_t got = m_eof ? 0 : sf_readf_float(m_file, interleaved.data(), static_cast<sf_count_t>(frames));
        std::vector<float> mono(static_cast<std::size_t>(got));
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < m_info.channels; ++c)
                sum += interleaved[static_cast<std::size_t>(i * m_info.channels + c)];
            // The channels are averaged: a stereo frame of 0.2 and 0.4 becomes 0.3.
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(m_info.channels);
        }
        // A short read marks the end; that read's frames are still resampled below.
        m_eof = m_eof || got < static_cast<sf_count_t>(frames);
        std::vector<float> out(capacity);
        std::size_t done = 0;
        // After the last input, a null buffer flushes what the resampler still holds.
        soxr_process(
            m_resampler, m_eof && got == 0 ? nullptr : mono.data(), mono.size(), nullptr, out.data(), capacity, &done);
        for (std::size_t i = 0; i < done; ++i)
            buffer[i] = toSample(out[i]);
        // The end is told only after the resampler has given up all it held, so the tail is
        // delivered first.
        if (m_eof && got == 0 && done == 0)
            *end = true;
        return done;
    }

private:
    SoundFileInput(SNDFILE* file, SF_INFO info, soxr_t resampler, const QString& path)
        : m_file(file)
        , m_info(info)
        , m_resampler(resampler)
    {
        m_description = path;
    }
    SNDFILE* m_file;
    SF_INFO m_info;
    soxr_t m_resampler;
    bool m_eof = false;
};

} // namespace

std::unique_ptr<AudioInput> AudioInput::open(const QString& source, bool realTime, QString* error)
{
    std::unique_ptr<AudioInput> input;
    if (source.isEmpty()) {
        input = PulseInput::create(error);
    } else {
        const QFileInfo info(source);
        const QString suffix = info.suffix().toLower();
        struct stat st { };
        // stat, because a FIFO is routed by type whatever its name or suffix.
        const bool fifo = ::stat(QFile::encodeName(source).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
        if (!fifo && !info.exists())
            *error = QStringLiteral("%1 does not exist").arg(source);
        else if (fifo || suffix == QLatin1String("raw") || suffix == QLatin1String("pcm"))
            input = RawInput::create(source, error);
        else
            input = SoundFileInput::create(source, error);
    }
    if (input)
        input->m_realTime = realTime && !source.isEmpty();
    return input;
}

AudioInput::~AudioInput()
{
    // Derived destructors have already stopped the thread; a second stop() finds it unjoinable and
    // only sets the flag.
    stop();
}

bool AudioInput::start(Sink sink, Events events)
{
    // Also after stop(), start() can run again, because a joined thread is no longer joinable.
    if (m_thread.joinable())
        return false;
    m_stop = false;
    // The thread owns the sink and events, so run() may hold references to them while it runs.
    m_thread = std::thread([this, sink = std::move(sink), events = std::move(events)] { run(sink, events); });
    return true;
}

std::optional<std::vector<std::int16_t>> AudioInput::readToEnd(int timeoutMs)
{
    std::mutex lock;
    std::vector<std::int16_t> samples;
    // The mutex guards samples while the capture thread appends to them.
    const bool started = start([&](const std::int16_t* s, std::size_t n) {
        std::lock_guard<std::mutex> guard(lock);
        samples.insert(samples.end(), s, s + n);
    });
    if (!started)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Polls every 5 ms; a failure also sets m_finished, so the loop ends then as well.
    while (!m_finished && (timeoutMs < 0 || std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Joins the thread before samples is returned, so no sink call can still touch it.
    stop();
    return samples;
}

void AudioInput::stop()
{
    {
        // Setting the flag under the mutex pause() waits on means its predicate cannot miss the
        // notify.
        std::lock_guard lock(m_stopLock);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool AudioInput::pause(int ms)
{
    std::unique_lock lock(m_stopLock);
    // True only when the whole ms passed without stop().
    return !m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
}

void AudioInput::run(const Sink& sink, const Events& events)
{
    // The thread's one handler: a failure is told and ends the capture, never the process.
    bool ended = true; // a failure ends the capture as the end of a file would
    runGuardedWorker(events.failure, "audio capture", [&] { ended = capture(sink, events); });
    // capture() returns false when stop() ended it, so finished() stays false after a plain stop.
    if (ended)
        m_finished = true;
}

bool AudioInput::capture(const Sink& sink, const Events& events)
{
    std::vector<std::int16_t> buffer(ChunkSamples);
    const auto started = std::chrono::steady_clock::now();
    std::int64_t delivered = 0;
    int retryMs = FirstRetryMs;
    bool connected = true;
    while (!m_stop) {
        bool end = false;
        bool lost = false;
        const std::size_t n = read(buffer.data(), buffer.size(), &end, &lost);
        if (n > 0) {
            sink(buffer.data(), n);
            delivered += static_cast<std::int64_t>(n);
            // Sleeps until the delivered audio's time: 1600 samples sent means 100 ms after the
            // start, 16000 means one second.
            if (m_realTime) // a file plays no faster than it would be spoken
                std::this_thread::sleep_until(started + std::chrono::milliseconds(delivered * 1000 / SampleRate));
        }
        if (end)
            return true;
        if (!lost)
            continue;
        // One report per outage, not one per failed try.
        if (connected)
            callHandler(events.connection, false);
        connected = false;
        // A stop() during the back-off ends the capture.
        if (!pause(retryMs))
            return false;
        if (reconnect()) {
            connected = true;
            retryMs = FirstRetryMs;
            callHandler(events.connection, true);
        } else {
            // Tries come after 250, 500, 1000, 2000 and 4000 ms, then every 5000 ms, and go back
            // to 250 once a try succeeds.
            retryMs = std::min(retryMs * 2, LastRetryMs);
        }
    }
    return false;
}

} // namespace sayo
