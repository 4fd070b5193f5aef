/*
 * Records 16-bit mono samples at InputRate into a 16-bit PCM WAV at OutputRate. The data goes to a
 * temporary file beside the target, which is renamed over the target only when close() succeeds.
 * State owns the temporary file, the libsndfile handle and the soxr resampler. push resamples into
 * the mono buffer, and writeStereo writes each output sample twice as an interleaved pair. A
 * failed write or discard() drops State, which closes both handles and lets QTemporaryFile delete
 * the partial file. Call order: open, any number of writes, then close or discard.
 */
#include "WavFileWriter.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sndfile.h>
#include <soxr.h>

#include <cstdio>
#include <vector>

namespace sayo {

struct WavFileWriter::State {
    QString path;
    QTemporaryFile temp;
    SNDFILE* file = nullptr;
    soxr_t resampler = nullptr;
    std::int64_t frames = 0;
    std::vector<std::int16_t> mono;
    std::vector<std::int16_t> stereo;

    ~State()
    {
        if (file)
            sf_close(file);
        if (resampler)
            soxr_delete(resampler);
    }

    // Resamples count input samples (nullptr flushes) and writes the result.
    bool push(const std::int16_t* in, std::int64_t count)
    {
        // The buffer holds the expected output plus 1024 samples. Whatever input soxr does not
        // consume in one pass is fed again by the loop.
        const size_t room = static_cast<size_t>(count * OutputRate / InputRate) + 1024;
        mono.resize(room);
        for (;;) {
            size_t used = 0;
            size_t produced = 0;
            // A null input of length 0 asks soxr to flush its buffered tail. Flushing repeats
            // until a pass produces nothing.
            const soxr_error_t err = soxr_process(
                resampler, in, in ? static_cast<size_t>(count) : 0, &used, mono.data(), mono.size(), &produced);
            if (err)
                return false;
            if (!writeStereo(produced))
                return false;
            if (in) {
                in += used;
                count -= static_cast<std::int64_t>(used);
                // The call ends once all input is consumed. soxr may still hold some of it
                // internally and emit it on a later push or on the flush.
                if (count <= 0)
                    return true;
            } else if (produced == 0) {
                return true; // flushed
            }
        }
    }

    bool writeStereo(size_t produced)
    {
        if (produced == 0)
            return true;
        stereo.resize(produced * 2);
        for (size_t i = 0; i < produced; ++i)
            stereo[2 * i] = stereo[2 * i + 1] = mono[i];
        const auto n = static_cast<sf_count_t>(produced);
        // A short write counts as failure, which makes write() drop the whole recording.
        if (sf_writef_short(file, stereo.data(), n) != n)
            return false;
        frames += n;
        return true;
    }
};

WavFileWriter::WavFileWriter() = default;

WavFileWriter::~WavFileWriter()
{
    close();
}

bool WavFileWriter::open(const QString& path, QString* error)
{
    close();
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        m_state.reset();
        return false;
    };
    m_state = std::make_unique<State>();
    m_state->path = QFileInfo(path).absoluteFilePath();
    // Placing the temporary file in the target's directory keeps the final rename on one
    // filesystem. QTemporaryFile fills in the XXXXXX.
    m_state->temp.setFileTemplate(m_state->path + QStringLiteral(".XXXXXX"));
    if (path.isEmpty() || !m_state->temp.open())
        return fail(QStringLiteral("cannot create %1").arg(path));

    SF_INFO info{};
    info.samplerate = OutputRate;
    info.channels = OutputChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The last argument 0 tells libsndfile not to close the descriptor, so QTemporaryFile keeps
    // owning it.
    m_state->file = sf_open_fd(m_state->temp.handle(), SFM_WRITE, &info, 0);
    if (!m_state->file)
        return fail(QStringLiteral("cannot write WAV %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));

    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // The resampler takes one input channel of interleaved int16 and produces the same format.
    m_state->resampler = soxr_create(InputRate, OutputRate, 1, &err, &io, &quality, nullptr);
    if (err || !m_state->resampler)
        return fail(QStringLiteral("cannot start the resampler: %1").arg(QString::fromUtf8(err ? err : "unknown")));
    return true;
}

bool WavFileWriter::isOpen() const
{
    return m_state != nullptr;
}

bool WavFileWriter::write(const std::int16_t* samples, std::int64_t count)
{
    if (!m_state)
        return false;
    if (count <= 0 || !samples)
        return true;
    if (!m_state->push(samples, count)) {
        // After a failure the writer is closed, so later writes return false.
        m_state.reset(); // the temporary file goes with it
        return false;
    }
    return true;
}

bool WavFileWriter::close(QString* error)
{
    if (!m_state)
        return true;
    std::unique_ptr<State> s = std::move(m_state);
    // The resampler's tail is flushed first. Even if the flush fails, the file is still synced and
    // closed.
    bool ok = s->push(nullptr, 0);
    sf_write_sync(s->file);
    // sf_close sits before && so it runs even when ok is already false.
    ok = sf_close(s->file) == 0 && ok;
    s->file = nullptr;
    // A recording of the user's voice stays the user's alone (0600, as the temporary file was made).
    s->temp.setPermissions(PrivateFileMode);
    s->temp.close();
    if (ok) {
        // rename(2) replaces an existing file in one step.
        const QByteArray from = QFile::encodeName(s->temp.fileName());
        const QByteArray to = QFile::encodeName(s->path);
        // If the rename fails, autoRemove stays on and the temporary file is deleted when s goes
        // out of scope.
        ok = std::rename(from.constData(), to.constData()) == 0;
        if (ok)
            s->temp.setAutoRemove(false);
    }
    if (!ok && error)
        *error = QStringLiteral("cannot complete %1").arg(s->path);
    return ok;
}

void WavFileWriter::discard()
{
    m_state.reset(); // the temporary file goes with it
}

std::int64_t WavFileWriter::framesWritten() const
{
    // Counts output frames at OutputRate, not input samples, and reads 0 once the writer is closed
    // or discarded.
    return m_state ? m_state->frames : 0;
}

} // namespace sayo
