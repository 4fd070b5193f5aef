#include "MuteGuard.h"

#include <QProcess>

#include <unistd.h>

namespace sayo {

namespace {

// $1 the sink, $2 the server or "". The sink and server are arguments, never part of the script.
constexpr char WatcherScript[] = "read -r line && exit 0\n"
                                 "if [ -n \"$2\" ]; then exec pactl --server=\"$2\" set-sink-mute \"$1\" 0; fi\n"
                                 "exec pactl set-sink-mute \"$1\" 0\n";
constexpr int StartTimeoutMs = 2000;
constexpr int FinishTimeoutMs = 1000;

} // namespace

MuteGuard::MuteGuard() = default;

MuteGuard::~MuteGuard()
{
    disarm();
}

bool MuteGuard::armed() const
{
    return m_watcher && m_watcher->state() != QProcess::NotRunning;
}

bool MuteGuard::arm(const QByteArray& sink, const QString& server)
{
    disarm();
    auto watcher = std::make_unique<QProcess>();
    watcher->setStandardOutputFile(QProcess::nullDevice());
    watcher->setStandardErrorFile(QProcess::nullDevice());
    // Out of Sayo's terminal session: Ctrl+C there must not end the watcher before Sayo had its say.
    watcher->setChildProcessModifier([] { ::setsid(); });
    watcher->start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QString::fromLatin1(WatcherScript), QStringLiteral("sayo-mute-guard"),
            QString::fromLocal8Bit(sink), server});
    if (!watcher->waitForStarted(StartTimeoutMs)) {
        watcher->kill();
        watcher->waitForFinished(FinishTimeoutMs);
        return false;
    }
    m_watcher = std::move(watcher);
    return true;
}

void MuteGuard::disarm()
{
    if (!m_watcher)
        return;
    if (m_watcher->state() != QProcess::NotRunning) {
        m_watcher->write("done\n");
        m_watcher->closeWriteChannel();
        if (!m_watcher->waitForFinished(FinishTimeoutMs)) {
            m_watcher->kill();
            m_watcher->waitForFinished(FinishTimeoutMs);
        }
    }
    m_watcher.reset();
}

} // namespace sayo
