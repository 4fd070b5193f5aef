/*
 * Tests the WAV writer, which takes mono 16-bit samples at 22050 Hz and writes a 48 kHz stereo
 * 16-bit PCM WAV. The results are read back with libsndfile. The file appears at its path only
 * after close; until then the data goes elsewhere. The tests also cover a path that cannot be
 * created and replacing an existing file with an empty recording.
 */
#include "platform/linux/WavFileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <vector>

using namespace sayo;

namespace {

// count samples of a sine at amplitude 10000, sampled at 22050 Hz; at 440 Hz one period is about
// 50 samples.
std::vector<std::int16_t> sine(int count, double hz)
{
    std::vector<std::int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * hz * i / 22050.0));
    return out;
}

// Reads every frame as interleaved shorts and fills info. It returns empty when sf_open fails.
std::vector<std::int16_t> readAll(const QString& path, SF_INFO& info)
{
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return {};
    std::vector<std::int16_t> data(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(f, data.data(), info.frames);
    sf_close(f);
    return data;
}

TEST(WavFileWriter, ResamplesMonoSpeechTo48kHzStereo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.wav");
    WavFileWriter writer;
    QString error;
    ASSERT_TRUE(writer.open(path, &error)) << error.toStdString();
    // Pieces of odd sizes, as the voice hands them out.
    const auto input = sine(22050 * 2 + 777, 440.0);
    size_t at = 0;
    // Each piece size is used on the first half of the input until the next piece would pass the
    // half (22438 of 44877 samples). The rest goes in one write.
    for (size_t piece : {1u, 100u, 2205u, 9999u}) {
        for (; at + piece <= input.size() / 2; at += piece)
            ASSERT_TRUE(writer.write(input.data() + at, static_cast<std::int64_t>(piece)));
    }
    ASSERT_TRUE(writer.write(input.data() + at, static_cast<std::int64_t>(input.size() - at)));
    EXPECT_FALSE(QFile::exists(path)) << "nothing at the path before the file is complete";
    ASSERT_TRUE(writer.close(&error)) << error.toStdString();
    EXPECT_FALSE(writer.isOpen());

    SF_INFO info{};
    const auto data = readAll(path, info);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // 44877 × 48000 / 22050 ≈ 97691.4 frames expected, within one frame.
    EXPECT_NEAR(double(info.frames), input.size() * 48000.0 / 22050.0, 1.0);

    // A continuous sine: no step anywhere (piece boundaries included), both
    // channels the same, and the level kept.
    const double maxStep = 10000 * 2 * M_PI * 440.0 / 48000.0 * 1.2;
    int peak = 0;
    for (sf_count_t i = 0; i < info.frames; ++i) {
        const size_t k = static_cast<size_t>(2 * i);
        ASSERT_EQ(data[k], data[k + 1]) << i;
        peak = std::max(peak, std::abs(int(data[k])));
        // The final 48 frames are left out of the step check.
        if (i > 0 && i < info.frames - 48) {
            ASSERT_LE(std::abs(data[k] - data[k - 2]), maxStep) << "step at frame " << i;
        }
    }
    EXPECT_NEAR(peak, 10000, 300);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.wav"});
}

TEST(WavFileWriter, ReportsFilesItCannotCreate)
{
    QTemporaryDir dir;
    WavFileWriter writer;
    QString error;
    EXPECT_FALSE(writer.open(dir.filePath("no/such/folder/x.wav"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(writer.isOpen());
    // A writer that failed to open refuses writes, even with null data.
    EXPECT_FALSE(writer.write(nullptr, 10));
    EXPECT_TRUE(writer.close()) << "closing nothing is harmless";
}

TEST(WavFileWriter, ReplacesAnExistingFileAndAnEmptyRecordingIsValid)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("again.wav");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a wav file");
    }
    WavFileWriter writer;
    ASSERT_TRUE(writer.open(path));
    ASSERT_TRUE(writer.close());
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // The old non-WAV bytes are replaced by a valid WAV with zero frames.
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.samplerate, 48000);
}

} // namespace
