#pragma once

// Speech made at test time with flite, as the recognizer hears it: 16 kHz,
// 16-bit mono samples (through the program's own AudioInput).
#include "platform/linux/AudioInput.h"
#include "platform/pocketsphinx/SphinxDecoder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sayo::testsupport {

/// What this machine lacks for tests on real speech, or empty.
inline QString missingSpeechTools()
{
    if (QStandardPaths::findExecutable(QStringLiteral("flite")).isEmpty())
        return QStringLiteral("flite is not installed");
    const sphinx::ModelPaths paths = sphinx::ModelPaths::installed();
    if (!paths.exists() || !QFileInfo(paths.lm).isFile())
        return QStringLiteral("the pocketsphinx en-us model is not installed");
    return {};
}

/// Everything an audio source delivers, until it ends (20 s guard against a stuck reader).
inline std::vector<std::int16_t> readAll(AudioInput& input)
{
    return input.readToEnd(20000).value_or(std::vector<std::int16_t>{});
}

/// flite's voice speaking text, with silence before and after (seconds) so
/// the decoder sees the speech start and end; empty when flite failed.
inline std::vector<std::int16_t> fliteSpeech(
    const QString& voice, const QString& text, double before = 0.5, double after = 1.2)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    if (QProcess::execute(QStringLiteral("flite"),
            {QStringLiteral("-voice"), voice, QStringLiteral("-t"), text, QStringLiteral("-o"), wav})
        != 0)
        return {};
    QString error;
    auto input = AudioInput::open(wav, false, &error);
    if (!input)
        return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(before * AudioInput::SampleRate), 0);
    const std::vector<std::int16_t> speech = readAll(*input);
    samples.insert(samples.end(), speech.begin(), speech.end());
    samples.insert(samples.end(), static_cast<std::size_t>(after * AudioInput::SampleRate), 0);
    return samples;
}

/// Phrases spoken one after another with a second of silence after each,
/// scaled by gain (clipping as a loud microphone would); empty when flite failed.
inline std::vector<std::int16_t> fliteRecording(const QStringList& phrases, double gain = 1.0)
{
    std::vector<std::int16_t> all;
    for (const QString& phrase : phrases) {
        const std::vector<std::int16_t> part = fliteSpeech(QStringLiteral("slt"), phrase, 0.0, 1.0);
        if (part.empty())
            return {};
        all.insert(all.end(), part.begin(), part.end());
    }
    for (std::int16_t& sample : all)
        sample = static_cast<std::int16_t>(std::clamp(sample * gain, -32768.0, 32767.0));
    return all;
}

/// Writes samples as a raw 16 kHz 16-bit mono file (".raw"), which AudioInput reads as it is.
inline bool writeRaw(const QString& path, const std::vector<std::int16_t>& samples)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly)
        && f.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 2))
        == static_cast<qint64>(samples.size() * 2);
}

} // namespace sayo::testsupport
