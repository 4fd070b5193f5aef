/*
 * Provides a test clock whose time, m_now in milliseconds, moves only through advance(),
 * doEvents() and sleep(). Each ManualTimer adds itself to the clock's m_timers when constructed
 * and removes itself when destroyed. advance() repeatedly picks the earliest enabled timer due by
 * the target time, sets the time to that timer's due moment, fires it, and then drains the posted
 * queue. Timers and posted work therefore interleave in time order. Handlers run through
 * runHandler with a label ("timer" or "posted").
 */
#include "ManualClock.h"

#include <algorithm>

namespace sayo {

class ManualClock::ManualTimer : public Timer {
public:
    ManualTimer(ManualClock& clock, int interval, std::function<void()> onTick)
        : m_clock(clock)
        , m_interval(interval)
        , m_onTick(std::move(onTick))
    {
        m_clock.m_timers.push_back(this);
    }
    ~ManualTimer() override { std::erase(m_clock.m_timers, this); }

    void setInterval(int ms) override
    {
        m_interval = ms;
        if (m_enabled)
            schedule();
    }
    int interval() const override { return m_interval; }
    void setEnabled(bool on) override
    {
        m_enabled = on;
        if (on)
            schedule();
    }
    bool enabled() const override { return m_enabled; }
    void setCallback(std::function<void()> onTick) override { m_onTick = std::move(onTick); }

    void schedule()
    {
        // The interval is raised to at least 1 ms, so a timer with interval 0 still moves forward
        // and cannot fire again and again at one instant. For example, interval 0 at time 100
        // gives due 101. m_order breaks ties between timers due in the same millisecond.
        m_due = m_clock.m_now + std::max(m_interval, 1);
        m_order = ++m_clock.m_sequence;
    }
    void fire()
    {
        // Rescheduling before the handler runs means that a handler calling setEnabled(false) or
        // setInterval() has the last word.
        schedule(); // periodic until the handler disables it
        if (m_onTick) {
            auto tick = m_onTick; // the handler may replace or destroy the callback
            m_clock.runHandler("timer", tick);
        }
    }

    ManualClock& m_clock;
    int m_interval;
    std::function<void()> m_onTick;
    bool m_enabled = false;
    std::int64_t m_due = 0;
    std::uint64_t m_order = 0;
};

ManualClock::ManualClock() = default;

ManualClock::~ManualClock()
{
    // Timers owned elsewhere may outlive the clock only if nobody uses them.
    for (auto* t : m_timers)
        t->m_enabled = false;
}

std::unique_ptr<Timer> ManualClock::createTimer(int intervalMs, std::function<void()> onTick)
{
    return std::make_unique<ManualTimer>(*this, intervalMs, std::move(onTick));
}

void ManualClock::post(std::function<void()> fn)
{
    m_posted.push_back(std::move(fn));
}

void ManualClock::runPosted()
{
    while (!m_posted.empty()) {
        auto fn = std::move(m_posted.front());
        m_posted.pop_front();
        runHandler("posted", fn);
    }
}

void ManualClock::sleep(int ms)
{
    if (ms <= 0)
        return;
    m_now += ms;
    // sleep() fires no timers and runs no posted work. Timers it steps over fire at the next
    // advance().
    if (m_sleepHook) {
        const auto hook = m_sleepHook; // the hook may replace itself
        hook();
    }
}

ManualClock::ManualTimer* ManualClock::nextDue(std::int64_t until) const
{
    ManualTimer* best = nullptr;
    for (auto* t : m_timers) {
        if (!t->m_enabled || t->m_due > until)
            continue;
        // Equal due times go to the timer scheduled first, by its sequence number.
        if (!best || t->m_due < best->m_due || (t->m_due == best->m_due && t->m_order < best->m_order))
            best = t;
    }
    return best;
}

void ManualClock::advance(std::int64_t ms)
{
    // A negative ms counts as 0, so time never goes back.
    const std::int64_t end = m_now + std::max<std::int64_t>(ms, 0);
    runPosted();
    while (auto* t = nextDue(end)) {
        // The max keeps time from going backwards when a timer is overdue. This happens when
        // sleep() moved m_now past the timer's due time; such a timer fires at the current time.
        m_now = std::max(m_now, t->m_due);
        t->fire();
        runPosted();
    }
    // Time ends exactly at the target even when no timer fell due in the last stretch.
    m_now = end;
    runPosted();
}

void ManualClock::doEvents()
{
    advance(1);
}

} // namespace sayo
