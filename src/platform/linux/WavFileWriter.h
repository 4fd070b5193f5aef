#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace sayo {

/// Writes 22050 Hz mono 16-bit speech into a 48 kHz stereo 16-bit WAV file,
/// resampling with libsoxr (high quality) and writing with libsndfile.
/// The file is written under a temporary name in the same folder and renamed
/// on close(), so an interrupted recording never leaves half a file at path.
/// Not thread-safe: use it from one thread.
class WavFileWriter {
public:
    static constexpr int InputRate = 22050;
    static constexpr int OutputRate = 48000;
    static constexpr int OutputChannels = 2;

    WavFileWriter();
    /// Closes (completes) an open file.
    ~WavFileWriter();
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    /// Starts a new file; false with a one-line reason when it cannot be created.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const;
    /// Appends mono samples at InputRate; false when the disk refuses them
    /// (the file is then abandoned).
    bool write(const std::int16_t* samples, std::int64_t count);
    /// Flushes the resampler, completes the header and renames the file into
    /// place. False when that fails; the temporary file is then removed.
    bool close(QString* error = nullptr);
    /// Abandons an open file: its temporary file is removed and nothing
    /// appears at path.
    void discard();
    /// Output frames (48 kHz, one per stereo pair) written so far.
    std::int64_t framesWritten() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace sayo
