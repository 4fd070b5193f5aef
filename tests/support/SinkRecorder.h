#pragma once

// What the test desktop's speakers played: the monitor of its null sink, recorded with parec.
#include <QProcess>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sayo::testsupport {

/// Records the private desktop's default sink ("sayo_null", see scripts/test-desktop) from start() to stop() as
/// 16-bit mono samples at Rate. Test thread only; waits are bounded.
class SinkRecorder {
public:
    static constexpr int Rate = 16000;

    ~SinkRecorder() { stop(); }

    /// False when parec cannot start (no sound server).
    bool start()
    {
        m_process.start(QStringLiteral("parec"),
            {QStringLiteral("-d"), QStringLiteral("sayo_null.monitor"), QStringLiteral("--raw"),
                QStringLiteral("--format=s16le"), QStringLiteral("--rate=%1").arg(Rate), QStringLiteral("--channels=1"),
                QStringLiteral("--latency-msec=20")});
        return m_process.waitForStarted(5000);
    }

    /// Ends the recording and returns every sample played meanwhile.
    const std::vector<std::int16_t>& stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
            const QByteArray raw = m_process.readAllStandardOutput();
            m_samples.resize(static_cast<size_t>(raw.size()) / 2);
            std::memcpy(m_samples.data(), raw.constData(), m_samples.size() * 2);
        }
        return m_samples;
    }

    /// Seconds from the first to the last sample louder than threshold (0 for silence).
    static double soundSeconds(const std::vector<std::int16_t>& samples, int threshold = 500)
    {
        const long first = firstLoud(samples, threshold);
        if (first < 0)
            return 0.0;
        long last = static_cast<long>(samples.size()) - 1;
        while (last > first && std::abs(samples[static_cast<size_t>(last)]) < threshold)
            --last;
        return double(last - first + 1) / Rate;
    }

    /// Index of the first sample louder than threshold, or -1.
    static long firstLoud(const std::vector<std::int16_t>& samples, int threshold = 500)
    {
        for (size_t i = 0; i < samples.size(); ++i) {
            if (std::abs(samples[i]) >= threshold)
                return static_cast<long>(i);
        }
        return -1;
    }

private:
    QProcess m_process;
    std::vector<std::int16_t> m_samples;
};

} // namespace sayo::testsupport
