#include "platform/linux/AudioInput.h"
#include "support/SpokenAudio.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sayo;

namespace {

void writeWav(const QString& path, int rate, int channels, double seconds)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> data(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)]
                = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / rate));
    sf_writef_float(f, data.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

} // namespace

TEST(AudioInput, SoundFilesAreMixedToMonoAndResampledTo16kHz)
{
    QTemporaryDir dir;
    for (const auto& [rate, channels] : {std::pair{44100, 2}, std::pair{16000, 1}, std::pair{22050, 1}}) {
        const QString path = dir.filePath(QStringLiteral("tone-%1-%2.wav").arg(rate).arg(channels));
        writeWav(path, rate, channels, 1.0);
        QString error;
        auto input = AudioInput::open(path, false, &error);
        ASSERT_TRUE(input) << error.toStdString();
        const auto samples = testsupport::readAll(*input);
        EXPECT_TRUE(input->finished());
        EXPECT_NEAR(static_cast<double>(samples.size()), 16000.0, 200.0) << rate;
        // A 440 Hz tone at half scale: the loudest sample is near 16384.
        const auto peak = *std::max_element(samples.begin(), samples.end());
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

    std::vector<std::int16_t> sent(8001); // an odd byte split across writes must not lose a sample
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::int16_t>(i * 7 - 20000);
    std::thread writer([&] {
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY);
        const auto* bytes = reinterpret_cast<const char*>(sent.data());
        const std::size_t total = sent.size() * 2;
        std::size_t off = 0;
        while (off < total) {
            const std::size_t n = std::min<std::size_t>(1001, total - off); // odd-sized writes
            off += static_cast<std::size_t>(::write(fd, bytes + off, n));
        }
        ::close(fd);
    });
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
    for (const QString& source : {text, dir.filePath(QStringLiteral("missing.wav"))}) {
        QString error;
        EXPECT_FALSE(AudioInput::open(source, false, &error));
        EXPECT_TRUE(error.contains(source)) << error.toStdString();
    }
}
