/*
 * Tests WindowSwitcher over a simulated desktop. SimDesktop holds the windows and writes trace
 * lines such as "activate N" into the fixture's list. RecordingWindows works on the desktop's
 * state and also logs each showWindow. The switcher builds a title-sorted list of the switchable
 * windows, leaving out the status window, and keeps a position that NextWindow and PreviousWindow
 * move, activating the window at that position.
 */
#include "core/mEnumWindows.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

/// The simulated windows, also noting how each window was shown.
class RecordingWindows : public SimWindows {
public:
    using SimWindows::SimWindows;
    // Records the call, then hands it to the simulation, so a test can check the show command and
    // also its effect, such as a window no longer being minimized.
    bool showWindow(WindowId w, ShowCommand how) override
    {
        shown.emplace_back(w, how);
        return SimWindows::showWindow(w, how);
    }
    std::vector<std::pair<WindowId, ShowCommand>> shown;
};

class WindowSwitching : public ::testing::Test {
protected:
    /// "activate N" lines of the desktop since the last call.
    QStringList takeActivations()
    {
        // Keeps only the lines that contain "activate ". It then clears every line, so the next
        // call sees only what happened after this one.
        QStringList taken = lines.filter(QStringLiteral("activate "));
        lines.clear();
        return taken;
    }
    QStringList titles() const
    {
        QStringList t;
        for (const auto& e : switcher.entries())
            t << e.title;
        return t;
    }

    // Members are built in declaration order: lines comes before the trace that appends to it, the
    // trace before the desktop that writes to it, and the desktop before the windows built on its
    // state.
    QStringList lines;
    Trace trace{[this](const QString& line) { lines << line; }};
    SimDesktop desktop{trace};
    RecordingWindows windows{desktop.state()};
    WindowSwitcher switcher;
    // Passed to every switcher call. The window with this id is left out of the list, as the
    // "Sayo:" window shows in OnlySwitchableWindowsAreListed.
    static constexpr WindowId Status = 99;
};

// The sorted list is A, b, c, which are windows 2, 1, 3. Each later call activates the entry at
// the kept position and then moves on, wrapping after the last: 2, 1, 3, then 2 again.
TEST_F(WindowSwitching, NextCyclesThroughTheTitlesInOrderStartingWithNothing)
{
    desktop.addWindow(1, {.title = "b"});
    desktop.addWindow(2, {.title = "A"});
    desktop.addWindow(3, {.title = "c"});

    ASSERT_TRUE(switcher.NextWindow(windows, Status));
    EXPECT_EQ(titles(), QStringList({"A", "b", "c"}));
    EXPECT_TRUE(takeActivations().isEmpty()); // the first command only moves onto entry 0
    EXPECT_EQ(switcher.position(), 0);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(switcher.NextWindow(windows, Status));
    EXPECT_EQ(takeActivations(), QStringList({"activate 2", "activate 1", "activate 3", "activate 2"}));
}

TEST_F(WindowSwitching, PreviousFirstMovesToTheLastEntryThenWalksBack)
{
    desktop.addWindow(1, {.title = "b"});
    desktop.addWindow(2, {.title = "A"});
    desktop.addWindow(3, {.title = "c"});

    // From position -1 the first call goes straight to the last entry, 2. The calls after it
    // activate c (3), b (1), A (2), and then c again.
    ASSERT_TRUE(switcher.PreviousWindow(windows, Status));
    EXPECT_TRUE(takeActivations().isEmpty());
    EXPECT_EQ(switcher.position(), 2);

    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(switcher.PreviousWindow(windows, Status));
    // Position 2 (c), then 1 (b); entry 0 wraps the position to the last entry.
    EXPECT_EQ(takeActivations(), QStringList({"activate 3", "activate 1", "activate 2", "activate 3"}));
}

TEST_F(WindowSwitching, TheKeptPositionNamesWhateverWindowIsThereNow)
{
    desktop.addWindow(1, {.title = "a"});
    desktop.addWindow(2, {.title = "b"});
    desktop.addWindow(3, {.title = "c"});
    switcher.NextWindow(windows, Status);
    switcher.NextWindow(windows, Status); // activates a; position 1 (b)
    takeActivations();

    // The next call builds the list again as a, c, so the kept position 1 now names c. Because c
    // is the last entry, the position wraps to 0.
    desktop.removeWindow(2);
    switcher.NextWindow(windows, Status);
    EXPECT_EQ(takeActivations(), QStringList({"activate 3"})); // index 1 is c now
    EXPECT_EQ(switcher.position(), 0);                         // c was the last entry
}

TEST_F(WindowSwitching, APositionPastTheEndOfAShrunkListActivatesNothingAndLandsInsideIt)
{
    for (const bool next : {true, false}) {
        SCOPED_TRACE(next ? "Next_Window" : "Previous_Window");
        WindowSwitcher fresh;
        desktop.addWindow(1, {.title = "a"});
        desktop.addWindow(2, {.title = "b"});
        desktop.addWindow(3, {.title = "c"});
        // The list shrinks to a lone "a", so position 2 points past its end. Both directions then
        // activate nothing and set the position to 0.
        fresh.PreviousWindow(windows, Status); // position 2
        desktop.removeWindow(3);
        desktop.removeWindow(2);
        takeActivations();
        ASSERT_TRUE(next ? fresh.NextWindow(windows, Status) : fresh.PreviousWindow(windows, Status));
        EXPECT_TRUE(takeActivations().isEmpty());
        EXPECT_EQ(fresh.position(), 0);
    }
}

TEST_F(WindowSwitching, AnEmptyListStopsTheCommand)
{
    // With no switchable window both commands return false and the position stays -1.
    desktop.addWindow(1, {.title = "hidden", .visible = false});
    EXPECT_FALSE(switcher.NextWindow(windows, Status));
    EXPECT_FALSE(switcher.PreviousWindow(windows, Status));
    EXPECT_TRUE(takeActivations().isEmpty());
    EXPECT_EQ(switcher.position(), -1);
}

// Only windows 1, 6, 7 and 10 are listed. Hidden, child and tool windows are dropped, as are owned
// ones without the app-window flag, windows with an empty title and the status window. Owned tool
// windows that have the app-window flag are kept. The list is sorted by title and the position is
// set to 0.
TEST_F(WindowSwitching, OnlySwitchableWindowsAreListed)
{
    desktop.addWindow(1, {.title = "Plain"});
    desktop.addWindow(2, {.title = "Hidden", .visible = false});
    desktop.addWindow(3, {.title = "Child", .parent = 1});
    desktop.addWindow(4, {.title = "Tool", .tool = true});
    desktop.addWindow(5, {.title = "Owned dialog", .owner = 1});
    desktop.addWindow(6, {.title = "Owned app window", .owner = 1, .appWindow = true});
    desktop.addWindow(7, {.title = "Owned tool app window", .owner = 1, .tool = true, .appWindow = true});
    desktop.addWindow(8, {.title = ""});
    desktop.addWindow(Status, {.title = "Sayo:"});
    desktop.addWindow(10, {.title = "Unowned app window", .appWindow = true});

    switcher.RefreshWindowList(windows, Status);
    EXPECT_EQ(titles(), QStringList({"Owned app window", "Owned tool app window", "Plain", "Unowned app window"}));
    EXPECT_EQ(switcher.position(), 0);
}

// The sort ignores case. Equal titles keep the desktop's order, where the window added later comes
// first, and titles are cut to 255 characters.
TEST_F(WindowSwitching, SortingIgnoresCaseKeepsEqualTitlesInDesktopOrderAndCutsLongTitles)
{
    desktop.addWindow(1, {.title = "same"});
    desktop.addWindow(2, {.title = "Same"});
    desktop.addWindow(3, {.title = "apple"});
    desktop.addWindow(4, {.title = "Banana"});
    desktop.addWindow(5, {.title = QString(300, u'z')});

    switcher.RefreshWindowList(windows, Status);
    ASSERT_EQ(switcher.entries().size(), 5u);
    EXPECT_EQ(titles().mid(0, 4), QStringList({"apple", "Banana", "Same", "same"})); // window 2 is above 1
    EXPECT_EQ(switcher.entries()[2].window, 2u);
    EXPECT_EQ(switcher.entries()[4].title, QString(255, u'z'));
}

// A minimized window gets Restore and any other gets Show before it is activated. A window already
// in front gets neither a show command nor an activation.
TEST_F(WindowSwitching, ActivationRestoresMinimizedWindowsAndLeavesTheForegroundAlone)
{
    desktop.addWindow(1, {.title = "Minimized", .minimized = true});
    desktop.addWindow(2, {.title = "Normal"});

    WindowSwitcher::ActivateWindow(windows, 1);
    WindowSwitcher::ActivateWindow(windows, 2);
    EXPECT_EQ(takeActivations(), QStringList({"activate 1", "activate 2"}));
    EXPECT_FALSE(windows.isMinimized(1));
    using Shown = std::pair<WindowId, ShowCommand>;
    EXPECT_EQ(windows.shown, (std::vector<Shown>{{1, ShowCommand::Restore}, {2, ShowCommand::Show}}));

    windows.shown.clear();
    WindowSwitcher::ActivateWindow(windows, 2); // already in front: nothing at all
    EXPECT_TRUE(takeActivations().isEmpty());
    EXPECT_TRUE(windows.shown.empty());
}

} // namespace
} // namespace sayo
