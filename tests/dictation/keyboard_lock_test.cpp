/*
 * Checks the keyboard lock of mHookKeyboard on a simulated desktop with two editors, the target in
 * front. HookDictationKeyboard installs a hook through the key lock, SetKeyboardLock changes the
 * shared KeyboardLockState, and LockWatcherTick, run by a 300-tick timer on the ManualClock, drops
 * the lock while another window is in front and sets it again when the target returns. A session
 * runs hook, unlocked start, lock on the first delivered phrase, then unlock and unhook at stop.
 * The counting lock shows which of these calls reach the hooked keyboard.
 */
#include "dictation/mHookKeyboard.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <memory>

namespace sayo {
namespace {

constexpr WindowId Target = 1;
constexpr WindowId Other = 2;

/// The simulated lock, counting every call that reaches it.
class HookCountingLock : public SimKeyboardLock {
public:
    using SimKeyboardLock::SimKeyboardLock;
    // Each of the three overrides counts the call and forwards it, so a test can check that no
    // hook call was made.
    int hookKeyboard() override
    {
        ++hookCalls;
        return SimKeyboardLock::hookKeyboard();
    }
    bool setKeyboardPassthru(int handle, bool pass) override
    {
        ++hookCalls;
        return SimKeyboardLock::setKeyboardPassthru(handle, pass);
    }
    bool unhookKeyboard(int handle) override
    {
        ++hookCalls;
        return SimKeyboardLock::unhookKeyboard(handle);
    }
    int hookCalls = 0;
};

class KeyboardLockTest : public ::testing::Test {
protected:
    KeyboardLockTest()
        : desktop(trace)
        , keyLock(desktop.state())
    {
        addEditor(Target, "target");
        addEditor(Other, "other");
        desktop.focus(Target);
        // The watcher ticks only when the clock is advanced, so each test moves time in 300-tick
        // steps to run it.
        watcher = clock.createTimer(
            300, [this] { mHookKeyboard::LockWatcherTick(*desktop.windows, keyLock, lock, Target); });
        watcher->setEnabled(true);
    }

    void addEditor(WindowId id, const QString& title)
    {
        SimDesktop::WindowSpec spec;
        spec.title = title;
        spec.editor = true;
        desktop.addWindow(id, spec);
    }

    /// The user types one letter into whatever is in front; true when it arrived.
    bool typingArrives()
    {
        // Compares the foreground editor's text before and after one typed letter.
        const WindowId fg = desktop.windows->foreground();
        const QString before = desktop.editorText(fg);
        desktop.userType("k");
        return desktop.editorText(fg) != before;
    }

    /// Starting a dictation without manual editing, then delivering the first phrase.
    void startAndDeliver()
    {
        // Hooks, then leaves typing open at start and locks on delivery of the first phrase.
        mHookKeyboard::HookDictationKeyboard(keyLock, lock);
        mHookKeyboard::SetKeyboardLock(keyLock, lock, false, false);
        mHookKeyboard::SetKeyboardLock(keyLock, lock, true, false);
    }

    void stop()
    {
        // Unlocks before unhooking, the reverse of the start.
        mHookKeyboard::SetKeyboardLock(keyLock, lock, false, false);
        mHookKeyboard::UnhookDictationKeyboard(keyLock, lock);
    }

    // Declaration order matters: desktop is built from trace and keyLock from desktop's state, so
    // both must come before keyLock.
    Trace trace;
    SimDesktop desktop;
    HookCountingLock keyLock;
    ManualClock clock;
    KeyboardLockState lock;
    std::unique_ptr<Timer> watcher;
};

TEST_F(KeyboardLockTest, BlocksTypingInTheTargetAndPassesItElsewhere)
{
    startAndDeliver();
    EXPECT_TRUE(lock.hooked);
    EXPECT_FALSE(typingArrives());

    desktop.focus(Other);
    // One tick with Other in front drops the lock, and typing reaches Other.
    clock.advance(300);
    EXPECT_FALSE(lock.KeyboardLocked);
    EXPECT_TRUE(typingArrives());

    desktop.focus(Target);
    clock.advance(300);
    EXPECT_TRUE(lock.KeyboardLocked);
    EXPECT_FALSE(typingArrives());
    // Only the letter typed while Other was in front arrived anywhere.
    EXPECT_EQ(desktop.editorText(Target), "");
    EXPECT_EQ(desktop.editorText(Other), "k");
}

TEST_F(KeyboardLockTest, SuspensionAfterStopLastsUntilTheNextDeliveredPhrase)
{
    startAndDeliver();
    stop();
    // Stopping leaves the watcher suspended while the keyboard is no longer blocked.
    EXPECT_TRUE(lock.LockTimerSuspended);
    EXPECT_FALSE(desktop.keyboardBlocked());

    // The next dictation hooks again, but the watcher stays idle with the target in front.
    mHookKeyboard::HookDictationKeyboard(keyLock, lock);
    // Three watcher periods pass with the target in front, yet the suspended watcher does not
    // lock.
    clock.advance(900);
    EXPECT_FALSE(lock.KeyboardLocked);
    EXPECT_TRUE(typingArrives());

    mHookKeyboard::SetKeyboardLock(keyLock, lock, true, false); // first phrase delivered
    EXPECT_FALSE(lock.LockTimerSuspended);
    EXPECT_FALSE(typingArrives());
    desktop.focus(Other);
    clock.advance(300);
    EXPECT_TRUE(typingArrives());
}

TEST_F(KeyboardLockTest, WithoutAHookOnlyTheFlagsChange)
{
    // Manual editing allowed: the lock calls are made, but nothing is hooked.
    mHookKeyboard::SetKeyboardLock(keyLock, lock, true, false);
    EXPECT_TRUE(lock.KeyboardLocked);
    desktop.focus(Other);
    clock.advance(300);
    EXPECT_FALSE(lock.KeyboardLocked);
    desktop.focus(Target);
    clock.advance(300);
    EXPECT_TRUE(lock.KeyboardLocked);
    mHookKeyboard::UnhookDictationKeyboard(keyLock, lock);
    // Neither the lock calls nor the unhook reached the key lock, and typing still arrives.
    EXPECT_EQ(keyLock.hookCalls, 0);
    EXPECT_TRUE(typingArrives());

    // After unhooking the old handle is kept, yet it is never used again.
    startAndDeliver();
    stop();
    const int handle = lock.KeyboardHookHandle;
    const int callsAfterStop = keyLock.hookCalls;
    // The handle from the earlier hook stays nonzero after unhooking; the calls below leave both
    // the call count and the handle unchanged.
    EXPECT_NE(handle, 0);
    mHookKeyboard::SetKeyboardLock(keyLock, lock, true, false);
    mHookKeyboard::SetKeyboardLock(keyLock, lock, false, true);
    mHookKeyboard::UnhookDictationKeyboard(keyLock, lock);
    EXPECT_EQ(keyLock.hookCalls, callsAfterStop);
    EXPECT_EQ(lock.KeyboardHookHandle, handle);
}

TEST_F(KeyboardLockTest, HookingTwiceKeepsTheFirstHook)
{
    mHookKeyboard::HookDictationKeyboard(keyLock, lock);
    const int handle = lock.KeyboardHookHandle;
    // A second hook does not replace the handle, and one stop is enough to unblock.
    mHookKeyboard::HookDictationKeyboard(keyLock, lock);
    EXPECT_EQ(lock.KeyboardHookHandle, handle);
    mHookKeyboard::SetKeyboardLock(keyLock, lock, true, false);
    EXPECT_TRUE(desktop.keyboardBlocked());
    stop();
    EXPECT_FALSE(desktop.keyboardBlocked());
    EXPECT_TRUE(typingArrives());
}

} // namespace
} // namespace sayo
