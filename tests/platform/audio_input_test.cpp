/*
 * Tests the audio input layer. It checks WAV header parsing against malformed and cut-short
 * headers, and reading of every WAV encoding libsndfile writes. It also checks mixing and
 * resampling of files to 16 kHz mono, FIFO sources, and how the capture thread handles exceptions,
 * lost connections and stop. WavBytes builds a RIFF/WAVE image field by field, so each case can
 * make one header field disagree with the rest, while writeWav makes real files through
 * libsndfile. RestartingServer overrides read and reconnect, so the capture loop can be driven
 * without a sound server. The data that callbacks collect is guarded by mutexes because the
 * callbacks may run on a thread other than the test's.
 */
#include "platform/linux/AudioInput.h"
#include "platform/linux/WavHeader.h"
#include "support/SpokenAudio.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sayo;

namespace {

// Writes a 440 Hz sine at amplitude 0.5 as 16-bit PCM WAV, with the same value on every channel.
// ASSERT_NE in a void helper returns only from the helper, so a failed open records a fatal
// failure but the calling test keeps running.
void writeWav(const QString& path, int rate, int channels, double seconds)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // The frame count is truncated to a whole number, for example 44100 Hz × 1.0 s = 44100 frames.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> data(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]
                = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    // sf_writef_float counts frames, not samples, so the interleaved buffer holds frames ×
    // channels floats; libsndfile scales them into the 16-bit range on write.
    sf_writef_float(f, data.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

// A WAV file's bytes as a header claims them: fmt fields as given, dataSize in the header, dataBytes that follow.
struct WavBytes {
    // The defaults describe a consistent 16 kHz mono 16-bit PCM header followed by 320 data bytes
    // (160 samples). Each case overrides only the fields it breaks, so blockAlign must be kept
    // equal to channels × bits / 8 wherever a case means to stay consistent.
    int tag = 1;
    int channels = 1;
    std::uint32_t rate = 16000;
    int bits = 16;
    int blockAlign = 2;
    // Under 16, the fmt fields are cut short at this many bytes; over 16, the fields are padded
    // with zero bytes up to this size.
    std::uint32_t fmtSize = 16;
    // dataSize is what the data chunk header claims, while dataBytes is how many zero bytes really
    // follow; the two can differ to describe a chunk larger than the file.
    std::uint32_t dataSize = 320;
    std::uint32_t dataBytes = 320;

    // Serializes every number little-endian, in the order RIFF header, fmt chunk, data chunk.
    QByteArray bytes() const
    {
        QByteArray b;
        const auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        };
        const auto u16 = [&](int v) {
            b.append(static_cast<char>(v & 0xFF));
            b.append(static_cast<char>((v >> 8) & 0xFF));
        };
        b.append("RIFF");
        // The RIFF size counts "WAVE" (4), the fmt chunk header (8), fmtSize, the data chunk
        // header (8) and dataBytes. With the defaults that is 4+8+16+8+320 = 356.
        u32(4 + 8 + fmtSize + 8 + dataBytes);
        b.append("WAVEfmt ");
        u32(fmtSize);
        QByteArray fmt;
        // The lambdas capture b by reference, so swapping in an empty buffer makes them write the
        // 16 standard fmt bytes into a separate array; the swap at the next step puts the main
        // buffer back.
        std::swap(b, fmt);
        u16(tag);
        u16(channels);
        u32(rate);
        // The byte rate is derived from rate and blockAlign, so it stays consistent with whatever
        // a case sets them to.
        u32(rate * static_cast<std::uint32_t>(blockAlign));
        u16(blockAlign);
        u16(bits);
        std::swap(b, fmt);
        // Keeps only the first fmtSize bytes when that is under 16. For example, fmtSize 10 keeps
        // tag, channels, rate and half of the byte rate.
        b.append(fmt.left(static_cast<qsizetype>(std::min<std::uint32_t>(fmtSize, 16))));
        b.append(QByteArray(static_cast<qsizetype>(fmtSize > 16 ? fmtSize - 16 : 0), '\0'));
        b.append("data");
        u32(dataSize);
        // The payload is dataBytes zeros, no matter what dataSize claims.
        b.append(QByteArray(static_cast<qsizetype>(dataBytes), '\0'));
        return b;
    }
};

} // namespace

// Each case is checked twice: parseWavHeader on the bytes in memory, then AudioInput::open on the
// same bytes written to a file, which must fail with one fixed message that names the path.
TEST(WavHeader, HostileHeadersAreRefusedBeforeAnythingIsRead)
{
    struct Case {
        const char* what;
        WavBytes wav;
    };
    const std::vector<Case> cases = {
        // The 404-byte file that once took the capture thread down with bad_alloc.
        {"huge rate", {.channels = 8, .rate = 2147483647u, .blockAlign = 16, .dataSize = 352, .dataBytes = 352}},
        {"0 channels", {.channels = 0, .blockAlign = 0}},
        {"8 channels at an absurd rate", {.channels = 8, .rate = 1000000, .blockAlign = 16}},
        {"9 channels", {.channels = 9, .blockAlign = 18}},
        {"rate below 1 kHz", {.rate = 8}},
        {"data chunk larger than the file", {.dataSize = 0x7FFFFFF0u}},
        {"truncated fmt", {.fmtSize = 10}},
        {"block align not the frame size", {.blockAlign = 4000}},
        {"odd sample size", {.bits = 13}},
        {"unknown format tag", {.tag = 0x1234}},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = c.wav.bytes();
        EXPECT_FALSE(parseWavHeader(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // Every case reuses one file name, and the Truncate flag below clears the previous case's
        // bytes.
        const QString path = dir.filePath(QStringLiteral("hostile.wav"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString error;
        EXPECT_FALSE(AudioInput::open(path, false, &error));
        EXPECT_EQ(error, path + " is not a sound file this program can read");
    }
    // Every cut of a good header is refused without a read past its end.
    const QByteArray good = WavBytes{}.bytes();
    // A 44-byte header is 12 (RIFF) + 8 + 16 (fmt) + 8 (data chunk header). Every prefix of 0 to
    // 43 bytes is passed with the full file length as the third argument, so only the short buffer
    // can cause a refusal.
    for (qsizetype n = 0; n < 44; ++n)
        EXPECT_FALSE(parseWavHeader(good.constData(), static_cast<std::size_t>(n), good.size())) << n;
}

TEST(WavHeader, SaneHeadersSayWhereTheSamplesAre)
{
    const QByteArray bytes = WavBytes{.channels = 2, .rate = 44100, .blockAlign = 4}.bytes();
    const auto format = parseWavHeader(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    ASSERT_TRUE(format);
    EXPECT_EQ(format->channels, 2);
    EXPECT_EQ(format->sampleRate, 44100);
    EXPECT_EQ(format->bitsPerSample, 16);
    // The samples start at 12 + 8 + 16 + 8 = 44 bytes, and dataSize is the default 320.
    EXPECT_EQ(format->dataOffset, 44u);
    EXPECT_EQ(format->dataSize, 320u);
    // Only the head of a long file is needed.
    EXPECT_TRUE(parseWavHeader(bytes.constData(), 44, static_cast<std::uint64_t>(bytes.size())));
}

// The header check must not refuse what a real encoder writes.
TEST(WavHeader, EveryEncodingLibsndfileWritesIsRead)
{
    struct Case {
        const char* what;
        int format;
        int channels;
    };
    const std::vector<Case> cases = {
        {"8-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
        {"24-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"32-bit", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1},
        {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
        {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1},
        {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1},
        {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1},
        {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1},
        {"MS ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2},
        {"extensible, 6 channels", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes to the same path, and SFM_WRITE replaces the previous file.
        const QString path = dir.filePath(QStringLiteral("encoded.wav"));
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
        // With a null handle, sf_strerror reports why the last sf_open failed.
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        // One second at 22050 Hz, per channel.
        const std::vector<float> silence(22050 * static_cast<std::size_t>(c.channels), 0.0f);
        sf_writef_float(f, silence.data(), 22050);
        sf_close(f);
        QString error;
        auto input = AudioInput::open(path, false, &error);
        ASSERT_TRUE(input) << error.toStdString();
        // One second of input resampled to 16 kHz mono should come out near 16000 samples,
        // whatever the source encoding or channel count.
        EXPECT_NEAR(static_cast<double>(testsupport::readAll(*input).size()), 16000.0, 400.0);
    }
}

// An exception on the capture thread is told and ends the capture, not the process.
TEST(AudioInput, AFailureOnTheCaptureThreadIsToldInsteadOfEndingSayo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    writeWav(path, 16000, 1, 1.0);
    QString error;
    auto input = AudioInput::open(path, false, &error);
    ASSERT_TRUE(input) << error.toStdString();
    std::mutex lock;
    QStringList told;
    AudioInput::Events events;
    events.failure = [&](const QString& line) {
        std::lock_guard guard(lock);
        told << line;
    };
    // The sample callback throws on its first chunk; the test then expects the capture to end and
    // one failure event to be raised.
    input->start([](const std::int16_t*, std::size_t) { throw std::bad_alloc(); }, events);
    // Polls for up to 2000 × 5 ms = 10 s until the capture reports finished.
    for (int i = 0; i < 2000 && !input->finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input->stop();
    EXPECT_TRUE(input->finished());
    std::lock_guard guard(lock);
    // The failure line carries the exception's what() text after a fixed prefix, and it is
    // reported exactly once.
    EXPECT_EQ(told, QStringList{"error audio capture: std::bad_alloc"});
}

namespace {

// A sound server that goes away after the first chunk and answers again on the second try.
class RestartingServer : public AudioInput {
public:
    // Counts every read call; atomic because the test polls it while the capture thread increments
    // it.
    std::atomic<int> reads{0};
    std::atomic<int> tries{0};
    // The reconnect call number on which the server answers again; tests raise it to keep the
    // server away.
    int answersOnTry = 2;

protected:
    // Read 1 fills the chunk. Read 2, and every read while m_down is set, reports a lost
    // connection and returns no samples. Once reconnect succeeds, read n fills the chunk again, so
    // with answersOnTry 2 the next chunk comes from read 3 or later.
    std::size_t read(std::int16_t* buffer, std::size_t capacity, bool*, bool* lost) override
    {
        const int n = ++reads;
        if (n == 2 || m_down) {
            m_down = true;
            *lost = true;
            return 0;
        }
        // Each sample in the chunk holds the read's number, so the callback can tell which read
        // produced it from its first sample alone.
        std::fill_n(buffer, capacity, static_cast<std::int16_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return capacity;
    }
    bool reconnect() override
    {
        // Each call counts a try. With answersOnTry 2, try 1 leaves the server down and try 2
        // brings it back, so tries ends at 2.
        m_down = ++tries < answersOnTry;
        return !m_down;
    }

private:
    bool m_down = false;
};

} // namespace

TEST(AudioInput, AfterTheSoundServerWentAwayCaptureReconnectsAndGoesOn)
{
    RestartingServer server;
    std::mutex lock;
    std::vector<bool> states;
    std::vector<std::int16_t> firsts;
    AudioInput::Events events;
    events.connection = [&](bool connected) {
        std::lock_guard guard(lock);
        states.push_back(connected);
    };
    server.start(
        [&](const std::int16_t* s, std::size_t) {
            std::lock_guard guard(lock);
            firsts.push_back(s[0]);
        },
        events);
    // Waits, for at most 5 s, until six reads have happened, which covers the loss, both tries and
    // some reads after reconnecting.
    for (int i = 0; i < 1000 && server.reads < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.stop();
    EXPECT_EQ(server.tries, 2); // one failed try, then back
    // A lost connection that comes back does not finish the capture, and stop alone does not mark
    // it finished.
    EXPECT_FALSE(server.finished());
    std::lock_guard guard(lock);
    // Exactly one report that the connection was lost and one that it is back; the failed try adds
    // no event.
    EXPECT_EQ(states, (std::vector<bool>{false, true}));
    ASSERT_GE(firsts.size(), 2u);
    EXPECT_EQ(firsts[0], 1);
    // The second chunk the callback sees comes from a read after reconnecting, so its first sample
    // is 3 or more.
    EXPECT_GT(firsts[1], 2); // samples flow again after the gap
}

TEST(AudioInput, StopReturnsWhileTheSoundServerStaysAway)
{
    RestartingServer server;
    // The server stays down for the whole test, so the capture loop keeps retrying.
    server.answersOnTry = 1000;
    server.start([](const std::int16_t*, std::size_t) {});
    for (int i = 0; i < 1000 && server.tries < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    server.stop(); // in the middle of a 1 or 2 s back-off: a hang fails the test by its time-out
    EXPECT_GE(server.tries, 3);
}

TEST(AudioInput, SoundFilesAreMixedToMonoAndResampledTo16kHz)
{
    QTemporaryDir dir;
    // 44100 Hz stereo needs both mixing and resampling, 16000 Hz mono needs neither, and 22050 Hz
    // mono needs resampling only.
    for (const auto& [rate, channels] : {std::pair{44100, 2}, std::pair{16000, 1}, std::pair{22050, 1}}) {
        const QString path = dir.filePath(QStringLiteral("tone-%1-%2.wav").arg(rate).arg(channels));
        writeWav(path, rate, channels, 1.0);
        QString error;
        auto input = AudioInput::open(path, false, &error);
        ASSERT_TRUE(input) << error.toStdString();
        const auto samples = testsupport::readAll(*input);
        // A file source counts as finished once readAll has drained it.
        EXPECT_TRUE(input->finished());
        EXPECT_NEAR(static_cast<double>(samples.size()), 16000.0, 200.0) << rate;
        // A 440 Hz tone at half scale: the loudest sample is near 16384.
        const auto peak = *std::max_element(samples.begin(), samples.end());
        // 0.5 × 32767 ≈ 16384, and resampling may move the peak by up to the given tolerance.
        EXPECT_NEAR(peak, 16384, 1200) << rate;
    }
}

TEST(AudioInput, FifoDeliversEverySampleAndEndsWhenItsWriterCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mic.fifo"));
    ASSERT_EQ(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    QString error;
    auto input = AudioInput::open(path, false, &error); // must not wait for a writer
    ASSERT_TRUE(input) << error.toStdString();

    // 8001 samples are 16002 bytes. Writes of 1001 bytes end in the middle of a sample, so the
    // reader must carry the odd byte over to the next read.
    std::vector<std::int16_t> sent(8001); // an odd byte split across writes must not lose a sample
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::int16_t>(i * 7 - 20000);
    std::thread writer([&] {
        // Opening for writing blocks until the FIFO has a reader.
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
        const auto* bytes = reinterpret_cast<const char*>(sent.data());
        const std::size_t total = sent.size() * 2;
        std::size_t off = 0;
        while (off < total) {
            const std::size_t n = std::min<std::size_t>(1001, total - off); // odd-sized writes
            // A partial write advances the offset only by the bytes that were accepted, and the
            // loop sends the rest.
            off += static_cast<std::size_t>(::write(fd, bytes + off, n));
        }
        ::close(fd);
    });
    // readAll returns at end of stream, which arrives once the writer thread closes its end.
    const auto got = testsupport::readAll(*input);
    writer.join();
    EXPECT_EQ(got, sent);
}

TEST(AudioInput, StopReturnsWhileAFifoHasNoWriter)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("idle.fifo"));
    ASSERT_EQ(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
    QString error;
    auto input = AudioInput::open(path, false, &error);
    ASSERT_TRUE(input);
    input->start([](const std::int16_t*, std::size_t) {});
    input->stop(); // joins; a hang here fails the test by its time-out
    // The source never produced an end of stream, and stopping does not count as finishing.
    EXPECT_FALSE(input->finished());
}

TEST(AudioInput, UnreadableSourcesSayWhy)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.wav"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not audio");
    f.close();
    // Both a file that is not audio and a path that does not exist must give an error naming the
    // source.
    for (const QString& source : {text, dir.filePath(QStringLiteral("missing.wav"))}) {
        QString error;
        EXPECT_FALSE(AudioInput::open(source, false, &error));
        EXPECT_TRUE(error.contains(source)) << error.toStdString();
    }
}
