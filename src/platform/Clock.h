#pragma once

#include "Guard.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace sayo {

/// A timer made by a Clock. It starts disabled. Its callback runs on the GUI
/// thread from the event loop (or from ManualClock::advance in tests); a
/// timer is periodic until disabled, as classic GUI timers are, and most
/// handlers disable their own timer first. Destroying it cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    /// Enabling (re)starts the interval from now; disabling cancels a pending tick.
    virtual void setEnabled(bool on) = 0;
    virtual bool enabled() const = 0;
    virtual void setCallback(std::function<void()> onTick) = 0;
};

/// Time and the message loop. GUI thread only, except post(), which any
/// thread may call to hand work to the GUI thread.
class Clock {
public:
    virtual ~Clock() = default;
    /// Milliseconds since an arbitrary start; never goes backwards.
    virtual std::int64_t tickCount() const = 0;
    virtual std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) = 0;
    /// Let the message loop run once: queued events, posted work and due
    /// timers may run inside this call (so handlers can re-enter).
    virtual void doEvents() = 0;
    /// Queue fn to run on the GUI thread from the message loop, in order.
    virtual void post(std::function<void()> fn) = 0;
    /// Block the GUI thread for ms without running anything (a synchronous
    /// wait such as a 20 ms pause between typed keys).
    virtual void sleep(int ms) = 0;

    /// Where a failing timer handler or posted work is reported (see runGuarded); set once, before any
    /// timer runs.
    void setFailureTrace(const Trace* trace) { m_failures = trace; }

protected:
    /// Timer ticks and posted work are entry points from the event loop: each runs through the guard.
    void runHandler(const char* where, const std::function<void()>& handler) const
    {
        runGuarded(m_failures, where, handler);
    }

private:
    const Trace* m_failures = nullptr;
};

} // namespace sayo
