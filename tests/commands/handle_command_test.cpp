/*
 * Runs `Form1::HandleCommand` on a simulated desktop and compares the trace lines it writes with
 * the expected action lines. The fixture starts an `App` with a removable, a fixed and a CD-ROM
 * drive and sends every trace line to `lines`. `run` clears `lines`, runs one command and keeps
 * only the lines whose first word is an action kind, so listening-state lines drop out. `typed`
 * and `chord` build the expected key traces. The tests then cover each built-in command, the
 * wrapping added while the command list is shown, the recycle-bin confirmation, voice shortcut
 * lookup and the wake words.
 */
#include "app/WireParts.h"
#include "commands/frmCommands.h"
#include "core/App.h"
#include "core/Form1.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryShell.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include "support/QtTestApp.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <set>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

// Sayo started on the simulated platform, with the transcript lines that show what a command did.
class HandleCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink is attached before `start` so nothing escapes it. After `start`, `lines` is
        // cleared so each test begins with an empty transcript. Drives B and D are what
        // Floppy_Drive and CD_Drive later open as /media/B and /media/D.
        testsupport::qtTestApp();
        sim = makeSimPlatform(std::make_unique<ManualClock>(), true);
        sim->platform.trace.setSink([this](const QString& line) { lines << line; });
        sim->desktop->addDrive('B', DriveType::Removable);
        sim->desktop->addDrive('C', DriveType::Fixed);
        sim->desktop->addDrive('D', DriveType::CdRom);
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        wireParts(*app);
        ASSERT_TRUE(app->start());
        form = app->form1();
        lines.clear();
    }
    // The app is destroyed here, before the fixture's members, so its shutdown still writes to a
    // live transcript and platform.
    void TearDown() override { app.reset(); }

    // The lines of the command's actions, without the listening state around them.
    QStringList run(const QString& name)
    {
        // Clearing first means the filter below sees only the lines written by this one command.
        lines.clear();
        form->HandleCommand(name);
        QStringList actions;
        static const QStringList kinds{"sendkeys", "key", "run", "open", "eject", "minimize-all", "trash-empty",
            "msgbox", "speak", "freeze", "show", "hide", "load", "unload", "activate", "window-state"};
        for (const QString& line : lines) {
            // `section(' ', 0, 0)` is the text before the first space: "key down 17" gives "key"
            // and is kept, while a "status ..." line is dropped.
            if (kinds.contains(line.section(' ', 0, 0)))
                actions << line;
        }
        return actions;
    }

    QTemporaryDir dir;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
    Form1* form = nullptr;
    QStringList lines;
};

// This is the trace of one SendKeys call: a "sendkeys" line with the quoted sequence, followed by
// each injected key event in order.
QStringList typed(const QString& sequence, std::initializer_list<const char*> events)
{
    QStringList out{"sendkeys \"" + sequence + "\""};
    for (const char* e : events)
        out << QString::fromLatin1(e);
    return out;
}

// Control (17) is held around one letter, given by its character code. For example, `chord('C')`
// gives key down 17, key down 67, key up 67, key up 17.
QStringList chord(int letter)
{
    return {
        "key down 17", QStringLiteral("key down %1").arg(letter), QStringLiteral("key up %1").arg(letter), "key up 17"};
}

} // namespace

TEST_F(HandleCommandTest, EachBuiltInCommandDoesItsAction)
{
    // Only CALC.EXE is registered with the shell. Calculator therefore traces "-> 0", while the
    // other programs trace "-> 2".
    sim->shell->setProgram("CALC.EXE", true);
    // Window 7 is focused, so the window-state commands act on it and trace its id.
    sim->desktop->addWindow(7, SimDesktop::WindowSpec{.title = "Letter", .editor = true});
    sim->desktop->focus(7);
    lines.clear();
    // "%F" injects Alt (18) and Shift (16) around F (70). Each file command then appends the trace
    // of its own letter.
    const QStringList menu
        = typed("%F", {"key down 18", "key down 16", "key down 70", "key up 70", "key up 16", "key up 18"});
    // An empty expected list means the command must produce no action lines at all.
    const std::vector<std::pair<QString, QStringList>> table{
        {"Never_Mind", {}}, {"help", typed("{F1}", {"key down 112", "key up 112"})},
        {"Find", typed("{F3}", {"key down 114", "key up 114"})}, {"Maximise_Window", {"window-state 7 maximize"}},
        {"Restore_Window", {"window-state 7 restore"}},
        {"Minimise_Window", {"window-state 7 minimize"}}, // last: the window leaves the front
        {"Close_Program", typed("%{F4}", {"key down 18", "key down 115", "key up 115", "key up 18"})},
        {"Open_File", menu + typed("o", {"key down 79", "key up 79"})},
        {"Close_File", menu + typed("c", {"key down 67", "key up 67"})},
        {"Save_File", menu + typed("s", {"key down 83", "key up 83"})},
        {"Save_File_as", menu + typed("a", {"key down 65", "key up 65"})},
        {"Print", menu + typed("p", {"key down 80", "key up 80"})},
        {"Go_home", typed("%{HOME}", {"key down 18", "key down 36", "key up 36", "key up 18"})},
        {"Go_Back", typed("%{LEFT}", {"key down 18", "key down 37", "key up 37", "key up 18"})},
        {"Go_Forward", typed("%{RIGHT}", {"key down 18", "key down 39", "key up 39", "key up 18"})},
        {"Refresh", typed("^r", {"key down 17", "key down 82", "key up 82", "key up 17"})},
        {"New_Window", typed("^n", {"key down 17", "key down 78", "key up 78", "key up 17"})}, {"Cut", chord('X')},
        {"Copy", chord('C')}, {"Paste", chord('V')}, {"Undo", chord('Z')}, {"Show_Desktop", {"minimize-all"}},
        {"Open_CD_Tray", {"eject open"}}, {"Close_CD_Tray", {"eject close"}}, {"Calculator", {"run \"CALC.EXE\" -> 0"}},
        {"Control_Panel", {"run \"CONTROL.EXE\" -> 2"}}, {"Explorer", {"run \"Explorer.exe\" -> 2"}},
        {"Notepad", {"run \"NOTEPAD.EXE\" -> 2"}}, {"My_Computer", {"open \"/\""}},
        {"Floppy_Drive", {"open \"/media/B\""}}, {"CD_Drive", {"open \"/media/D\""}},
        {"Search_Ask_Jeeves", {"open \"https://www.ask.com/\""}}, {"Search_Yahoo", {"open \"https://www.yahoo.com/\""}},
        {"Search_Excite", {"open \"https://www.excite.com/\""}},
        {"Search_Lycos", {"open \"https://search.lycos.com/\""}},
        {"Search_Hotbot", {"open \"https://www.hotbot.com/\""}}, {"Search_Go", {"open \"https://www.go.com/\""}},
        {"Search_Google", {"open \"https://www.google.com/\""}},
        {"Search_Altavista", {"open \"https://search.yahoo.com/\""}}, {"Sayo", {}},
        {"calculator", {}}, // names compare case included
    };
    // The rows run in order on the same form, so whatever one command leaves behind is seen by the
    // next.
    for (const auto& [name, expected] : table)
        EXPECT_EQ(run(name), expected) << name.toStdString();
}

TEST_F(HandleCommandTest, MyDocumentsOpensAnExistingFolder)
{
    // My_Documents resolves a real folder on this machine, so only the path is checked. It is the
    // text between the first two quotes, and it must exist as a directory.
    const QStringList actions = run("My_Documents");
    ASSERT_EQ(actions.size(), 1);
    ASSERT_TRUE(actions[0].startsWith("open \"/"));
    EXPECT_TRUE(QFileInfo(actions[0].section('"', 1, 1)).isDir()) << actions[0].toStdString();
}

TEST_F(HandleCommandTest, DriveWithoutAFolderOpensTheComputerView)
{
    // No drive A was added to the simulated desktop, so the drive lookup finds no folder and falls
    // back to "/".
    form->FloppyDriveLetter = "a"; // the default on a machine without a removable drive
    EXPECT_EQ(run("Floppy_Drive"), QStringList{"open \"/\""});
}

TEST_F(HandleCommandTest, KeysGoPastTheCommandListWhileItIsLoaded)
{
    sim->desktop->addWindow(1, SimDesktop::WindowSpec{.title = "Editor", .editor = true});
    sim->desktop->focus(1);
    // Showing the command list sets `CommandListShown`, which makes commands wrap their actions.
    app->form<frmCommands>().show();
    ASSERT_TRUE(app->flags.CommandListShown);

    const QStringList save = run("Save_File");
    ASSERT_GE(save.size(), 4);
    // Key commands freeze and hide the list before their keys, then show it and unfreeze after.
    // Only the two ends are compared because the middle holds the menu key trace.
    EXPECT_EQ(save.mid(0, 3), QStringList({"freeze on", "hide frmCommands", "sendkeys \"%F\""}));
    EXPECT_EQ(save.mid(save.size() - 2), QStringList({"show frmCommands", "freeze off"}));
    EXPECT_TRUE(save.contains("sendkeys \"s\""));

    QStringList copy{"freeze on", "hide frmCommands"};
    copy << chord('C') << "show frmCommands"
         << "freeze off";
    EXPECT_EQ(run("Copy"), copy);

    // Show_Desktop hides and reshows the list but adds no freeze lines.
    EXPECT_EQ(run("Show_Desktop"), QStringList({"hide frmCommands", "minimize-all", "show frmCommands"}));
    std::set<int> held;
    // This replays every key injected so far and adds or removes each code from `held`. An empty
    // set means every key down had a matching key up.
    for (const KeyEvent& e : sim->desktop->injectedKeys())
        e.down ? static_cast<void>(held.insert(e.vk)) : static_cast<void>(held.erase(e.vk));
    EXPECT_TRUE(held.empty());

    // Closing the list unloads it and clears the flag. After that, Find runs with no hide/show
    // wrapping.
    EXPECT_EQ(run("Close_What_Can_I_Say"), QStringList({"hide frmCommands", "unload frmCommands"}));
    EXPECT_FALSE(app->flags.CommandListShown);
    EXPECT_EQ(run("Find"), typed("{F3}", {"key down 114", "key up 114"}));
}

TEST_F(HandleCommandTest, EmptyRecycleBinAsksFirst)
{
    // A queued answer is taken by the next message box. With Cancel, only the question line
    // appears and nothing is emptied.
    sim->desktop->queueMessageBoxAnswer(MsgButton::Cancel);
    EXPECT_EQ(
        run("Empty_Recycle_Bin"), QStringList{"msgbox question \"Confirm Command\" \"Empty Recycle Bin?\" -> Cancel"});

    // The flag is reset so the test can see the OK path set it again.
    form->calledByProgram = false;
    sim->desktop->queueMessageBoxAnswer(MsgButton::OK);
    EXPECT_EQ(run("Empty_Recycle_Bin"),
        QStringList({"msgbox question \"Confirm Command\" \"Empty Recycle Bin?\" -> OK", "trash-empty",
            "speak 3 \"Your Recycle Bin, is now, empty\""}));
    EXPECT_TRUE(form->calledByProgram);
}

TEST_F(HandleCommandTest, VoiceShortcutsUseTheFirstRowOfAName)
{
    // Each row is a name, a target and a third field. Undo is built in, so its row is ignored and
    // the key chord is used. For Docs, the first row has an empty target, so nothing opens even
    // though a later row has one. For Site, only the first target opens. The lower-case "folder"
    // matches no row.
    form->VoiceShortcutTable = {{"Undo", "/never", "True"}, {"Docs", "", "False"}, {"Docs", "/later", "True"},
        {"Site", "http://first.example", "False"}, {"Site", "http://second.example", "False"},
        {"Folder", "/tmp", "False"}};
    EXPECT_EQ(run("Undo"), chord('Z'));
    EXPECT_EQ(run("Docs"), QStringList());
    EXPECT_EQ(run("Site"), QStringList({"open \"http://first.example\""}));
    EXPECT_EQ(run("folder"), QStringList());
    EXPECT_EQ(run("Folder"), QStringList({"open \"/tmp\""}));
}

TEST_F(HandleCommandTest, WakeWordsAndAWindowSwitchWithNoWindowSkipTheTail)
{
    // After a wake word `CommandGiven` stays false, and a window switch with no window leaves it
    // false as well. Never_Mind, the command that follows, sets it true.
    form->HandleCommand("Hey");
    EXPECT_FALSE(form->CommandGiven);   // listening for one command
    form->HandleCommand("Next_Window"); // no window to switch to
    EXPECT_FALSE(form->CommandGiven);
    form->HandleCommand("Computer");
    form->HandleCommand("Never_Mind");
    EXPECT_TRUE(form->CommandGiven);
}
