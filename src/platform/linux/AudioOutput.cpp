#include "AudioOutput.h"

#include "PulseLoopLock.h"

#include <QElapsedTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sayo {

namespace {

// A server that does not answer within this time counts as absent.
constexpr pa_usec_t ConnectTimeout = 2 * PA_USEC_PER_SEC;
// Small enough that a pause or a purge is heard at once.
constexpr int TargetLatencyMs = 50;
// After the server went away: the first retry, doubled after each failure up to the last.
constexpr int FirstRetryMs = 250;
constexpr int LastRetryMs = 5000;
// A finished stream counts as heard this long after its last sample was due, whatever the server says: a frozen
// server must not hold whatever waits on the stream.
constexpr qint64 DrainGraceMs = 2000;
// A server that has samples to play and plays none of them for this long has stopped answering.
constexpr qint64 StallMs = 2000;
// The samples already handed over are let go in steps of at least this many.
constexpr size_t CompactSamples = 1 << 16;

/// No sound server: the clock runs in real time, less the time spent paused.
class PacedOutput final : public AudioOutput {
public:
    explicit PacedOutput(int rate)
        : m_rate(rate)
    {
    }

    bool hasSoundServer() const override { return false; }

    void start() override
    {
        m_appended = 0;
        m_finished = false;
        m_pausedMs = 0;
        m_clock.start();
        if (m_paused)
            m_pauseStart = 0;
    }
    void append(const std::int16_t*, std::int64_t count) override { m_appended += std::max<std::int64_t>(count, 0); }
    void finish() override { m_finished = true; }
    void setGain(double) override { }
    std::int64_t truncate(std::int64_t keep) override
    {
        m_appended = std::clamp(keep, playedSamples(), m_appended);
        m_finished = false;
        return m_appended;
    }
    void stop() override
    {
        m_appended = 0;
        m_finished = false;
        m_clock.invalidate();
    }

    void setPaused(bool paused) override
    {
        if (paused == m_paused)
            return;
        m_paused = paused;
        const qint64 now = m_clock.isValid() ? m_clock.elapsed() : 0;
        if (paused)
            m_pauseStart = now;
        else
            m_pausedMs += now - m_pauseStart;
    }

    std::int64_t playedSamples() override
    {
        if (!m_clock.isValid())
            return 0;
        const qint64 ms = (m_paused ? m_pauseStart : m_clock.elapsed()) - m_pausedMs;
        return std::clamp<std::int64_t>(ms * m_rate / 1000, 0, m_appended);
    }

    bool drained() override { return m_finished && playedSamples() >= m_appended; }

private:
    int m_rate;
    QElapsedTimer m_clock;
    std::int64_t m_appended = 0;
    bool m_finished = false;
    bool m_paused = false;
    qint64 m_pauseStart = 0;
    qint64 m_pausedMs = 0;
};

/// Playback through PulseAudio: one pa_stream per speech stream, fed from the
/// mainloop thread as the server asks for data. The stream's samples form a
/// timeline: m_pending holds [m_pendingBase, m_appended), m_written is the next
/// one to hand over. While the server is away (or stops answering) the clock is
/// paced in real time and passes samples by; the mainloop thread reconnects with
/// a growing back-off and reopens the stream at the paced place.
class PulseOutput final : public AudioOutput {
public:
    explicit PulseOutput(int rate)
        : m_rate(rate)
    {
        m_clock.start();
    }

    ~PulseOutput() override
    {
        if (!m_loop)
            return;
        {
            PulseLoopLock lock(m_loop);
            dropStream();
            cancelTimer();
            releasePulseContext(m_context);
        }
        freePulseLoop(m_loop);
    }

    /// Connects to the default server; false with the reason when none answers.
    bool connect(QString* why)
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop) {
            *why = QStringLiteral("cannot start the sound server client");
            return false;
        }
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Sayo");
        if (!m_context || pa_threaded_mainloop_start(m_loop) < 0) {
            *why = QStringLiteral("cannot start the sound server client");
            return false;
        }
        PulseLoopLock lock(m_loop);
        pa_context_set_state_callback(m_context, &PulseOutput::onContextState, this);
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            *why = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
            return false;
        }
        pa_time_event* timer
            = pa_context_rttime_new(m_context, pa_rtclock_now() + ConnectTimeout, &PulseOutput::onTimeout, this);
        const bool ok = waitConnected(why);
        if (timer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
        m_connected = ok; // from now on a lost server is reconnected
        return ok;
    }

    bool hasSoundServer() const override { return true; }

    void start() override
    {
        PulseLoopLock lock(m_loop);
        dropStream();
        m_active = true;
        if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
            openStream();
        else
            toPacing(0, true); // heard once the server is back
    }

    void append(const std::int16_t* samples, std::int64_t count) override
    {
        if (count <= 0 || !samples)
            return;
        PulseLoopLock lock(m_loop);
        m_pending.insert(m_pending.end(), samples, samples + count);
        m_appended += count;
        feed();
    }

    void finish() override
    {
        PulseLoopLock lock(m_loop);
        m_finished = true;
        armDrainDeadline();
        feed();
    }

    void stop() override
    {
        PulseLoopLock lock(m_loop);
        dropStream();
    }

    void setPaused(bool paused) override
    {
        PulseLoopLock lock(m_loop);
        if (paused == m_paused)
            return;
        if (m_pacing) {
            m_pacedFrom = pacedPosition();
            if (paused)
                m_pacedClock.invalidate();
            else
                m_pacedClock.start();
        }
        m_paused = paused;
        m_stallSince = -1;
        armDrainDeadline();
        if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            if (pa_operation* op = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
                pa_operation_unref(op);
        }
    }

    void setGain(double gain) override
    {
        PulseLoopLock lock(m_loop);
        m_gain = std::clamp(gain, 0.0, 1.0);
    }

    std::int64_t truncate(std::int64_t keep) override
    {
        PulseLoopLock lock(m_loop);
        if (m_drainAsked)
            return -1;
        playedLocked(); // a paced clock passes its samples by first
        const std::int64_t end = std::clamp(keep, m_written, m_appended);
        m_pending.resize(static_cast<size_t>(end - m_pendingBase));
        m_appended = end;
        m_finished = false;
        m_drainBy = -1;
        return end;
    }

    std::int64_t playedSamples() override
    {
        PulseLoopLock lock(m_loop);
        return playedLocked();
    }

    bool drained() override
    {
        PulseLoopLock lock(m_loop);
        if (m_finished && m_drainBy >= 0 && m_clock.elapsed() > m_drainBy)
            m_drainDone = true; // the server stopped answering
        // The drain reply comes only once the sink's whole buffer has played
        // out, which on some sinks is seconds after the last sample was heard.
        return m_finished && (m_drainDone || playedLocked() >= m_appended);
    }

private:
    // Lock held, during connect(): waits for the first answer.
    bool waitConnected(QString* why)
    {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state) || m_timedOut) {
                *why = m_timedOut ? QStringLiteral("the sound server does not answer")
                                  : QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
                return false;
            }
            pa_threaded_mainloop_wait(m_loop);
        }
    }

    // Lock held. The finished stream's last sample is due after what is left has played; none while paused.
    void armDrainDeadline()
    {
        m_drainBy = -1;
        if (m_finished && !m_paused)
            m_drainBy = m_clock.elapsed() + (m_appended - playedLocked()) * 1000 / m_rate + DrainGraceMs;
    }

    std::int64_t pacedPosition() const
    {
        const qint64 ms = m_pacedClock.isValid() ? m_pacedClock.elapsed() : 0;
        return m_pacedFrom + ms * m_rate / 1000;
    }

    // Lock held. The stream goes on without sound from sample from; reopened when the server is back if reopen.
    void toPacing(std::int64_t from, bool reopen)
    {
        releaseStream();
        m_pacing = true;
        m_streamWanted = reopen;
        m_pacedFrom = from;
        m_stallSince = -1;
        if (m_paused)
            m_pacedClock.invalidate();
        else
            m_pacedClock.start();
    }

    // Lock held, context ready.
    void openStream()
    {
        m_streamWanted = false;
        const pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(m_rate), 1};
        m_stream = pa_stream_new(m_context, "Sayo speech", &spec, nullptr);
        if (!m_stream) {
            toPacing(m_written, false);
            return;
        }
        m_pacing = false;
        m_streamBase = m_written;
        m_stallSince = -1;
        pa_stream_set_state_callback(m_stream, &PulseOutput::onStreamState, this);
        pa_stream_set_write_callback(m_stream, &PulseOutput::onWritable, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(TargetLatencyMs * PA_USEC_PER_MSEC, &spec));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(-1);
        int flags = PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY;
        if (m_paused)
            flags |= PA_STREAM_START_CORKED;
        if (pa_stream_connect_playback(
                m_stream, nullptr, &attr, static_cast<pa_stream_flags_t>(flags), nullptr, nullptr)
            < 0)
            toPacing(m_written, false);
    }

    // Lock held. Where playback of the current stream is, from the server or the paced clock.
    std::int64_t playedLocked()
    {
        if (m_drainDone)
            return m_appended;
        std::int64_t now = m_lastPlayed;
        if (m_pacing) {
            now = std::min(pacedPosition(), m_appended);
            m_written = std::max(m_written, now); // passed by: never handed to a server
            compact();
        } else if (m_stream) {
            // Fresh timing at every look: interpolation runs ahead while the
            // server has not begun to play, and automatic updates grow sparse.
            if (!m_timingAsked && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
                if (pa_operation* op = pa_stream_update_timing_info(m_stream, &PulseOutput::onTiming, this)) {
                    m_timingAsked = true;
                    pa_operation_unref(op);
                }
            }
            pa_usec_t usec = 0;
            if (pa_stream_get_time(m_stream, &usec) >= 0)
                now = m_streamBase + static_cast<std::int64_t>(usec * static_cast<pa_usec_t>(m_rate) / PA_USEC_PER_SEC);
        }
        now = std::min(std::max(now, m_lastPlayed), m_appended); // never back, never past what was given
        watchStall(now);
        m_lastPlayed = now;
        return now;
    }

    // Lock held. A server that takes samples but plays none of them for a while has stopped answering: the
    // stream goes on paced, and the connection is made anew.
    void watchStall(std::int64_t now)
    {
        if (!m_stream || m_paused || now != m_lastPlayed || m_written <= now) {
            m_stallSince = -1;
            return;
        }
        if (m_stallSince < 0) {
            m_stallSince = m_clock.elapsed();
        } else if (m_clock.elapsed() - m_stallSince > StallMs) {
            toPacing(now, true);
            lost();
        }
    }

    // Lock held. Lets go of the samples behind the next one to hand over, in large steps.
    void compact()
    {
        const auto behind = static_cast<size_t>(m_written - m_pendingBase);
        if (behind < CompactSamples || behind < m_pending.size() / 2)
            return;
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(behind));
        m_pendingBase = m_written;
    }

    // Lock held. Writes what the server has room for; drains at the end.
    void feed()
    {
        if (!m_stream || pa_stream_get_state(m_stream) != PA_STREAM_READY)
            return;
        const size_t room = pa_stream_writable_size(m_stream);
        const auto left = static_cast<size_t>(m_appended - m_written);
        const size_t count = std::min(room == static_cast<size_t>(-1) ? 0 : room / sizeof(std::int16_t), left);
        if (count > 0) {
            const std::int16_t* data = m_pending.data() + (m_written - m_pendingBase);
            if (m_gain < 1.0) {
                m_scaled.assign(data, data + count);
                for (std::int16_t& v : m_scaled)
                    v = static_cast<std::int16_t>(std::lround(v * m_gain));
                data = m_scaled.data();
            }
            if (pa_stream_write(m_stream, data, count * sizeof(std::int16_t), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                toPacing(m_lastPlayed, false);
                return;
            }
            m_written += static_cast<std::int64_t>(count);
            compact();
        }
        if (m_finished && m_written == m_appended && !m_drainAsked) {
            m_drainAsked = true;
            if (pa_operation* op = pa_stream_drain(m_stream, &PulseOutput::onDrained, this))
                pa_operation_unref(op);
            else
                toPacing(m_lastPlayed, false);
        }
    }

    // Lock held. Lets the pa_stream go; what was appended is kept.
    void releaseStream()
    {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_write_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_drainAsked = false;
        m_timingAsked = false;
    }

    void cancelTimer()
    {
        if (m_timer)
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_timer);
        m_timer = nullptr;
    }

    // Lock held. Runs handler on the mainloop thread in ms.
    void arm(int ms, pa_time_event_cb_t handler)
    {
        cancelTimer();
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
        m_timer = pa_threaded_mainloop_get_api(m_loop)->time_new(
            pa_threaded_mainloop_get_api(m_loop), &when, handler, this);
    }

    // Lock held. The server went away (or would not answer a reconnect): the stream in hand goes on paced and
    // is reopened when the server is back; the next try is due after the back-off.
    void lost()
    {
        if (m_active && !m_pacing)
            toPacing(m_lastPlayed, true);
        else if (m_active)
            m_streamWanted = true;
        arm(m_retryMs, &PulseOutput::onRetry);
        m_retryMs = std::min(m_retryMs * 2, LastRetryMs);
    }

    static void onRetry(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        out->cancelTimer();
        releasePulseContext(out->m_context);
        out->m_context = pa_context_new(pa_threaded_mainloop_get_api(out->m_loop), "Sayo");
        if (!out->m_context) {
            out->lost();
            return;
        }
        pa_context_set_state_callback(out->m_context, &PulseOutput::onContextState, out);
        if (pa_context_connect(out->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            out->lost();
            return;
        }
        out->arm(static_cast<int>(ConnectTimeout / PA_USEC_PER_MSEC), &PulseOutput::onRetryTimeout);
    }

    // A frozen server accepts the connection but never answers.
    static void onRetryTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        out->cancelTimer();
        out->lost();
    }

    // Lock held. Forgets the stream in hand and its samples.
    void dropStream()
    {
        releaseStream();
        m_active = false;
        m_streamWanted = false;
        m_pacing = false;
        m_drainBy = -1;
        m_stallSince = -1;
        m_pending.clear();
        m_pendingBase = 0;
        m_written = 0;
        m_appended = 0;
        m_streamBase = 0;
        m_lastPlayed = 0;
        m_finished = false;
        m_drainDone = false;
    }

    static void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        out->m_timedOut = true;
        pa_threaded_mainloop_signal(out->m_loop, 0);
    }

    static void onContextState(pa_context* c, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        pa_threaded_mainloop_signal(out->m_loop, 0);
        if (c != out->m_context || !out->m_connected)
            return; // connect() judges the first connection itself
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            out->cancelTimer();
            out->m_retryMs = FirstRetryMs;
            if (out->m_streamWanted) {
                out->playedLocked(); // the paced clock's place is where the stream goes on
                out->openStream();
            }
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            out->lost();
        }
    }

    static void onStreamState(pa_stream* s, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        if (s != out->m_stream)
            return;
        const pa_stream_state_t state = pa_stream_get_state(s);
        if (state == PA_STREAM_READY) {
            if (out->m_paused)
                if (pa_operation* op = pa_stream_cork(s, 1, nullptr, nullptr))
                    pa_operation_unref(op);
            out->feed();
        } else if (!PA_STREAM_IS_GOOD(state)) {
            // Reopened only when the context itself comes back: a stream the server refused would fail again.
            out->toPacing(out->m_lastPlayed, false);
        }
    }

    static void onWritable(pa_stream* s, size_t, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        if (s == out->m_stream)
            out->feed();
    }

    static void onTiming(pa_stream* s, int, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        if (s == out->m_stream)
            out->m_timingAsked = false;
    }

    static void onDrained(pa_stream* s, int success, void* self)
    {
        auto* out = static_cast<PulseOutput*>(self);
        if (s != out->m_stream)
            return;
        if (success)
            out->m_drainDone = true;
        else
            out->toPacing(out->m_lastPlayed, false);
    }

    int m_rate;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    pa_time_event* m_timer = nullptr; // the next reconnection, or the time-out of the one under way
    int m_retryMs = FirstRetryMs;
    bool m_connected = false; // the first connection succeeded
    bool m_timedOut = false;
    QElapsedTimer m_clock;
    double m_gain = 1.0;
    bool m_paused = false;
    std::vector<std::int16_t> m_scaled;

    // The current speech stream.
    bool m_active = false;       // between start() and stop()
    bool m_streamWanted = false; // to be (re)opened once the server is back
    bool m_pacing = false;       // no pa_stream: the clock runs in real time
    std::int64_t m_pacedFrom = 0;
    QElapsedTimer m_pacedClock; // invalid while paused
    std::vector<std::int16_t> m_pending;
    std::int64_t m_pendingBase = 0; // timeline place of m_pending[0]
    std::int64_t m_written = 0;     // next sample to hand over
    std::int64_t m_appended = 0;
    std::int64_t m_streamBase = 0; // timeline place where the pa_stream began
    std::int64_t m_lastPlayed = 0;
    qint64 m_stallSince = -1;
    qint64 m_drainBy = -1; // m_clock time after which a finished stream counts as heard
    bool m_finished = false;
    bool m_drainAsked = false;
    bool m_timingAsked = false;
    bool m_drainDone = false;
};

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::create(int sampleRate, QString* noServerReason)
{
    const int rate = std::max(sampleRate, 1);
    auto pulse = std::make_unique<PulseOutput>(rate);
    QString why;
    if (pulse->connect(&why))
        return pulse;
    pulse.reset();
    if (noServerReason)
        *noServerReason = why.isEmpty() ? QStringLiteral("no sound server") : why;
    return std::make_unique<PacedOutput>(rate);
}

} // namespace sayo
