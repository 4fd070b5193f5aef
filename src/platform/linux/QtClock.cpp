/*
 * Implements Clock on the Qt event loop. A QElapsedTimer started at construction gives the tick
 * counts, and each timer wraps a precise QTimer. post() queues closures on a private QObject, so
 * they run on that object's thread. Timer ticks and posted closures both go through runHandler,
 * labelled "timer" or "posted". Destroying the clock destroys the receiver object, which drops any
 * closures still queued.
 */
#include "QtClock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace sayo {

namespace {

class QtTimer : public Timer {
public:
    QtTimer(int intervalMs, std::function<void()> onTick, std::function<void(const std::function<void()>&)> guard)
        : m_onTick(std::move(onTick))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // A negative interval becomes 0, which in Qt fires on every pass of the event loop.
        m_timer.setInterval(std::max(intervalMs, 0));
        QObject::connect(&m_timer, &QTimer::timeout, [this, guard = std::move(guard)] {
            if (!m_onTick)
                return;
            // The lambda does not touch the timer's members after guard() returns.
            auto tick = m_onTick; // the handler may replace the callback or destroy this timer
            guard(tick);
        });
    }

    void setInterval(int ms) override { m_timer.setInterval(std::max(ms, 0)); } // restarts a running timer
    int interval() const override { return m_timer.interval(); }
    void setEnabled(bool on) override
    {
        if (on)
            m_timer.start();
        else
            m_timer.stop();
    }
    bool enabled() const override { return m_timer.isActive(); }
    void setCallback(std::function<void()> onTick) override { m_onTick = std::move(onTick); }

private:
    QTimer m_timer;
    std::function<void()> m_onTick;
};

} // namespace

QtClock::QtClock()
    : m_context(std::make_unique<QObject>())
{
    m_elapsed.start();
}

QtClock::~QtClock() = default;

std::int64_t QtClock::tickCount() const
{
    return m_elapsed.elapsed();
}

std::unique_ptr<Timer> QtClock::createTimer(int intervalMs, std::function<void()> onTick)
{
    return std::make_unique<QtTimer>(
        intervalMs, std::move(onTick), [this](const std::function<void()>& tick) { runHandler("timer", tick); });
}

void QtClock::doEvents()
{
    QCoreApplication::processEvents();
}

void QtClock::post(std::function<void()> fn)
{
    if (!fn)
        return;
    // The lambda captures this, so the closure is tied to the clock; m_context is owned by the
    // clock and is destroyed with it.
    QMetaObject::invokeMethod(
        m_context.get(), [this, fn = std::move(fn)] { runHandler("posted", fn); }, Qt::QueuedConnection);
}

void QtClock::sleep(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace sayo
