// sayo-voice-driver: a stand-in microphone and a screen camera for runs of the real program.
//
//   sayo-voice-driver feed FIFO
//       Keeps FIFO (Sayo's --audio-in) fed with silence at the pace of a microphone and speaks sound files
//       into it. Commands, one a line on standard input:
//         say FILE   speak FILE (WAV in any format, or raw 16 kHz 16-bit mono), after at least a second of
//                    silence has been heard since the previous speech (or since the start)
//         quit       stop (so does the end of standard input)
//       Reports, one a line on standard output:
//         spoken FILE END_US   the reader has taken the last loud sample of FILE; END_US is that moment as
//                              microseconds since the epoch (CLOCK_REALTIME, comparable with `date +%s%6N`)
//         error FILE REASON    FILE could not be spoken
//   sayo-voice-driver grab FILE.png
//       Saves a picture of the whole X screen ($DISPLAY).
//
// Used by the voice tests, scripts/demo and bench/command_bench.sh.
#include "platform/linux/AudioInput.h"

#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace sayo;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int SampleRate = AudioInput::SampleRate;
constexpr std::size_t ChunkSamples = SampleRate / 100; // 10 ms: the pace of the feed
constexpr std::int64_t ChunkBytes = ChunkSamples * 2;
// Silence is only added while the reader keeps up; a reader that is not listening yet must not find seconds
// of stale audio in the pipe when it starts (it reads at the pace of speech, so a backlog would stay a delay).
constexpr std::int64_t MaxSilenceBacklog = 2 * ChunkBytes;
constexpr std::int64_t GapBytes = SampleRate * 2; // a second of silence heard before each utterance
constexpr int LoudSample = 300;                   // about -40 dBFS: quieter ends of a clip are not speech

std::int64_t realTimeMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void report(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// The speech of a sound file, without its quiet ends; empty with a reason when there is none.
std::vector<std::int16_t> loadSpeech(const std::string& path, std::string* error)
{
    QString reason;
    auto input = AudioInput::open(QFile::decodeName(path.c_str()), false, &reason);
    if (!input) {
        *error = reason.toStdString();
        return {};
    }
    std::vector<std::int16_t> samples = input->readToEnd(20000).value_or(std::vector<std::int16_t>{});
    auto loud = [](std::int16_t s) { return std::abs(static_cast<int>(s)) >= LoudSample; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    if (first >= last) {
        *error = "no speech in the file";
        return {};
    }
    return {first, last};
}

class Feeder {
public:
    explicit Feeder(int fd)
        : m_fd(fd)
    {
    }

    // Runs until "quit" or the end of standard input.
    int run()
    {
        auto next = SteadyClock::now();
        while (!m_quit) {
            const auto now = SteadyClock::now();
            if (now >= next) {
                writeChunk();
                next += std::chrono::microseconds(1000000 * ChunkSamples / SampleRate);
                if (now - next > std::chrono::milliseconds(200))
                    next = now; // the machine stalled: go on from here instead of rushing
            }
            checkConsumed();
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - SteadyClock::now());
            readCommands(static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 10)));
        }
        return 0;
    }

private:
    struct Clip {
        std::string path;
        std::vector<std::int16_t> samples;
    };

    std::int64_t backlog() const
    {
        int queued = 0;
        return ::ioctl(m_fd, FIONREAD, &queued) == 0 ? queued : 0;
    }
    std::int64_t consumed() const { return m_written - backlog(); }

    bool writeBytes(const void* data, std::int64_t size)
    {
        // At most PIPE_BUF bytes: the write is all or nothing.
        const ssize_t n = ::write(m_fd, data, static_cast<std::size_t>(size));
        if (n != size)
            return false;
        m_written += size;
        return true;
    }

    void writeChunk()
    {
        if (!m_speaking && !m_queue.empty() && consumed() - m_lastSpeechEnd >= GapBytes) {
            m_speaking = true;
            m_position = 0;
        }
        if (!m_speaking) {
            static const std::vector<std::int16_t> silence(ChunkSamples, 0);
            if (backlog() < MaxSilenceBacklog)
                writeBytes(silence.data(), ChunkBytes);
            return;
        }
        const Clip& clip = m_queue.front();
        const std::size_t count = std::min(ChunkSamples, clip.samples.size() - m_position);
        if (!writeBytes(clip.samples.data() + m_position, static_cast<std::int64_t>(count * 2)))
            return; // the pipe is full: the same chunk again on the next tick
        m_position += count;
        if (m_position < clip.samples.size())
            return;
        m_speaking = false;
        m_lastSpeechEnd = m_written;
        m_awaiting.push_back({clip.path, m_written});
        m_queue.pop_front();
    }

    void checkConsumed()
    {
        while (!m_awaiting.empty() && consumed() >= m_awaiting.front().second) {
            report("spoken " + m_awaiting.front().first + " " + std::to_string(realTimeMicros()));
            m_awaiting.pop_front();
        }
    }

    void readCommands(int timeoutMs)
    {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return;
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            if (n == 0 || (errno != EINTR && errno != EAGAIN))
                m_quit = true;
            return;
        }
        m_input.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = m_input.find('\n')) != std::string::npos) {
            handle(m_input.substr(0, end));
            m_input.erase(0, end + 1);
        }
    }

    void handle(const std::string& line)
    {
        if (line == "quit") {
            m_quit = true;
        } else if (line.rfind("say ", 0) == 0) {
            const std::string path = line.substr(4);
            std::string error;
            std::vector<std::int16_t> samples = loadSpeech(path, &error);
            if (samples.empty())
                report("error " + path + " " + error);
            else
                m_queue.push_back({path, std::move(samples)});
        } else if (!line.empty()) {
            report("error " + line + " unknown command");
        }
    }

    int m_fd;
    bool m_quit = false;
    std::string m_input;
    std::deque<Clip> m_queue;
    bool m_speaking = false;
    std::size_t m_position = 0;
    std::int64_t m_written = 0;
    std::int64_t m_lastSpeechEnd = 0;
    std::deque<std::pair<std::string, std::int64_t>> m_awaiting; // clip, byte count at its last sample
};

int feed(const char* fifo)
{
    // Read and write: opening never waits for Sayo, and Sayo never sees the writer go while this runs.
    const int fd = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "sayo-voice-driver: cannot open %s: %s\n", fifo, std::strerror(errno));
        return 1;
    }
    const int status = Feeder(fd).run();
    ::close(fd);
    return status;
}

int grab(int argc, char** argv, const char* file)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "sayo-voice-driver: no X display to grab\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture = screen ? screen->grabWindow(0) : QPixmap();
    if (picture.isNull() || !picture.save(QFile::decodeName(file), "PNG")) {
        std::fprintf(stderr, "sayo-voice-driver: cannot save the screen to %s\n", file);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "feed")
        return feed(argv[2]);
    if (mode == "grab")
        return grab(argc, argv, argv[2]);
    std::fprintf(stderr, "usage: sayo-voice-driver feed FIFO | grab FILE.png\n");
    return 2;
}
