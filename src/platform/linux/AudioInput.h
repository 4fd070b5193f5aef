#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace sayo {

/// The one audio input of the recognizer: 16 kHz, 16-bit, mono samples from
/// the microphone through the sound server, from a WAV file (any rate and
/// channel count, converted), or from a FIFO or raw file of 16 kHz 16-bit
/// mono audio.
///
/// Threading: open(), start(), stop() and the destructor are called on one
/// thread (the engine's); the sink runs on the input's own capture thread,
/// in order, with chunks of about 100 ms. stop() returns within about 200 ms
/// even when a FIFO has no writer or the microphone delivers nothing.
class AudioInput {
public:
    using Sink = std::function<void(const std::int16_t* samples, std::size_t count)>;
    static constexpr int SampleRate = 16000;

    /// source: empty for the default microphone, else a path. Null with a
    /// one-line reason when it cannot be opened. realTime paces a file at the
    /// speed it would be spoken (for demos); otherwise it is read at once.
    static std::unique_ptr<AudioInput> open(const QString& source, bool realTime, QString* error);
    virtual ~AudioInput();

    /// Starts delivering to sink; false when already started.
    bool start(Sink sink);
    /// Stops delivering and joins the capture thread.
    void stop();
    /// Reads a file or FIFO to its end (or until timeoutMs, -1 for no limit)
    /// and returns every sample; false when already started.
    std::optional<std::vector<std::int16_t>> readToEnd(int timeoutMs);
    /// True once a file or FIFO has reached its end (the microphone never ends).
    bool finished() const { return m_finished; }
    /// What this input reads, for messages: "microphone", a path.
    QString describe() const { return m_description; }

protected:
    AudioInput() = default;
    /// Reads the next chunk into buffer (up to capacity samples); 0 with
    /// *end set at the end, 0 without it when nothing arrived in time.
    virtual std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end) = 0;

    QString m_description;
    bool m_realTime = false;

private:
    void run(Sink sink);

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
};

} // namespace sayo
