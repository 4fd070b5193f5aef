#include "platform/VirtualKeys.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

class SimDesktopTest : public ::testing::Test {
protected:
    static constexpr WindowId Editor = 10;
    static constexpr WindowId Other = 20;

    SimDesktopTest()
    {
        desktop.addWindow(Editor, {.title = "notes - Editor", .className = "editor", .editor = true});
        desktop.addWindow(Other, {.title = "Files", .className = "files", .appWindow = true});
    }

    void tap(int vk)
    {
        desktop.injectKey({.vk = vk, .down = true});
        desktop.injectKey({.vk = vk, .down = false});
    }

    QStringList lines;
    Trace trace{[this](const QString& line) { lines << line; }};
    SimDesktop desktop{trace};
};

TEST_F(SimDesktopTest, LockBlocksTheUsersTypingButNeverSayosKeys)
{
    QStringList heard;
    desktop.setKeyMonitor([&](const QString& key) { heard << key; });
    desktop.focus(Editor);
    const int handle = desktop.hookKeyboard();
    ASSERT_NE(handle, 0);
    EXPECT_FALSE(desktop.keyboardBlocked()); // a fresh lock passes keys

    desktop.userType(QStringLiteral("ab"));
    ASSERT_TRUE(desktop.setKeyboardPassthru(handle, false));
    EXPECT_TRUE(desktop.keyboardBlocked());
    desktop.userType(QStringLiteral("c\b"));
    tap('X');
    EXPECT_EQ(desktop.editorText(Editor), QStringLiteral("abx"));
    EXPECT_EQ(heard, (QStringList{"a", "b", "c", "{Backspace}"}));

    desktop.registerHotKey(1, vk::ModControl, '1');
    desktop.setHotKeyHandler([](int) {});
    EXPECT_FALSE(desktop.pressHotKey(vk::ModControl, '1'));

    // Only the current handle works; a new hook replaces the old one.
    const int second = desktop.hookKeyboard();
    EXPECT_NE(second, handle);
    EXPECT_FALSE(desktop.setKeyboardPassthru(handle, false));
    EXPECT_FALSE(desktop.unhookKeyboard(handle));
    EXPECT_FALSE(desktop.keyboardBlocked());
    ASSERT_TRUE(desktop.setKeyboardPassthru(second, false));
    ASSERT_TRUE(desktop.unhookKeyboard(second));
    EXPECT_FALSE(desktop.keyboardBlocked());
    desktop.userType(QStringLiteral("\n"));
    EXPECT_EQ(desktop.editorText(Editor), QStringLiteral("abx\n"));
}

TEST_F(SimDesktopTest, HotKeysAreDeliveredByIdAndFailWhenTaken)
{
    std::vector<int> delivered;
    desktop.setHotKeyHandler([&](int id) { delivered.push_back(id); });
    desktop.takeHotKeyByOtherProgram(0, vk::F12);

    EXPECT_TRUE(desktop.registerHotKey(1, vk::ModControl, '1'));
    EXPECT_TRUE(desktop.registerHotKey(3, vk::ModControl, '3'));
    EXPECT_FALSE(desktop.registerHotKey(5, 0, vk::F12));          // another program's
    EXPECT_FALSE(desktop.registerHotKey(6, vk::ModControl, '3')); // already ours under id 3
    EXPECT_TRUE(desktop.isHotKeyRegistered(1));
    EXPECT_FALSE(desktop.isHotKeyRegistered(5));

    EXPECT_TRUE(desktop.pressHotKey(vk::ModControl, '3'));
    EXPECT_TRUE(desktop.pressHotKey(vk::ModControl, '1'));
    EXPECT_FALSE(desktop.pressHotKey(0, vk::F12));
    EXPECT_FALSE(desktop.pressHotKey(vk::ModAlt, '1'));
    EXPECT_EQ(delivered, (std::vector<int>{3, 1}));

    EXPECT_TRUE(desktop.unregisterHotKey(1));
    EXPECT_FALSE(desktop.unregisterHotKey(1));
    EXPECT_FALSE(desktop.pressHotKey(vk::ModControl, '1'));
    EXPECT_EQ(lines,
        (QStringList{"hotkey register 1 2 49", "hotkey register 3 2 51", "hotkey register 5 0 123 -> failed",
            "hotkey register 6 2 51 -> failed", "hotkey unregister 1"}));
}

TEST_F(SimDesktopTest, MessageBoxesAnswerFromTheQueueElseWithTheFirstButton)
{
    desktop.queueMessageBoxAnswer(MsgButton::No);
    desktop.queueMessageBoxAnswer(MsgButton::Cancel);
    EXPECT_EQ(desktop.messageBox(MsgIcon::Question, "Sayo", "Save \"a\"?", MsgButtons::YesNoCancel), MsgButton::No);
    EXPECT_EQ(desktop.messageBox(MsgIcon::None, "T", "x", MsgButtons::OKCancel), MsgButton::Cancel);

    const std::pair<MsgButtons, MsgButton> defaults[]
        = {{MsgButtons::OK, MsgButton::OK}, {MsgButtons::OKCancel, MsgButton::OK}, {MsgButtons::YesNo, MsgButton::Yes},
            {MsgButtons::YesNoCancel, MsgButton::Yes}, {MsgButtons::RetryCancel, MsgButton::Retry}};
    for (const auto& [buttons, first] : defaults)
        EXPECT_EQ(desktop.messageBox(MsgIcon::Critical, "T", "x", buttons), first);

    EXPECT_EQ(lines.value(0), QStringLiteral(R"(msgbox question "Sayo" "Save \"a\"?" -> No)"));
    EXPECT_EQ(lines.value(1), QStringLiteral(R"(msgbox none "T" "x" -> Cancel)"));
    EXPECT_EQ(lines.value(6), QStringLiteral(R"(msgbox critical "T" "x" -> Retry)"));
}

TEST_F(SimDesktopTest, SayosChangesAreTracedOneLineEachAndTheUsersAreNot)
{
    desktop.focus(Editor);
    desktop.setUserClipboard(QStringLiteral("user's"));
    desktop.userType(QStringLiteral("q"));
    tap(vk::Shift);
    desktop.setClipboardText(QStringLiteral("two\nlines"));
    desktop.clearClipboard();
    desktop.setTitle(Editor, QStringLiteral("Sayo Dictation - notes"));
    EXPECT_FALSE(desktop.setTitle(99, QStringLiteral("gone")));
    desktop.setForeground(Other);
    desktop.minimizeAllWindows();
    desktop.addTrayIcon(QStringLiteral("Sayo"));
    desktop.removeTrayIcon();
    EXPECT_FALSE(desktop.removeTrayIcon());

    EXPECT_EQ(lines,
        (QStringList{"key down 16", "key up 16", R"(clipboard "two\nlines")", R"(clipboard "")",
            R"(title 10 "Sayo Dictation - notes")", "activate 20", "minimize-all", R"(tray add "Sayo")",
            "tray remove"}));
    EXPECT_EQ(desktop.injectedKeys(),
        (std::vector<KeyEvent>{{.vk = vk::Shift, .down = true}, {.vk = vk::Shift, .down = false}}));
    EXPECT_FALSE(desktop.clipboardHasText());
}

TEST_F(SimDesktopTest, DoubleClickFocusesTheEditorAndSelectsTheWordBeforeTheLastRelease)
{
    desktop.editor(Editor)->setText(QStringLiteral("one two, three"));
    desktop.focus(Other);
    desktop.setCursorPos({300, 200});
    struct Seen {
        bool down;
        Point at;
        int selectionLength;
    };
    std::vector<Seen> seen;
    desktop.setMouseButtonHook([&](const MouseButtonEvent& e) {
        EXPECT_EQ(e.button, MouseButtonEvent::Left);
        seen.push_back({e.down, e.position, desktop.selectionLength(Editor)});
    });

    desktop.doubleClickAt(Editor, 5);

    EXPECT_EQ(desktop.foreground(), Editor);
    ASSERT_EQ(seen.size(), 4u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].down, i % 2 == 0);
        EXPECT_EQ(seen[i].at, (Point{300, 200}));
    }
    EXPECT_EQ(seen[3].selectionLength, 3);
    EXPECT_EQ(desktop.selectionStart(Editor), 4);
    EXPECT_EQ(desktop.caret(Editor), 7);

    seen.clear();
    desktop.doubleClickAt(Other, 1); // no editor there
    EXPECT_TRUE(seen.empty());
}

TEST_F(SimDesktopTest, ForegroundRaisesRestoresAndPassesOnWhenWindowsGo)
{
    std::vector<WindowId> changes;
    desktop.setForegroundHandler([&](WindowId w) { changes.push_back(w); });
    EXPECT_EQ(desktop.foreground(), 0u); // added windows are not focused
    EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowId>{Other, Editor}));

    ASSERT_TRUE(desktop.showWindow(Editor, ShowCommand::Minimize));
    EXPECT_TRUE(desktop.setForeground(Editor));
    EXPECT_FALSE(desktop.isMinimized(Editor));
    EXPECT_EQ(desktop.topLevelWindows(), (std::vector<WindowId>{Editor, Other}));
    EXPECT_FALSE(desktop.setForeground(99));

    desktop.showWindow(Editor, ShowCommand::Minimize);
    EXPECT_EQ(desktop.foreground(), Other);
    desktop.showWindow(Editor, ShowCommand::Show); // stays minimized, stays behind
    EXPECT_EQ(desktop.foreground(), Other);
    desktop.showWindow(Editor, ShowCommand::Restore);
    EXPECT_EQ(desktop.foreground(), Editor);

    // Alt+F4 from Sayo closes the window in front; the next one takes over.
    desktop.injectKey({.vk = vk::Menu, .down = true});
    tap(vk::F1 + 3);
    desktop.injectKey({.vk = vk::Menu, .down = false});
    EXPECT_FALSE(desktop.isWindow(Editor));
    EXPECT_EQ(desktop.foreground(), Other);

    desktop.minimizeAllWindows();
    EXPECT_TRUE(desktop.isMinimized(Other));
    EXPECT_EQ(desktop.foreground(), 0u);
    desktop.removeWindow(Other);
    EXPECT_TRUE(desktop.topLevelWindows().empty());
    // Every change of the front window was told once, none that was not a change.
    EXPECT_EQ(changes, (std::vector<WindowId>{Editor, Other, Editor, Other, 0}));
}

TEST_F(SimDesktopTest, InjectedKeysTypeWithShiftAndCapsLockAndAltKeysTypeNothing)
{
    desktop.focus(Editor);
    desktop.injectKey({.vk = vk::Shift, .down = true});
    tap('H');
    tap('1');
    desktop.injectKey({.vk = vk::Shift, .down = false});
    tap('I');
    tap(vk::Capital);
    EXPECT_TRUE(desktop.isKeyToggled(vk::Capital));
    tap('J');
    desktop.injectKey({.vk = vk::Shift, .down = true});
    tap('K');
    desktop.injectKey({.vk = vk::Shift, .down = false});
    tap('2'); // Caps Lock leaves digits alone
    desktop.injectKey({.vk = vk::Menu, .down = true});
    tap('F');
    desktop.injectKey({.vk = vk::Menu, .down = false});
    EXPECT_EQ(desktop.editorText(Editor), QStringLiteral("H!iJk2"));
    tap(vk::Capital);
    EXPECT_FALSE(desktop.isKeyToggled(vk::Capital));
}

TEST_F(SimDesktopTest, TrayHandlerRunsOnlyWhileAnIconIsThere)
{
    std::vector<Desktop::TrayActivation> got;
    desktop.setTrayHandler([&](Desktop::TrayActivation how) { got.push_back(how); });
    desktop.activateTray(Desktop::TrayActivation::Click);
    ASSERT_TRUE(desktop.addTrayIcon(QStringLiteral("Sayo - listening")));
    EXPECT_TRUE(desktop.trayPresent());
    EXPECT_EQ(desktop.trayTip(), QStringLiteral("Sayo - listening"));
    desktop.activateTray(Desktop::TrayActivation::RightClick);
    desktop.removeTrayIcon();
    desktop.activateTray(Desktop::TrayActivation::DoubleClick);
    EXPECT_EQ(got, (std::vector<Desktop::TrayActivation>{Desktop::TrayActivation::RightClick}));
}

TEST_F(SimDesktopTest, WindowFactsDialogTextsAndDrives)
{
    desktop.addWindow(30,
        {.title = "Confirm",
            .className = "dialog",
            .owner = Other,
            .tool = true,
            .thread = 42,
            .dialog = true,
            .dialogTexts = {"Delete it?", "This cannot be undone."}});
    EXPECT_EQ(desktop.owner(30), Other);
    EXPECT_TRUE(desktop.isToolWindow(30));
    EXPECT_EQ(desktop.windowThread(30), 42);
    EXPECT_EQ(desktop.dialogTexts(30), (QStringList{"Delete it?", "This cannot be undone."}));
    EXPECT_EQ(desktop.dialogTexts(Other), std::nullopt);
    // Unknown windows answer empty, never crash.
    EXPECT_EQ(desktop.dialogTexts(99), std::nullopt);
    EXPECT_EQ(desktop.title(99), QString());
    EXPECT_FALSE(desktop.showWindow(99, ShowCommand::Restore));
    EXPECT_FALSE(desktop.lockWindowUpdate(99));
    EXPECT_TRUE(desktop.lockWindowUpdate(0));

    desktop.addDrive(u'd', DriveType::CdRom);
    EXPECT_EQ(desktop.driveType(u'D'), DriveType::CdRom);
    EXPECT_EQ(desktop.driveType(u'E'), DriveType::NoRootDir);
    EXPECT_EQ(desktop.workArea(), (Rect{0, 0, 1280, 770}));
}

} // namespace
} // namespace sayo
