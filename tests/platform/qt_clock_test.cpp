/*
 * Tests QtClock, the clock built on the Qt event loop: its timers, work posted from any thread,
 * and how a throwing handler is traced. The last test also drives ManualClock through the same
 * Clock interface. runUntil spins a local QEventLoop with a zero-interval poll until a condition
 * holds, under a ten-second guard, so each test waits on the real loop without fixed sleeps.
 */
#include "platform/Trace.h"
#include "platform/linux/QtClock.h"
#include "platform/sim/ManualClock.h"
#include "support/QtTestApp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

#include <thread>
#include <vector>

using namespace sayo;

namespace {

void ensureApplication()
{
    // Runs the shared test helper from SetUp, ahead of any QTimer or QEventLoop use.
    testsupport::qtTestApp();
}

class QtClockTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    // Runs the event loop until done() holds; a generous guard ends a hung test.
    template <typename Done> bool runUntil(Done done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done())
                loop.quit();
        });
        // A zero-interval timer fires on every pass of the loop, so done() is rechecked after each
        // batch of events.
        poll.start(0);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        // Returns the condition itself rather than a flag, so a guard timeout shows up as false
        // and the caller's ASSERT fails.
        return done();
    }
};

TEST_F(QtClockTest, TimerRepeatsUntilItsHandlerDisablesIt)
{
    QtClock clock;
    int ticks = 0;
    std::unique_ptr<Timer> timer;
    // The handler captures timer by reference and disables its own timer from inside the callback
    // on the third tick.
    timer = clock.createTimer(1, [&] {
        if (++ticks == 3)
            timer->setEnabled(false);
    });
    EXPECT_FALSE(timer->enabled()); // timers start disabled
    int sentinelTicks = 0;
    // The sentinel keeps the loop busy after the first timer stops, which shows that ticks really
    // stays at 3.
    auto sentinel = clock.createTimer(20, [&] { ++sentinelTicks; });

    timer->setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return ticks == 3; }));
    EXPECT_FALSE(timer->enabled());
    sentinel->setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return sentinelTicks >= 2; }));
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timer->interval(), 1);
}

TEST_F(QtClockTest, TimerMayDestroyItselfInItsHandler)
{
    QtClock clock;
    bool fired = false;
    std::unique_ptr<Timer> timer = clock.createTimer(0, {});
    timer->setCallback([&] {
        fired = true;
        // Resetting the unique_ptr destroys the timer while its own callback is running; the test
        // expects no crash and a null pointer afterwards.
        timer.reset();
    });
    timer->setEnabled(true);
    ASSERT_TRUE(runUntil([&] { return fired; }));
    EXPECT_EQ(timer, nullptr);
}

TEST_F(QtClockTest, PostedWorkRunsOnTheGuiThreadInOrder)
{
    QtClock clock;
    std::vector<int> fromGui;
    std::vector<int> fromWorker;
    bool offThread = false;
    QThread* gui = QThread::currentThread();

    clock.post([&] { fromGui.push_back(0); });
    clock.doEvents(); // one pass of the loop runs what was posted
    EXPECT_EQ(fromGui, std::vector<int>({0}));

    // The worker only posts; every push_back runs on the GUI thread, which is why the vectors are
    // shared without a lock.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            clock.post([&, i] {
                offThread = offThread || QThread::currentThread() != gui;
                fromWorker.push_back(i);
            });
    });
    for (int i = 1; i < 50; ++i)
        clock.post([&, i] { fromGui.push_back(i); });
    worker.join();
    // Each thread's items are expected in posting order; how the two threads interleave is not
    // checked.
    ASSERT_TRUE(runUntil([&] { return fromWorker.size() == 200 && fromGui.size() == 50; }));

    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(fromWorker[i], i);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(fromGui[i], i);
    EXPECT_FALSE(offThread);
    const auto before = clock.tickCount();
    EXPECT_GE(clock.tickCount(), before);
}

} // namespace

// A failing handler ends only itself: the failure is traced, the timer keeps ticking and posted work after
// it still runs, on the real and the manual clock alike.
TEST_F(QtClockTest, AFailingHandlerIsTracedAndTheLoopGoesOn)
{
    QtClock qtClock;
    ManualClock manualClock;
    // Both clocks get the same failure trace through the Clock interface, so the two can be
    // compared line for line.
    for (Clock* clock : std::initializer_list<Clock*>{&qtClock, &manualClock}) {
        QStringList lines;
        Trace trace([&lines](const QString& line) { lines << line; });
        clock->setFailureTrace(&trace);
        int ticks = 0;
        bool after = false;
        auto timer = clock->createTimer(1, [&] {
            if (++ticks == 1)
                throw std::runtime_error("first tick fails");
        });
        timer->setEnabled(true);
        // A thrown value that is not a std::exception is traced as "unknown exception".
        clock->post([] { throw 42; });
        clock->post([&] { after = true; });
        if (clock == &manualClock)
            manualClock.advance(5);
        else
            ASSERT_TRUE(runUntil([&] { return ticks >= 3 && after; }));
        EXPECT_GE(ticks, 3);
        EXPECT_TRUE(after);
        EXPECT_TRUE(lines.contains("error timer: first tick fails")) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.contains("error posted: unknown exception"));
        // The timer is released and the trace detached before the loop body ends, because trace
        // and lines go out of scope there.
        timer.reset();
        clock->setFailureTrace(nullptr);
    }
}
