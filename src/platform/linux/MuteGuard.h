#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

namespace sayo {

/// A watcher outside Sayo's process that unmutes one sink should Sayo die while it keeps the sink muted: a crash,
/// SIGKILL, anything that leaves no chance to run code of Sayo's. The watcher (a shell that reads one line from a
/// pipe of Sayo's) runs `pactl set-sink-mute SINK 0` when the pipe closes without the all-clear line; the kernel
/// closes the pipe however Sayo ends. It runs in a session of its own, so Ctrl+C or a closed terminal reach only Sayo.
///
/// GUI thread only. Call order: arm after deciding to mute and before muting; disarm once the mute was put back (or
/// the sink was given up). Nothing throws; a watcher that cannot start leaves Sayo as it was without one.
class MuteGuard {
public:
    MuteGuard();
    /// Disarms.
    ~MuteGuard();
    MuteGuard(const MuteGuard&) = delete;
    MuteGuard& operator=(const MuteGuard&) = delete;

    /// Starts a watcher for the sink named (a running one is disarmed first); server as libpulse takes it, empty for
    /// the user's. False when the watcher did not start.
    bool arm(const QByteArray& sink, const QString& server);
    /// Sends the all-clear and lets the watcher end; waits for it about a second at most.
    void disarm();
    bool armed() const;

private:
    std::unique_ptr<QProcess> m_watcher;
};

} // namespace sayo
