#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sayo {

/// The one audio input of the recognizer: 16 kHz, 16-bit, mono samples from
/// the microphone through the sound server, from a WAV file (any rate and
/// channel count, converted), or from a FIFO or raw file of 16 kHz 16-bit
/// mono audio.
///
/// When the sound server goes away (a restart, an upgrade) the microphone
/// reconnects on its own, retrying after 0.25 s, then twice as long each time
/// up to 5 s, and says so through Events::connection.
///
/// Threading: open(), start(), stop() and the destructor are called on one
/// thread (the engine's); the sink and the events run on the input's own
/// capture thread, in order, with chunks of about 100 ms. stop() returns
/// within about 200 ms even when a FIFO has no writer, the microphone
/// delivers nothing or the sound server is frozen.
class AudioInput {
public:
    using Sink = std::function<void(const std::int16_t* samples, std::size_t count)>;
    /// What the capture thread tells besides samples; each may be empty.
    struct Events {
        /// The sound server went away (false; the input keeps retrying) or is back (true).
        std::function<void(bool connected)> connection;
        /// A failure (an exception from the sink or the reader) ended the capture: one line
        /// `error audio capture: WHAT`. finished() is true afterwards.
        std::function<void(const QString& line)> failure;
    };
    static constexpr int SampleRate = 16000;
    static constexpr int FirstRetryMs = 250;
    static constexpr int LastRetryMs = 5000;

    /// source: empty for the default microphone, else a path. Null with a
    /// one-line reason when it cannot be opened. realTime paces a file at the
    /// speed it would be spoken (for demos); otherwise it is read at once.
    static std::unique_ptr<AudioInput> open(const QString& source, bool realTime, QString* error);
    virtual ~AudioInput();

    /// Starts delivering to sink; false when already started.
    bool start(Sink sink, Events events = {});
    /// Stops delivering and joins the capture thread.
    void stop();
    /// Reads a file or FIFO to its end (or until timeoutMs, -1 for no limit)
    /// and returns every sample; false when already started.
    std::optional<std::vector<std::int16_t>> readToEnd(int timeoutMs);
    /// True once a file or FIFO has reached its end (the microphone never ends) or a failure ended the capture.
    bool finished() const { return m_finished; }
    /// What this input reads, for messages: "microphone", a path.
    QString describe() const { return m_description; }

protected:
    AudioInput() = default;
    /// Reads the next chunk into buffer (up to capacity samples); 0 with
    /// *end set at the end, 0 without it when nothing arrived in time.
    /// A sound server's input sets *lost instead when the server went away.
    virtual std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end, bool* lost) = 0;
    /// Capture thread, after read() set *lost: tries once to reach the server again.
    virtual bool reconnect() { return false; }
    /// True once stop() was asked: long waits of read() and reconnect() end early.
    bool stopping() const { return m_stop; }

    QString m_description;
    bool m_realTime = false;

private:
    void run(const Sink& sink, const Events& events);
    /// True when the source ended, false when stop() came.
    bool capture(const Sink& sink, const Events& events);
    /// Waits ms unless stop() comes first; false when it came.
    bool pause(int ms);

    std::thread m_thread;
    std::mutex m_stopLock;
    std::condition_variable m_stopped;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
};

} // namespace sayo
