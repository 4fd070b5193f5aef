#include "dictation/mHookKeyboard.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <memory>

namespace sayo {
namespace {

constexpr WindowId Target = 1;
constexpr WindowId Other = 2;

/// Counts every call that reaches the keyboard hook.
class HookCountingDesktop : public SimDesktop {
public:
    using SimDesktop::SimDesktop;
    int hookKeyboard() override
    {
        ++hookCalls;
        return SimDesktop::hookKeyboard();
    }
    bool setKeyboardPassthru(int handle, bool pass) override
    {
        ++hookCalls;
        return SimDesktop::setKeyboardPassthru(handle, pass);
    }
    bool unhookKeyboard(int handle) override
    {
        ++hookCalls;
        return SimDesktop::unhookKeyboard(handle);
    }
    int hookCalls = 0;
};

class KeyboardLockTest : public ::testing::Test {
protected:
    KeyboardLockTest()
        : desktop(trace)
    {
        addEditor(Target, "target");
        addEditor(Other, "other");
        desktop.focus(Target);
        watcher = clock.createTimer(300, [this] { mHookKeyboard::LockWatcherTick(desktop, lock, Target); });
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
        const WindowId fg = desktop.foreground();
        const QString before = desktop.editorText(fg);
        desktop.userType("k");
        return desktop.editorText(fg) != before;
    }

    /// Starting a dictation without manual editing, then delivering the first phrase.
    void startAndDeliver()
    {
        mHookKeyboard::HookDictationKeyboard(desktop, lock);
        mHookKeyboard::SetKeyboardLock(desktop, lock, false, false);
        mHookKeyboard::SetKeyboardLock(desktop, lock, true, false);
    }

    void stop()
    {
        mHookKeyboard::SetKeyboardLock(desktop, lock, false, false);
        mHookKeyboard::UnhookDictationKeyboard(desktop, lock);
    }

    Trace trace;
    HookCountingDesktop desktop;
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
    clock.advance(300);
    EXPECT_FALSE(lock.KeyboardLocked);
    EXPECT_TRUE(typingArrives());

    desktop.focus(Target);
    clock.advance(300);
    EXPECT_TRUE(lock.KeyboardLocked);
    EXPECT_FALSE(typingArrives());
    EXPECT_EQ(desktop.editorText(Target), "");
    EXPECT_EQ(desktop.editorText(Other), "k");
}

TEST_F(KeyboardLockTest, SuspensionAfterStopLastsUntilTheNextDeliveredPhrase)
{
    startAndDeliver();
    stop();
    EXPECT_TRUE(lock.LockTimerSuspended);
    EXPECT_FALSE(desktop.keyboardBlocked());

    // The next dictation hooks again, but the watcher stays idle with the target in front.
    mHookKeyboard::HookDictationKeyboard(desktop, lock);
    clock.advance(900);
    EXPECT_FALSE(lock.KeyboardLocked);
    EXPECT_TRUE(typingArrives());

    mHookKeyboard::SetKeyboardLock(desktop, lock, true, false); // first phrase delivered
    EXPECT_FALSE(lock.LockTimerSuspended);
    EXPECT_FALSE(typingArrives());
    desktop.focus(Other);
    clock.advance(300);
    EXPECT_TRUE(typingArrives());
}

TEST_F(KeyboardLockTest, WithoutAHookOnlyTheFlagsChange)
{
    // Manual editing allowed: the lock calls are made, but nothing is hooked.
    mHookKeyboard::SetKeyboardLock(desktop, lock, true, false);
    EXPECT_TRUE(lock.KeyboardLocked);
    desktop.focus(Other);
    clock.advance(300);
    EXPECT_FALSE(lock.KeyboardLocked);
    desktop.focus(Target);
    clock.advance(300);
    EXPECT_TRUE(lock.KeyboardLocked);
    mHookKeyboard::UnhookDictationKeyboard(desktop, lock);
    EXPECT_EQ(desktop.hookCalls, 0);
    EXPECT_TRUE(typingArrives());

    // After unhooking the old handle is kept, yet it is never used again.
    startAndDeliver();
    stop();
    const int handle = lock.KeyboardHookHandle;
    const int callsAfterStop = desktop.hookCalls;
    EXPECT_NE(handle, 0);
    mHookKeyboard::SetKeyboardLock(desktop, lock, true, false);
    mHookKeyboard::SetKeyboardLock(desktop, lock, false, true);
    mHookKeyboard::UnhookDictationKeyboard(desktop, lock);
    EXPECT_EQ(desktop.hookCalls, callsAfterStop);
    EXPECT_EQ(lock.KeyboardHookHandle, handle);
}

TEST_F(KeyboardLockTest, HookingTwiceKeepsTheFirstHook)
{
    mHookKeyboard::HookDictationKeyboard(desktop, lock);
    const int handle = lock.KeyboardHookHandle;
    mHookKeyboard::HookDictationKeyboard(desktop, lock);
    EXPECT_EQ(lock.KeyboardHookHandle, handle);
    mHookKeyboard::SetKeyboardLock(desktop, lock, true, false);
    EXPECT_TRUE(desktop.keyboardBlocked());
    stop();
    EXPECT_FALSE(desktop.keyboardBlocked());
    EXPECT_TRUE(typingArrives());
}

} // namespace
} // namespace sayo
