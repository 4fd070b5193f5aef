#pragma once

#include "platform/Clock.h"

#include <QElapsedTimer>

#include <memory>

class QObject;

namespace sayo {

/// The clock of a running Sayo: the Qt event loop. Construct it on the GUI
/// thread after the QCoreApplication exists; timers are QTimers of the GUI
/// thread and post() hands work to that thread from any thread. Work still
/// queued when the clock is destroyed is dropped.
class QtClock : public Clock {
public:
    QtClock();
    ~QtClock() override;

    std::int64_t tickCount() const override;
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) override;
    /// Processes pending events once (posted work, due timers, input).
    void doEvents() override;
    void post(std::function<void()> fn) override;
    void sleep(int ms) override;

private:
    QElapsedTimer m_elapsed;
    std::unique_ptr<QObject> m_context; // receiver of posted work; lives on the GUI thread
};

} // namespace sayo
