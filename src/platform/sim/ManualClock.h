#pragma once

#include "platform/Clock.h"

#include <deque>
#include <memory>
#include <vector>

namespace sayo {

/// A clock that only moves when a test says so. Timers fire in order of
/// their due time from advance(); doEvents() runs posted work and lets one
/// millisecond pass, so a wait loop that pumps the message loop terminates.
class ManualClock : public Clock {
public:
    ManualClock();
    ~ManualClock() override;

    std::int64_t tickCount() const override { return m_now; }
    std::unique_ptr<Timer> createTimer(int intervalMs, std::function<void()> onTick) override;
    void doEvents() override;
    void post(std::function<void()> fn) override;
    void sleep(int ms) override;

    /// Moves time forward by ms, running posted work and every timer that
    /// falls due on the way, each at its own due time.
    void advance(std::int64_t ms);
    /// Runs posted work (and work it posts) until the queue is empty.
    void runPosted();
    /// Called after sleep() let time pass: the user acting while the program is blocked in a synchronous wait
    /// (a recording). Empty: nothing.
    void setSleepHook(std::function<void()> hook) { m_sleepHook = std::move(hook); }

private:
    class ManualTimer;
    friend class ManualTimer;
    ManualTimer* nextDue(std::int64_t until) const;

    std::int64_t m_now = 0;
    std::uint64_t m_sequence = 0;
    std::deque<std::function<void()>> m_posted;
    std::vector<ManualTimer*> m_timers;
    std::function<void()> m_sleepHook;
};

} // namespace sayo
