/*
 * Checks the key sending of clsKeyboard and the SendKeys helpers on a simulated desktop whose one
 * editor holds "hello world" and is in front. Keys pass through CopyWatchingKeys, which notes the
 * copyInProgress flag when C goes down, into the simulated key output, and the ManualClock drives
 * waits, so tick counts show how long a call paused and whether posted work ran. The tests cover
 * the shape of single presses, held keys, typing pauses, lock keys, copying with Shift held,
 * waits, and key sequences traced and checked by a KeyGuard that aborts when the foreground
 * changes or the user holds a modifier.
 */
#include "dictation/SendKeys.h"
#include "dictation/clsKeyboard.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

constexpr WindowId EditorId = 1;

/// The simulated keys, noting whether the program's copy flag was set when each key went down.
class CopyWatchingKeys : public SimKeyOutput {
public:
    // Keeps a reference to the flag, so the fixture's bool must outlive these keys.
    CopyWatchingKeys(SimState& state, const bool& copyFlag)
        : SimKeyOutput(state)
        , m_copyFlag(copyFlag)
    {
    }
    bool injectKey(const KeyEvent& e) override
    {
        // Only the C key going down records the flag, the moment a copy is sent.
        if (e.down && e.vk == 'C')
            flagAtCopyKey = m_copyFlag;
        return SimKeyOutput::injectKey(e);
    }
    bool flagAtCopyKey = false;

private:
    const bool& m_copyFlag;
};

class KeyboardTest : public ::testing::Test {
protected:
    // Members are built in declaration order: keys needs copyInProgress and desktop's state, and
    // keyboard needs keys and clock, all declared before it.
    KeyboardTest()
        : trace([this](const QString& line) { lines << line; })
        , desktop(trace)
        , keys(desktop.state(), copyInProgress)
        , keyboard(keys, clock)
    {
        SimDesktop::WindowSpec notes;
        notes.title = "Notes";
        notes.editor = true;
        notes.text = "hello world";
        desktop.addWindow(EditorId, notes);
        desktop.focus(EditorId);
    }

    int count(int code, bool down) const
    {
        int n = 0;
        // Counts injected events of one code and direction.
        for (const auto& e : desktop.injectedKeys())
            n += e.vk == code && e.down == down;
        return n;
    }

    QStringList lines;
    bool copyInProgress = false;
    Trace trace;
    SimDesktop desktop;
    CopyWatchingKeys keys;
    ManualClock clock;
    clsKeyboard keyboard;
};

TEST_F(KeyboardTest, PressKeyWrapsTheKeyInTheModifiersItNeeds)
{
    keyboard.PressKey("A", false, false);
    const int scanA = keys.scanCode('A');
    // Events read as code, down, extended, scan code: the uppercase A is wrapped in Shift, and
    // Shift carries scan code 0.
    EXPECT_EQ(desktop.injectedKeys(),
        (std::vector<KeyEvent>{{vk::Shift, true, false, 0}, {'A', true, false, scanA}, {'A', false, false, scanA},
            {vk::Shift, false, false, 0}}));
    EXPECT_EQ(desktop.editorText(EditorId), "Ahello world");
}

TEST_F(KeyboardTest, PressKeySendsNothingForAnEmptyStringOrACharacterWithoutKey)
{
    keyboard.PressKey("", false, false);
    // Neither character has a key on this layout, so nothing is sent, even with hold set.
    keyboard.PressKey(QString::fromUtf8("é"), false, false);
    keyboard.PressKey(QString::fromUtf8("€"), true, false);
    EXPECT_TRUE(desktop.injectedKeys().empty());
}

TEST_F(KeyboardTest, HeldKeyIsReleasedExactlyOnceLater)
{
    keyboard.PressKey("A", true, false);
    EXPECT_TRUE(keys.isKeyToggled(vk::Shift));
    // With Shift still down from the held A, b arrives as B.
    keyboard.PressKey("b", false, false); // typed while Shift is still held
    // Release sends only the ups, so A and Shift each go down and up once in all.
    keyboard.PressKey("A", false, true);

    EXPECT_EQ(count('A', true), 1);
    EXPECT_EQ(count('A', false), 1);
    EXPECT_EQ(count(vk::Shift, true), 1);
    EXPECT_EQ(count(vk::Shift, false), 1);
    EXPECT_FALSE(keys.isKeyToggled(vk::Shift));
    EXPECT_EQ(desktop.editorText(EditorId), "ABhello world");
}

TEST_F(KeyboardTest, PressKeyVKMarksKeysWithoutCharacterAsExtendedUnlessCompatible)
{
    struct Case {
        int code;
        bool hold, release, compatible;
        std::vector<KeyEvent> events;
    };
    const int scanLeft = keys.scanCode(vk::Left);
    const int scanA = keys.scanCode('A');
    // Hold alone sends only the down, release alone only the up, both together send nothing, and
    // codes 0, -1 and 0x141 are refused.
    const Case cases[] = {
        {vk::Left, false, false, false, {{vk::Left, true, true, scanLeft}, {vk::Left, false, true, scanLeft}}},
        {vk::Left, false, false, true, {{vk::Left, true, false, scanLeft}, {vk::Left, false, false, scanLeft}}},
        {'A', false, false, false, {{'A', true, false, scanA}, {'A', false, false, scanA}}},
        {vk::Left, true, false, false, {{vk::Left, true, true, scanLeft}}},
        {vk::Left, false, true, false, {{vk::Left, false, true, scanLeft}}},
        {vk::Left, true, true, false, {}},
        {0, false, false, false, {}},
        {-1, false, false, false, {}},
        {0x141, false, false, false, {}},
    };
    for (const auto& c : cases) {
        // A fresh desktop per case keeps events from adding up across cases.
        SimDesktop fresh(trace);
        clsKeyboard kb(*fresh.keys, clock);
        kb.PressKeyVK(c.code, c.hold, c.release, c.compatible);
        EXPECT_EQ(fresh.injectedKeys(), c.events)
            << "vk " << c.code << " hold " << c.hold << " release " << c.release << " compatible " << c.compatible;
    }
}

TEST_F(KeyboardTest, PressStringPausesPerCharacterAndPumpsOnlyWhenAsked)
{
    int pumped = 0;
    clock.post([&] { ++pumped; });
    keyboard.PressString("ab", false);
    // Two characters advance the clock 40 ticks, 20 each, and without pumping the posted callback
    // stays queued.
    EXPECT_EQ(clock.tickCount(), 40);
    EXPECT_EQ(pumped, 0);

    keyboard.PressString("c", true);
    // Pumping runs the callback queued before the first call.
    EXPECT_EQ(pumped, 1);
    EXPECT_EQ(desktop.editorText(EditorId), "abchello world");
}

TEST_F(KeyboardTest, GetLockStatusReadsTheThreeLockKeys)
{
    bool caps = true, num = true, scroll = true;
    // The flags start true so the call must write all three.
    keyboard.GetLockStatus(caps, num, scroll);
    EXPECT_FALSE(caps || num || scroll);

    // Tapping Caps Lock and Scroll Lock toggles them on.
    keyboard.PressKeyVK(vk::Capital, false, false, false);
    keyboard.PressKeyVK(vk::Scroll, false, false, false);
    keyboard.GetLockStatus(caps, num, scroll);
    EXPECT_TRUE(caps);
    EXPECT_FALSE(num);
    EXPECT_TRUE(scroll);
}

TEST_F(KeyboardTest, CopyKeepingShiftCopiesTheSelectionAndLeavesShiftHeld)
{
    // Shift is held while five Right presses select "hello".
    keyboard.PressKeyVK(vk::Shift, true, false, false);
    for (int i = 0; i < 5; ++i)
        keyboard.PressKeyVK(vk::Right, false, false, false);

    CopyKeepingShift(keyboard, copyInProgress);

    EXPECT_EQ(desktop.clipboard->clipboardText(), "hello");
    // The flag was already set when C went down and is cleared again afterwards.
    EXPECT_TRUE(keys.flagAtCopyKey);
    EXPECT_FALSE(copyInProgress);
    // Ctrl goes up after the copy but Shift stays held.
    EXPECT_TRUE(keys.isKeyToggled(vk::Shift));
    EXPECT_FALSE(keys.isKeyToggled(vk::Control));
    keyboard.PressKeyVK(vk::Right, false, false, false); // the selection goes on growing
    EXPECT_EQ(desktop.selectionLength(EditorId), 6);
}

TEST_F(KeyboardTest, WaitZeroReturnsOnceTheTickMovesAndRunsQueuedWork)
{
    bool ran = false;
    clock.post([&] { ran = true; });
    // A zero wait still runs queued work and returns once the tick has moved.
    Wait(clock, 0, false);
    EXPECT_TRUE(ran);
    EXPECT_GT(clock.tickCount(), 0);

    const auto start = clock.tickCount();
    Wait(clock, 2, false);
    // A wait of 2 moves the tick more than 2000 past where it started.
    EXPECT_GT(clock.tickCount(), start + 2000);

    bool ranWithout = false;
    clock.post([&] { ranWithout = true; });
    // With the third argument true the queued work is not run.
    Wait(clock, 0, true);
    EXPECT_FALSE(ranWithout);

    const auto beforeNegative = clock.tickCount();
    // A negative wait returns at once without moving the clock.
    Wait(clock, -5, false);
    EXPECT_EQ(clock.tickCount(), beforeNegative);
}

TEST_F(KeyboardTest, IsProgramCopySeesAFlagSetByAHandlerDuringItsWait)
{
    EXPECT_FALSE(IsProgramCopy(clock, copyInProgress));
    clock.post([&] { copyInProgress = true; });
    // The flag is false at the call and set by posted work, so IsProgramCopy must run posted work
    // during its wait to see it.
    EXPECT_TRUE(IsProgramCopy(clock, copyInProgress));
}

TEST_F(KeyboardTest, SendKeySequenceTracesAndDrivesTheForegroundEditor)
{
    // Ctrl+End then Shift+Left five times selects the last five characters, "world".
    EXPECT_TRUE(SendKeySequence(keys, trace, "^{END}+{LEFT 5}"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), "sendkeys \"^{END}+{LEFT 5}\"");
    EXPECT_EQ(desktop.editor(EditorId)->selectedText(), "world");
    // Ctrl+X cuts the selection, and a count of 0 adds no key.
    EXPECT_TRUE(SendKeySequence(keys, trace, "^x{LEFT 0}"));
    EXPECT_EQ(desktop.editorText(EditorId), "hello ");
    EXPECT_EQ(desktop.clipboard->clipboardText(), "world");
}

TEST_F(KeyboardTest, MalformedSequenceSendsNoKeyAtAll)
{
    // The whole sequence is parsed before any key goes out, so the x in the last one is not typed
    // either; each call traces its sendkeys line and nothing more.
    for (const char* sequence : {"^{NOPE}", "+(ab", "x{LEFT 9999999}"}) {
        lines.clear();
        EXPECT_FALSE(SendKeySequence(keys, trace, sequence)) << sequence;
        EXPECT_EQ(lines, QStringList{QStringLiteral("sendkeys %1").arg(Trace::quote(sequence))}) << sequence;
    }
    EXPECT_TRUE(desktop.injectedKeys().empty());
    EXPECT_EQ(desktop.editorText(EditorId), "hello world");
}

TEST_F(KeyboardTest, GuardedOperationStopsAtTheFirstSequenceThatFindsAnotherWindowInFront)
{
    SimDesktop::WindowSpec other;
    other.editor = true;
    other.text = "other";
    desktop.addWindow(2, other);
    desktop.focus(EditorId);
    KeyGuard guard;
    const auto editorInFront = [this] { return desktop.windows->foreground() == EditorId; };
    {
        // The operation checks that the editor stays in front before each guarded sequence.
        const KeyGuard::Operation operation(guard, editorInFront);
        EXPECT_TRUE(SendKeySequence(keys, trace, "^{END}", &guard));
        desktop.stealFocusAtWait(2, 1); // between the check of the next sequence's wait and its keys
        lines.clear();
        EXPECT_FALSE(SendKeySequence(keys, trace, "{BACKSPACE}", &guard));
        // The focus change is seen just before the keys would go out, so Backspace is not sent.
        EXPECT_EQ(guard.abort(), KeyGuard::Abort::ForegroundChanged);
        desktop.focus(EditorId); // back in front: the operation stays aborted, nested ones too
        // A nested operation whose check always passes still sees the abort.
        const KeyGuard::Operation nested(guard, [] { return true; });
        EXPECT_FALSE(SendKeySequence(keys, trace, "x", &guard));
        // The trace shows the steal, then one abort line for each refused sequence.
        EXPECT_EQ(lines,
            (QStringList{"sendkeys \"{BACKSPACE}\"", "user focuses 2",
                "keys aborted \"{BACKSPACE}\": foreground changed", "sendkeys \"x\"",
                "keys aborted \"x\": foreground changed"}));
    }
    EXPECT_EQ(desktop.editorText(EditorId), "hello world");
    EXPECT_EQ(desktop.editorText(2), "other");
    // The next operation starts afresh.
    const KeyGuard::Operation next(guard, editorInFront);
    EXPECT_FALSE(guard.aborted());
    EXPECT_TRUE(SendKeySequence(keys, trace, "{BACKSPACE}", &guard));
    EXPECT_EQ(desktop.editorText(EditorId), "hello worl");
}

TEST_F(KeyboardTest, NoKeyGoesOutWhileTheUserHoldsAModifierPastTheWait)
{
    // Puts the caret at the end so an unguarded Backspace removes the last character.
    desktop.editor(EditorId)->pressKey(vk::End, {}, desktop.state().clipboard);
    KeyGuard guard;
    const KeyGuard::Operation operation(guard, [] { return true; });
    // The user holds Ctrl for 3000 ticks, past the wait, so sending now would give Ctrl+Backspace.
    desktop.holdModifier(vk::Control, 3000);
    EXPECT_FALSE(SendKeySequence(keys, trace, "{BACKSPACE}", &guard)); // would be Ctrl+Backspace
    EXPECT_EQ(guard.abort(), KeyGuard::Abort::ModifierHeld);
    EXPECT_TRUE(lines.contains("keys aborted \"{BACKSPACE}\": modifier held"));
    // Single keys too: the batch is refused, and only the release of a key Sayo holds still goes out.
    keyboard.PressKeyVK(vk::Shift, true, false, false);
    keyboard.PressKey("a", false, false);
    EXPECT_TRUE(desktop.injectedKeys().empty());
    EXPECT_EQ(desktop.editorText(EditorId), "hello world");
    // Let go within the wait: the keys go out after it.
    EXPECT_TRUE(SendKeySequence(keys, trace, "{BACKSPACE}"));
    // The trace shows the user's release, after which the Backspace goes out.
    EXPECT_TRUE(lines.contains("user releases 17"));
    EXPECT_EQ(desktop.editorText(EditorId), "hello worl");
}

} // namespace
} // namespace sayo
