// The listening modes, the status window and the tray menu, driven through
// the simulated desktop and the scripted engine on a manual clock.
#include "app/WireParts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "core/frmRec.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include "support/QtTestApp.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace sayo;

namespace {

const QByteArray Commands = "<GRAMMAR LANGID=\"409\">\n"
                            "<RULE NAME=\"Never_Mind\" TOPLEVEL=\"ACTIVE\">never mind</RULE>\n"
                            "<RULE NAME=\"Show_Desktop\" TOPLEVEL=\"ACTIVE\">show desktop</RULE>\n"
                            "</GRAMMAR>\r\n";
const QByteArray WakeWords = "<GRAMMAR LANGID=\"409\">\n"
                             "<RULE NAME=\"Computer\" TOPLEVEL=\"ACTIVE\">computer</RULE>\n"
                             "<RULE NAME=\"Hey\" TOPLEVEL=\"ACTIVE\">hey</RULE>\n"
                             "</GRAMMAR>\r\n";

// Sayo started in a listening mode with small grammars of its own.
struct Sayo {
    explicit Sayo(const QString& mode, bool withEngine = true)
    {
        testsupport::qtTestApp();
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        sim = makeSimPlatform(std::move(manual), withEngine);
        sim->settings->setValue(SettingsApp, "STARTUP", "LISTENINGMODE", mode);
        writeFile("total.xml", Commands);
        writeFile("oncomputer.xml", WakeWords);
        sim->platform.trace.setSink([this](const QString& l) { lines << l; });
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        wireParts(*app);
        app->start();
        f = app->form1();
        if (withEngine) {
            // Load the test grammars whatever start-up loaded, then settle their
            // activation by applying the mode again.
            f->Grammar->loadCommandsFromFile(dir.filePath("total.xml"), true);
            if (mode == "oncomputer")
                f->Grammar2->loadCommandsFromFile(dir.filePath("oncomputer.xml"), true);
            f->CheckMenuSettings();
        }
        lines.clear();
    }
    ~Sayo() { app.reset(); }

    void writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A recognition as the engine delivers it; false when nobody would hear it.
    bool say(const QString& rule)
    {
        const bool heard = sim->engine->recognize(rule);
        clock->runPosted();
        return heard;
    }
    bool pressF12()
    {
        const bool delivered = sim->desktop->pressHotKey(0, vk::F12);
        clock->runPosted();
        return delivered;
    }
    bool saw(const QString& line) const { return lines.contains(line); }
    frmRec& status() { return app->form<frmRec>(); }

    QTemporaryDir dir;
    ManualClock* clock = nullptr;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
    Form1* f = nullptr;
    QStringList lines;
};

} // namespace

TEST(Listening, RecognitionsAndF12AreIgnoredWhileDictatingAndHandledAfterwards)
{
    Sayo always("alwayslistening");
    always.app->flags.DictationActive = true;
    EXPECT_TRUE(always.say("Never_Mind")); // the engine delivers it; the handler drops it
    EXPECT_FALSE(always.saw("status \"Heard: Never Mind\""));
    EXPECT_FALSE(always.f->RecognitionBusy);
    always.app->flags.DictationActive = false;
    EXPECT_TRUE(always.say("Never_Mind"));
    EXPECT_TRUE(always.saw("status \"Heard: Never Mind\""));

    Sayo f12("onf12");
    f12.app->flags.DictationActive = true;
    EXPECT_TRUE(f12.pressF12());
    EXPECT_TRUE(f12.lines.isEmpty());
    EXPECT_FALSE(f12.say("Never_Mind"));
    f12.app->flags.DictationActive = false;
    EXPECT_TRUE(f12.pressF12());
    EXPECT_TRUE(f12.say("Never_Mind"));
    EXPECT_TRUE(f12.saw("status \"Heard: Never Mind\""));
}

// A command whose handling fails is traced and ends only itself: the recognition guard is released, so the
// next command is heard.
TEST(Listening, AFailingCommandIsTracedAndTheNextOneIsHeard)
{
    Sayo s("alwayslistening");
    const auto handle = s.app->parts.handleCommand;
    s.app->parts.handleCommand = [](Form1&, const QString&) { throw std::runtime_error("the command failed"); };
    s.say("Never_Mind");
    EXPECT_TRUE(s.saw("error posted: the command failed")) << s.lines.join('\n').toStdString();
    EXPECT_FALSE(s.f->RecognitionBusy);
    s.app->parts.handleCommand = handle;
    EXPECT_TRUE(s.say("Never_Mind"));
    EXPECT_TRUE(s.saw("status \"Heard: Never Mind\""));
}

TEST(Listening, ApplyingANewModeUndoesTheOldOne)
{
    struct Case {
        const char* from;
        const char* to;
        QStringList expected;
        bool f12Registered;
        int hotKeyCount;
        bool statusShown;
    };
    const std::vector<Case> cases = {
        {"onf12", "oncomputer",
            {"hotkey unregister 4", "hotkey unregister 5", "grammar Grammar2 enabled", "grammar Grammar2 active",
                "status \"Sayo: On \\\"Computer\\\"\""},
            false, 3, false},
        // The status window keeps the mode it read when it loaded, so it shows the always-listening text.
        {"onf12", "alwayslistening",
            {"hotkey unregister 4", "hotkey unregister 5", "grammar Grammar active", "status \"Sayo is listening...\""},
            false, 3, true},
        {"oncomputer", "alwayslistening",
            {"grammar Grammar2 disabled", "grammar Grammar active", "status \"Sayo is listening...\""}, false, 3, true},
        {"alwayslistening", "onf12",
            {"hotkey register 4 0 123", "hotkey register 5 1 123", "grammar Grammar inactive", "status \"\""}, true, 5,
            false},
        // The console closed without a change: F12 keeps ids 4 and 5.
        {"onf12", "onf12", {"hotkey unregister 4", "hotkey register 4 0 123", "hotkey register 5 1 123"}, true, 5,
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        Sayo s(c.from);
        s.sim->settings->setValue(SettingsApp, "STARTUP", "LISTENINGMODE", c.to);
        s.f->PrevLisMode = c.from;
        s.f->CheckMenuSettings();
        for (const QString& line : c.expected)
            EXPECT_TRUE(s.saw(line)) << line.toStdString();
        EXPECT_FALSE(s.lines.filter("-> failed").size());
        EXPECT_EQ(s.sim->desktop->isHotKeyRegistered(4), c.f12Registered);
        EXPECT_EQ(s.sim->desktop->isHotKeyRegistered(5), c.f12Registered);
        EXPECT_EQ(s.app->flags.HotKeyCount, c.hotKeyCount);
        EXPECT_EQ(s.status().isVisible(), c.statusShown);
        EXPECT_EQ(s.f->ListeningMode, c.to);
    }
}

TEST(Listening, TheProgramDoesNotHearItselfSpeak)
{
    // Always listening: off from StartStream, on again at EndStream.
    Sayo s("alwayslistening");
    s.f->voice->speak("Hello there", 1);
    s.clock->runPosted();
    EXPECT_TRUE(s.saw("grammar Grammar inactive"));
    EXPECT_FALSE(s.say("Never_Mind"));
    s.clock->advance(2000);
    EXPECT_TRUE(s.saw("grammar Grammar active"));
    EXPECT_TRUE(s.say("Never_Mind"));

    // While reading aloud the reader switches recognition back itself: EndStream leaves it off.
    s.app->flags.ReadingAloud = true;
    s.f->voice->speak("Hello there", 1);
    s.clock->advance(2000);
    EXPECT_FALSE(s.say("Never_Mind"));
    s.app->flags.ReadingAloud = false;

    // F12 silences the voice with a stream of its own, whose events use up dontChangeCC: an announcement
    // afterwards switches command recognition off, and its end leaves it off in this mode, whatever the
    // status text says.
    for (const bool speaking : {false, true}) {
        SCOPED_TRACE(speaking ? "F12 while speaking" : "F12 in silence");
        Sayo f12("onf12");
        if (speaking) {
            f12.f->voice->speak("Something long enough to be cut off", 1);
            f12.clock->advance(300);
        }
        f12.lines.clear();
        ASSERT_TRUE(f12.pressF12());
        EXPECT_FALSE(f12.f->dontChangeCC);
        EXPECT_TRUE(f12.saw("grammar Grammar active"));
        EXPECT_FALSE(f12.saw("grammar Grammar inactive")) << "the stop of the voice keeps the window open";
        f12.lines.clear();
        f12.f->voice->speak("A dialog box appeared", 1);
        f12.clock->advance(2000);
        EXPECT_TRUE(f12.saw("grammar Grammar inactive"));
        EXPECT_FALSE(f12.saw("grammar Grammar active"));
        EXPECT_FALSE(f12.f->dontChangeCC);
        EXPECT_FALSE(f12.say("Never_Mind"));
    }
}

TEST(Listening, RequestUiOffersTheEnginesDialog)
{
    struct Case {
        const char* setting;
        std::optional<MsgButton> answer;
        bool asked;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"1", MsgButton::OK, true, true},
        {"1", MsgButton::Cancel, true, false},
        {"0", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Sayo s("onf12");
        s.sim->settings->setValue(SettingsApp, "STARTUP", "INTELLISUGGEST", c.setting);
        if (c.answer)
            s.sim->desktop->queueMessageBoxAnswer(*c.answer);
        s.sim->engine->clearCalls();
        s.sim->engine->requestUI("MicTraining");
        s.clock->runPosted();
        EXPECT_EQ(s.lines
                      .filter("msgbox information \"Sayo: IntelliSuggest\" \"Sayo Suggests Additional "
                              "Configuration\"")
                      .size(),
            c.asked ? 1 : 0);
        EXPECT_EQ(
            s.sim->engine->calls().contains("engine displayUI \"Sayo: MicTraining\" \"MicTraining\" \"\""), c.shown);
    }
}

TEST(Listening, WithoutAnEngineGrammarSwitchesAreOnlyTraced)
{
    Sayo s("alwayslistening", false);
    s.f->EnDisCC(false);
    EXPECT_TRUE(s.saw("grammar Grammar inactive"));
    s.f->setGrammarEnabled(s.f->Grammar2, true); // a quiet grammar: nothing is heard either way
    EXPECT_TRUE(s.saw("grammar Grammar2 enabled"));
}

TEST(StatusWindow, PlacementBesideThePointer)
{
    const int right = 1280 * TwipsPerPixel;
    struct Case {
        Point pointer;
        Point place;
    };
    const std::vector<Case> cases = {
        {{0, 0}, {100, 0}},                                        // top-left corner: top edge, right of the pointer
        {{15, 630}, {115, 0}},                                     // not below the window height: still the top edge
        {{15, 645}, {115, 645 - 630 - 100}},                       // just below it: above the pointer
        {{right - 1891, 6000}, {right - 1791, 5270}},              // room on the right
        {{right - 1890, 6000}, {right - 1890 - 1890 - 100, 5270}}, // too close to the right edge: left of it
    };
    for (const Case& c : cases) {
        const Point p = frmRec::placement(c.pointer, right);
        EXPECT_EQ(p, c.place) << c.pointer.x << "," << c.pointer.y;
    }
}

TEST(StatusWindow, ATextLeftUnchangedIsGoneWithinTwentySeconds)
{
    Sayo s("onf12");
    frmRec& status = s.status();
    status.setLabel1("Heard: Calculator");
    EXPECT_TRUE(status.isVisible());
    s.clock->advance(5000);
    status.setLabel1("Heard: Notepad"); // the running countdown keeps its time
    s.clock->advance(14999);
    EXPECT_TRUE(status.isVisible());
    s.clock->advance(1);
    EXPECT_FALSE(status.isVisible());
    EXPECT_EQ(status.label1(), "");
    EXPECT_FALSE(status.tmrHide().enabled());
    EXPECT_FALSE(status.tmrPos().enabled());
}

TEST(Tray, ClicksBeforeStartUpHasFinishedOpenNothing)
{
    Sayo s("onf12");
    s.f->LoadComplete = false;
    s.sim->desktop->activateTray(Notifier::TrayActivation::RightClick);
    s.sim->desktop->activateTray(Notifier::TrayActivation::Click);
    s.clock->advance(1000);
    EXPECT_FALSE(s.saw("menu-popup"));
    EXPECT_FALSE(s.f->tmrDClick().enabled());
}

TEST(Tray, MenuItemsInOrderAndOnlyEnabledOnesRun)
{
    Sayo s("onf12");
    QStringList items;
    for (QAction* a : s.f->mApps().actions())
        items << a->objectName() + "=" + (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items,
        QStringList({"mVMC=Sayo Voice Console", "mWhatCanISay=What Can I Say?", "mSp=-", "mFeedback=Send Feedback",
            "mRecommend=Tell My Friends", "mspacer10=-", "mHelp=Help", "mPopExit=E&xit"}));
    EXPECT_FALSE(s.f->runMenuItem("mVMC")); // no voice console yet
    EXPECT_FALSE(s.f->runMenuItem("mSp"));
    EXPECT_FALSE(s.f->runMenuItem("mNothing"));
    EXPECT_TRUE(s.f->runMenuItem("mFeedback"));
}

TEST(Tray, PagesDefaultToTheShippedReadme)
{
    testsupport::qtTestApp();
    auto sim = makeSimPlatform(std::make_unique<ManualClock>(), true);
    QStringList lines;
    sim->platform.trace.setSink([&lines](const QString& l) { lines << l; });
    QTemporaryDir dir;
    App app(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", QStringLiteral(SAYO_SOURCE_DATA_DIR)});
    wireParts(app);
    ASSERT_TRUE(app.start());
    const QString readme = QFileInfo(QStringLiteral(SAYO_SOURCE_DATA_DIR "/../README.md")).canonicalFilePath();
    ASSERT_FALSE(readme.isEmpty());
    EXPECT_TRUE(app.form1()->runMenuItem("mFeedback"));
    EXPECT_TRUE(app.form1()->runMenuItem("mRecommend"));
    EXPECT_EQ(lines.count("open " + Trace::quote(readme)), 2);
}

// While the sound server is gone the status window says so and stays up; the status asked for meanwhile comes
// back with the server.
TEST(Listening, TheStatusWindowTellsWhileTheSoundServerIsGone)
{
    Sayo s("onf12");
    EXPECT_TRUE(s.pressF12());
    ASSERT_EQ(s.status().label1(), statustext::Listening);
    s.sim->engine->audioInput(false);
    s.clock->runPosted();
    EXPECT_EQ(s.status().label1(), statustext::NoSoundServer);
    EXPECT_TRUE(s.status().isVisible());
    s.clock->advance(60000); // the listening window closes, the hide countdown runs out
    EXPECT_EQ(s.status().label1(), statustext::NoSoundServer);
    EXPECT_TRUE(s.status().isVisible());
    s.sim->engine->audioInput(true);
    s.clock->runPosted();
    EXPECT_EQ(s.status().label1(), ""); // what the closed listening window asked for
    EXPECT_FALSE(s.status().isVisible());

    // Back while still listening: the listening text returns.
    EXPECT_TRUE(s.pressF12());
    s.sim->engine->audioInput(false);
    s.clock->runPosted();
    s.sim->engine->audioInput(true);
    s.clock->runPosted();
    EXPECT_EQ(s.status().label1(), statustext::Listening);
    EXPECT_TRUE(s.status().isVisible());

    // Lost while a "Heard:" text is up: its turn-back leaves the notice alone.
    EXPECT_TRUE(s.say("Never_Mind"));
    ASSERT_EQ(s.status().label1(), "Heard: Never Mind");
    s.sim->engine->audioInput(false);
    s.clock->runPosted();
    s.clock->advance(2000);
    EXPECT_EQ(s.status().label1(), statustext::NoSoundServer);
    s.sim->engine->audioInput(true);
    s.clock->runPosted();
    EXPECT_EQ(s.status().label1(), ""); // the resting text of "onf12"
}
