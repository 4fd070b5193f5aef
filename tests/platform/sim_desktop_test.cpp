/*
 * Exercises the simulated desktop through the same interfaces the program uses (keys, hooks,
 * keyLock, hotKeys, notifier, windows, clipboard, dialogs, drives), alongside helpers that only a
 * test has, such as userType, pressHotKey, focus and doubleClickAt. The fixture builds one editor
 * window and one application window. Every test shares a Trace whose lines are collected into a
 * list. Tests then check both the resulting desktop state and the exact trace lines. The trace
 * records changes made through the interfaces and leaves out what the simulated user does.
 */
#include "platform/VirtualKeys.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

class SimDesktopTest : public ::testing::Test {
protected:
    // Window ids are arbitrary but must differ. 99 is used below as an id that was never added.
    static constexpr WindowId Editor = 10;
    static constexpr WindowId Other = 20;

    SimDesktopTest()
    {
        // Editor is added before Other. That is why topLevelWindows starts out as {Other, Editor}:
        // the window added last is listed first.
        desktop.addWindow(Editor, {.title = "notes - Editor", .className = "editor", .editor = true});
        desktop.addWindow(Other, {.title = "Files", .className = "files", .appWindow = true});
    }

    // Sends a press and a release through the injection interface, so the key counts as the
    // program's own and shows up in the trace and in injectedKeys.
    void tap(int vk)
    {
        desktop.keys->injectKey({.vk = vk, .down = true});
        desktop.keys->injectKey({.vk = vk, .down = false});
    }

    QStringList lines;
    // Members are built in declaration order, so lines and trace exist before desktop is given
    // trace. Moving trace below desktop would hand the desktop an unbuilt object.
    Trace trace{[this](const QString& line) { lines << line; }};
    SimDesktop desktop{trace};
};

TEST_F(SimDesktopTest, LockBlocksTheUsersTypingButNeverSayosKeys)
{
    QStringList heard;
    desktop.hooks->setKeyMonitor([&](const QString& key) { heard << key; });
    desktop.focus(Editor);
    // A successful hook returns a nonzero handle, and the lock starts in passthrough until
    // setKeyboardPassthru(handle, false) is called.
    const int handle = desktop.keyLock->hookKeyboard();
    ASSERT_NE(handle, 0);
    EXPECT_FALSE(desktop.keyboardBlocked()); // a fresh lock passes keys

    desktop.userType(QStringLiteral("ab"));
    ASSERT_TRUE(desktop.keyLock->setKeyboardPassthru(handle, false));
    EXPECT_TRUE(desktop.keyboardBlocked());
    // These keys come from the user while the lock is on, so they never reach the editor. The key
    // monitor still hears them, which is why heard ends with "c" and "{Backspace}".
    desktop.userType(QStringLiteral("c\b"));
    // Injected keys are not blocked by the lock, so X lands as a lowercase "x" (no Shift held) and
    // the text becomes "abx".
    tap('X');
    EXPECT_EQ(desktop.editorText(Editor), QStringLiteral("abx"));
    EXPECT_EQ(heard, (QStringList{"a", "b", "c", "{Backspace}"}));

    desktop.hotKeys->registerHotKey(1, vk::ModControl, '1');
    desktop.hotKeys->setHotKeyHandler([](int) {});
    // The combination is registered, but the press reports no delivery because the keyboard is
    // blocked.
    EXPECT_FALSE(desktop.pressHotKey(vk::ModControl, '1'));

    // Only the current handle works; a new hook replaces the old one.
    const int second = desktop.keyLock->hookKeyboard();
    EXPECT_NE(second, handle);
    EXPECT_FALSE(desktop.keyLock->setKeyboardPassthru(handle, false));
    EXPECT_FALSE(desktop.keyLock->unhookKeyboard(handle));
    // The replacement hook starts in passthrough just as the first did, so the earlier block is
    // gone.
    EXPECT_FALSE(desktop.keyboardBlocked());
    ASSERT_TRUE(desktop.keyLock->setKeyboardPassthru(second, false));
    ASSERT_TRUE(desktop.keyLock->unhookKeyboard(second));
    EXPECT_FALSE(desktop.keyboardBlocked());
    // After unhooking, user typing reaches the editor again and the newline is appended.
    desktop.userType(QStringLiteral("\n"));
    EXPECT_EQ(desktop.editorText(Editor), QStringLiteral("abx\n"));
}

TEST_F(SimDesktopTest, HotKeysAreDeliveredByIdAndFailWhenTaken)
{
    std::vector<int> delivered;
    desktop.hotKeys->setHotKeyHandler([&](int id) { delivered.push_back(id); });
    // Marks the plain F12 combination (no modifiers) as held by another program, so registering it
    // must fail.
    desktop.takeHotKeyByOtherProgram(0, vk::F12);

    EXPECT_TRUE(desktop.hotKeys->registerHotKey(1, vk::ModControl, '1'));
    EXPECT_TRUE(desktop.hotKeys->registerHotKey(3, vk::ModControl, '3'));
    EXPECT_FALSE(desktop.hotKeys->registerHotKey(5, 0, vk::F12));          // another program's
    // Registering an already registered combination under a new id fails, even though the id is
    // unused.
    EXPECT_FALSE(desktop.hotKeys->registerHotKey(6, vk::ModControl, '3')); // already ours under id 3
    EXPECT_TRUE(desktop.isHotKeyRegistered(1));
    EXPECT_FALSE(desktop.isHotKeyRegistered(5));

    EXPECT_TRUE(desktop.pressHotKey(vk::ModControl, '3'));
    EXPECT_TRUE(desktop.pressHotKey(vk::ModControl, '1'));
    EXPECT_FALSE(desktop.pressHotKey(0, vk::F12));
    // Modifiers must match exactly: Alt+1 is not the registered Ctrl+1.
    EXPECT_FALSE(desktop.pressHotKey(vk::ModAlt, '1'));
    EXPECT_EQ(delivered, (std::vector<int>{3, 1}));

    EXPECT_TRUE(desktop.hotKeys->unregisterHotKey(1));
    EXPECT_FALSE(desktop.hotKeys->unregisterHotKey(1));
    EXPECT_FALSE(desktop.pressHotKey(vk::ModControl, '1'));
    // Trace lines give the modifiers and key as numbers, e.g. Ctrl+'1' as "2 49". Failures end in
    // "-> failed". The second unregister of id 1 returned false and left no line, and presses are
    // never traced.
    EXPECT_EQ(lines,
        (QStringList{"hotkey register 1 2 49", "hotkey register 3 2 51", "hotkey register 5 0 123 -> failed",
            "hotkey register 6 2 51 -> failed", "hotkey unregister 1"}));
}

TEST_F(SimDesktopTest, MessageBoxesAnswerFromTheQueueElseWithTheFirstButton)
{
    // Queued answers are used first-in first-out, one per message box, whatever buttons that box
    // offers.
    desktop.queueMessageBoxAnswer(MsgButton::No);
    desktop.queueMessageBoxAnswer(MsgButton::Cancel);
    EXPECT_EQ(
        desktop.notifier->messageBox(MsgIcon::Question, "Sayo", "Save \"a\"?", MsgButtons::YesNoCancel), MsgButton::No);
    EXPECT_EQ(desktop.notifier->messageBox(MsgIcon::None, "T", "x", MsgButtons::OKCancel), MsgButton::Cancel);

    // Once the queue is empty, each box answers with the first button of its set.
    const std::pair<MsgButtons, MsgButton> defaults[]
        = {{MsgButtons::OK, MsgButton::OK}, {MsgButtons::OKCancel, MsgButton::OK}, {MsgButtons::YesNo, MsgButton::Yes},
            {MsgButtons::YesNoCancel, MsgButton::Yes}, {MsgButtons::RetryCancel, MsgButton::Retry}};
    for (const auto& [buttons, first] : defaults)
        EXPECT_EQ(desktop.notifier->messageBox(MsgIcon::Critical, "T", "x", buttons), first);

    EXPECT_EQ(lines.value(0), QStringLiteral(R"(msgbox question "Sayo" "Save \"a\"?" -> No)"));
    EXPECT_EQ(lines.value(1), QStringLiteral(R"(msgbox none "T" "x" -> Cancel)"));
    // Index 6 is the seventh box: two queued answers plus five defaults, and the last default set
    // is RetryCancel, which gives Retry.
    EXPECT_EQ(lines.value(6), QStringLiteral(R"(msgbox critical "T" "x" -> Retry)"));
}

TEST_F(SimDesktopTest, SayosChangesAreTracedOneLineEachAndTheUsersAreNot)
{
    desktop.focus(Editor);
    // setUserClipboard and userType act as the user, so neither adds a trace line. Only the Shift
    // tap below appears as "key down 16"/"key up 16".
    desktop.setUserClipboard(QStringLiteral("user's"));
    desktop.userType(QStringLiteral("q"));
    tap(vk::Shift);
    desktop.clipboard->setClipboardText(QStringLiteral("two\nlines"));
    desktop.clipboard->clearClipboard();
    desktop.windows->setTitle(Editor, QStringLiteral("Sayo Dictation - notes"));
    // A title change on an unknown window returns false and adds no trace line.
    EXPECT_FALSE(desktop.windows->setTitle(99, QStringLiteral("gone")));
    desktop.windows->setForeground(Other);
    desktop.windows->minimizeAllWindows();
    desktop.notifier->addTrayIcon(QStringLiteral("Sayo"));
    desktop.notifier->removeTrayIcon();
    // Removing the tray icon twice: the second call returns false and is not traced.
    EXPECT_FALSE(desktop.notifier->removeTrayIcon());

    // Clipboard text is traced quoted, with the newline written as \n, and clearing shows as an
    // empty string.
    EXPECT_EQ(lines,
        (QStringList{"key down 16", "key up 16", R"(clipboard "two\nlines")", R"(clipboard "")",
            R"(title 10 "Sayo Dictation - notes")", "activate 20", "minimize-all", R"(tray add "Sayo")",
            "tray remove"}));
    EXPECT_EQ(desktop.injectedKeys(),
        (std::vector<KeyEvent>{{.vk = vk::Shift, .down = true}, {.vk = vk::Shift, .down = false}}));
    EXPECT_FALSE(desktop.clipboard->clipboardHasText());
}

TEST_F(SimDesktopTest, DoubleClickFocusesTheEditorAndSelectsTheWordBeforeTheLastRelease)
{
    // In "one two, three" position 5 falls inside "two" (indices 4 to 6), so the double-click must
    // select start 4, length 3, with the caret at 7.
    desktop.editor(Editor)->setText(QStringLiteral("one two, three"));
    desktop.focus(Other);
    desktop.setCursorPos({300, 200});
    struct Seen {
        bool down;
        Point at;
        int selectionLength;
    };
    std::vector<Seen> seen;
    desktop.hooks->setMouseButtonHook([&](const MouseButtonEvent& e) {
        EXPECT_EQ(e.button, MouseButtonEvent::Left);
        seen.push_back({e.down, e.position, desktop.selectionLength(Editor)});
    });

    // The pointer stays at the cursor position (300, 200) for all four button events, and the
    // editor window comes to the front.
    desktop.doubleClickAt(Editor, 5);

    EXPECT_EQ(desktop.windows->foreground(), Editor);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].down, i % 2 == 0);
        EXPECT_EQ(seen[i].at, (Point{300, 200}));
    }
    // The hook runs before the selection can be read afterwards, and the fourth event, the last
    // release, already sees the 3-character selection.
    EXPECT_EQ(seen[3].selectionLength, 3);
    EXPECT_EQ(desktop.selectionStart(Editor), 4);
    EXPECT_EQ(desktop.caret(Editor), 7);

    seen.clear();
    // A window without an editor gets no clicks at all, so the hook sees no events.
    desktop.doubleClickAt(Other, 1); // no editor there
    EXPECT_TRUE(seen.empty());
}

TEST_F(SimDesktopTest, ForegroundRaisesRestoresAndPassesOnWhenWindowsGo)
{
    std::vector<WindowId> changes;
    desktop.windows->setForegroundHandler([&](WindowId w) { changes.push_back(w); });
    // Adding a window does not focus it, so the foreground starts at 0.
    EXPECT_EQ(desktop.windows->foreground(), 0u); // added windows are not focused
    EXPECT_EQ(desktop.windows->topLevelWindows(), (std::vector<WindowId>{Other, Editor}));

    ASSERT_TRUE(desktop.windows->showWindow(Editor, ShowCommand::Minimize));
    // Bringing a minimized window forward restores it and moves it to the front of
    // topLevelWindows.
    EXPECT_TRUE(desktop.windows->setForeground(Editor));
    EXPECT_FALSE(desktop.windows->isMinimized(Editor));
    EXPECT_EQ(desktop.windows->topLevelWindows(), (std::vector<WindowId>{Editor, Other}));
    EXPECT_FALSE(desktop.windows->setForeground(99));

    // Minimizing the front window hands the foreground to the next window, Other.
    desktop.windows->showWindow(Editor, ShowCommand::Minimize);
    EXPECT_EQ(desktop.windows->foreground(), Other);
    // Show leaves a minimized window as it is, so the foreground does not change and the handler
    // is not called.
    desktop.windows->showWindow(Editor, ShowCommand::Show); // stays minimized, stays behind
    EXPECT_EQ(desktop.windows->foreground(), Other);
    desktop.windows->showWindow(Editor, ShowCommand::Restore);
    EXPECT_EQ(desktop.windows->foreground(), Editor);

    // Alt+F4 from Sayo closes the window in front; the next one takes over.
    desktop.keys->injectKey({.vk = vk::Menu, .down = true});
    // Menu is held while F1 + 3 is tapped. Because these are injected keys, the simulated desktop
    // closes the front window.
    tap(vk::F1 + 3);
    desktop.keys->injectKey({.vk = vk::Menu, .down = false});
    EXPECT_FALSE(desktop.windows->isWindow(Editor));
    EXPECT_EQ(desktop.windows->foreground(), Other);

    // With every window minimized there is no foreground, so it drops to 0.
    desktop.windows->minimizeAllWindows();
    EXPECT_TRUE(desktop.windows->isMinimized(Other));
    EXPECT_EQ(desktop.windows->foreground(), 0u);
    // Removing Other when nothing is in front changes no foreground, so changes gets no extra
    // entry.
    desktop.removeWindow(Other);
    EXPECT_TRUE(desktop.windows->topLevelWindows().empty());
    // Every change of the front window was told once, none that was not a change.
    EXPECT_EQ(changes, (std::vector<WindowId>{Editor, Other, Editor, Other, 0}));
}

TEST_F(SimDesktopTest, InjectedKeysTypeWithShiftAndCapsLockAndAltKeysTypeNothing)
{
    desktop.focus(Editor);
    desktop.keys->injectKey({.vk = vk::Shift, .down = true});
    tap('H');
    tap('1');
    desktop.keys->injectKey({.vk = vk::Shift, .down = false});
    tap('I');
    // Each Capital tap flips its toggled state: this tap turns it on and the tap at the end turns
    // it off.
    tap(vk::Capital);
    EXPECT_TRUE(desktop.keys->isKeyToggled(vk::Capital));
    tap('J');
    desktop.keys->injectKey({.vk = vk::Shift, .down = true});
    // Shift with Caps Lock on cancels out, so K types "k".
    tap('K');
    desktop.keys->injectKey({.vk = vk::Shift, .down = false});
    tap('2'); // Caps Lock leaves digits alone
    desktop.keys->injectKey({.vk = vk::Menu, .down = true});
    // While Menu is held, F types nothing. That is why the text ends "H!iJk2".
    tap('F');
    desktop.keys->injectKey({.vk = vk::Menu, .down = false});
    EXPECT_EQ(desktop.editorText(Editor), QStringLiteral("H!iJk2"));
    tap(vk::Capital);
    EXPECT_FALSE(desktop.keys->isKeyToggled(vk::Capital));
}

TEST_F(SimDesktopTest, TrayHandlerRunsOnlyWhileAnIconIsThere)
{
    std::vector<Notifier::TrayActivation> got;
    desktop.notifier->setTrayHandler([&](Notifier::TrayActivation how) { got.push_back(how); });
    // Activations before the icon exists and after it is removed are dropped, so only RightClick
    // reaches the handler.
    desktop.activateTray(Notifier::TrayActivation::Click);
    ASSERT_TRUE(desktop.notifier->addTrayIcon(QStringLiteral("Sayo - listening")));
    EXPECT_TRUE(desktop.trayPresent());
    EXPECT_EQ(desktop.trayTip(), QStringLiteral("Sayo - listening"));
    desktop.activateTray(Notifier::TrayActivation::RightClick);
    desktop.notifier->removeTrayIcon();
    desktop.activateTray(Notifier::TrayActivation::DoubleClick);
    EXPECT_EQ(got, (std::vector<Notifier::TrayActivation>{Notifier::TrayActivation::RightClick}));
}

TEST_F(SimDesktopTest, WindowFactsDialogTextsAndDrives)
{
    // The extra fields set up a dialog: an owner, a tool-window flag, a thread id and its static
    // texts.
    desktop.addWindow(30,
        {.title = "Confirm",
            .className = "dialog",
            .owner = Other,
            .tool = true,
            .thread = 42,
            .dialog = true,
            .dialogTexts = {"Delete it?", "This cannot be undone."}});
    EXPECT_EQ(desktop.windows->owner(30), Other);
    EXPECT_TRUE(desktop.windows->isToolWindow(30));
    EXPECT_EQ(desktop.windows->windowThread(30), 42);
    EXPECT_EQ(desktop.dialogs->dialogTexts(30), (QStringList{"Delete it?", "This cannot be undone."}));
    // A window that is not a dialog answers nullopt, not an empty list.
    EXPECT_EQ(desktop.dialogs->dialogTexts(Other), std::nullopt);
    // Unknown windows answer empty, never crash.
    EXPECT_EQ(desktop.dialogs->dialogTexts(99), std::nullopt);
    EXPECT_EQ(desktop.windows->title(99), QString());
    EXPECT_FALSE(desktop.windows->showWindow(99, ShowCommand::Restore));
    EXPECT_FALSE(desktop.windows->lockWindowUpdate(99));
    // 0 is accepted by lockWindowUpdate, while the unknown id 99 is refused.
    EXPECT_TRUE(desktop.windows->lockWindowUpdate(0));

    desktop.addDrive(u'd', DriveType::CdRom);
    // Drive letters match regardless of case: 'd' was added and 'D' finds it. A letter never added
    // reports NoRootDir.
    EXPECT_EQ(desktop.drives->driveType(u'D'), DriveType::CdRom);
    EXPECT_EQ(desktop.drives->driveType(u'E'), DriveType::NoRootDir);
    EXPECT_EQ(desktop.windows->workArea(), (Rect{0, 0, 1280, 770}));
}

} // namespace
} // namespace sayo
