// Read as I Type's keyboard monitor over the simulated desktop's key monitor: key and macro events, their order,
// and a handler that stops or destroys the monitor while a key is being reported.
#include "dictation/SimSayo.h"
#include "speech_out/KeyMonitor.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

struct MonitorFixture : ::testing::Test {
    MonitorFixture()
    {
        sim().platform.trace.setSink([this](const QString& line) {
            if (line.startsWith(QLatin1String("keymonitor")))
                traced << line;
        });
        monitor = std::make_unique<KeyMonitor>(*running.app);
        monitor->KeyPressed = [this](QString& key) { events << "key " + key; };
        monitor->MacroFired = [this](const QString& macro) { events << "macro " + macro; };
    }
    SimPlatform& sim() { return *running.sim; }
    void type(const QString& text) { sim().desktop->userType(text); }

    // Declared first: the trace sink writes into them until the program is gone.
    QStringList events;
    QStringList traced;
    Running running;
    std::unique_ptr<KeyMonitor> monitor;
};

TEST_F(MonitorFixture, ReportsEveryKeyAndATriggerRightAfterItsKey)
{
    monitor->Reset();
    monitor->setMacro(".", "Macro4");
    monitor->setMacro("{Enter}", "Macro2");
    monitor->setMacro(".", "Macro4"); // the same binding again changes nothing
    type("x");                        // not active yet
    monitor->setActive(true);
    monitor->setActive(true);
    type("a.\n\b");
    EXPECT_EQ(
        events, QStringList({"key a", "key .", "macro Macro4", "key {Enter}", "macro Macro2", "key {Backspace}"}));
    EXPECT_EQ(traced,
        QStringList({"keymonitor trigger \".\" Macro4", "keymonitor trigger \"{Enter}\" Macro2", "keymonitor start"}));

    // Reset forgets the triggers; Stop ends the reports.
    events.clear();
    monitor->Reset();
    type(".");
    monitor->Stop();
    monitor->Stop();
    type("b");
    EXPECT_EQ(events, QStringList({"key ."}));
    EXPECT_EQ(traced.back(), "keymonitor stop");
    EXPECT_EQ(traced.count("keymonitor stop"), 1);
}

TEST_F(MonitorFixture, TheTextAsTheKeyHandlerLeavesItIsMatched)
{
    monitor->setMacro("!", "Macro1");
    monitor->KeyPressed = [this](QString& key) {
        if (key == "1")
            key = "!";
        events << "key " + key;
    };
    monitor->setActive(true);
    type("1");
    EXPECT_EQ(events, QStringList({"key !", "macro Macro1"}));
}

TEST_F(MonitorFixture, AKeyHandlerMayStopOrDestroyTheMonitor)
{
    monitor->setMacro(".", "Macro4");
    monitor->KeyPressed = [this](QString&) { monitor->Stop(); };
    monitor->setActive(true);
    type("..");
    EXPECT_TRUE(events.isEmpty());

    monitor->setActive(true);
    monitor->KeyPressed = [this](QString&) { monitor.reset(); };
    type("..");
    EXPECT_EQ(monitor, nullptr);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(traced.back(), "keymonitor stop");
}

} // namespace
} // namespace sayo
