#include "AudioInput.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <sndfile.h>
#include <soxr.h>

namespace sayo {

namespace {

constexpr std::size_t ChunkSamples = AudioInput::SampleRate / 10; // 100 ms
constexpr int PollMs = 100;

std::int16_t toSample(float v)
{
    return static_cast<std::int16_t>(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
}

// The default microphone through the sound server.
class PulseInput : public AudioInput {
public:
    static std::unique_ptr<AudioInput> create(QString* error)
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, SampleRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(ChunkSamples * sizeof(std::int16_t));
        int code = 0;
        pa_simple* s
            = pa_simple_new(nullptr, "Sayo", PA_STREAM_RECORD, nullptr, "speech input", &spec, nullptr, &attr, &code);
        if (!s) {
            *error = QStringLiteral("no microphone: %1").arg(QString::fromUtf8(pa_strerror(code)));
            return nullptr;
        }
        auto input = std::unique_ptr<PulseInput>(new PulseInput(s));
        return input;
    }
    ~PulseInput() override
    {
        stop();
        pa_simple_free(m_stream);
    }

protected:
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end) override
    {
        int code = 0;
        if (pa_simple_read(m_stream, buffer, capacity * sizeof(std::int16_t), &code) < 0) {
            *end = true; // the server went away
            return 0;
        }
        return capacity;
    }

private:
    explicit PulseInput(pa_simple* s)
        : m_stream(s)
    {
        m_description = QStringLiteral("microphone");
    }
    pa_simple* m_stream;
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
        struct stat st { };
        fstat(fd, &st);
        return std::unique_ptr<AudioInput>(new RawInput(fd, S_ISFIFO(st.st_mode), path));
    }
    ~RawInput() override
    {
        stop();
        ::close(m_fd);
    }

protected:
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end) override
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, PollMs) <= 0 && !(p.revents & POLLHUP))
            return 0;
        auto* bytes = reinterpret_cast<char*>(buffer);
        std::size_t have = m_carry.size();
        std::copy(m_carry.begin(), m_carry.end(), bytes);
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
    std::vector<char> m_carry;
};

// A sound file (WAV and the other formats libsndfile reads), mixed to mono and resampled to 16 kHz.
class SoundFileInput : public AudioInput {
public:
    static std::unique_ptr<AudioInput> create(const QString& path, QString* error)
    {
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!file) {
            *error = QStringLiteral("%1 is not a sound file this program can read").arg(path);
            return nullptr;
        }
        soxr_error_t failure = nullptr;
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
        stop();
        soxr_delete(m_resampler);
        sf_close(m_file);
    }

protected:
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool* end) override
    {
        const std::size_t frames = std::max<std::size_t>(1, capacity * m_info.samplerate / SampleRate);
        std::vector<float> interleaved(frames * static_cast<std::size_t>(m_info.channels));
        const sf_count_t got = m_eof ? 0 : sf_readf_float(m_file, interleaved.data(), static_cast<sf_count_t>(frames));
        std::vector<float> mono(static_cast<std::size_t>(got));
        for (sf_count_t i = 0; i < got; ++i) {
            float sum = 0;
            for (int c = 0; c < m_info.channels; ++c)
                sum += interleaved[static_cast<std::size_t>(i * m_info.channels + c)];
            mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(m_info.channels);
        }
        m_eof = m_eof || got < static_cast<sf_count_t>(frames);
        std::vector<float> out(capacity);
        std::size_t done = 0;
        // After the last input, a null buffer flushes what the resampler still holds.
        soxr_process(
            m_resampler, m_eof && got == 0 ? nullptr : mono.data(), mono.size(), nullptr, out.data(), capacity, &done);
        for (std::size_t i = 0; i < done; ++i)
            buffer[i] = toSample(out[i]);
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
    stop();
}

bool AudioInput::start(Sink sink)
{
    if (m_thread.joinable())
        return false;
    m_stop = false;
    m_thread = std::thread([this, sink = std::move(sink)] { run(sink); });
    return true;
}

std::optional<std::vector<std::int16_t>> AudioInput::readToEnd(int timeoutMs)
{
    std::mutex lock;
    std::vector<std::int16_t> samples;
    const bool started = start([&](const std::int16_t* s, std::size_t n) {
        std::lock_guard<std::mutex> guard(lock);
        samples.insert(samples.end(), s, s + n);
    });
    if (!started)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_finished && (timeoutMs < 0 || std::chrono::steady_clock::now() < deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop();
    return samples;
}

void AudioInput::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void AudioInput::run(Sink sink)
{
    std::vector<std::int16_t> buffer(ChunkSamples);
    const auto started = std::chrono::steady_clock::now();
    std::int64_t delivered = 0;
    while (!m_stop) {
        bool end = false;
        const std::size_t n = read(buffer.data(), buffer.size(), &end);
        if (n > 0) {
            sink(buffer.data(), n);
            delivered += static_cast<std::int64_t>(n);
            if (m_realTime) // a file plays no faster than it would be spoken
                std::this_thread::sleep_until(started + std::chrono::milliseconds(delivered * 1000 / SampleRate));
        }
        if (end) {
            m_finished = true;
            return;
        }
    }
}

} // namespace sayo
