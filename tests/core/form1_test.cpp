/*
 * Starts the `App` on the simulated platform with chosen settings and checks what `Form1` holds
 * afterwards. That covers its engine objects and grammar ids, flags derived from the settings,
 * drive letters taken from the desktop, the splash position, running without a speech engine, and
 * `RunProgram`'s fallback to the shell. `Started` writes the settings before the `App` is built,
 * so start-up reads them. It resets the app before the platform and temporary directory go.
 */
#include "app/WireParts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "core/frmSplash.h"
#include "platform/QuietSpeech.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/MemoryShell.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include "support/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

struct Started {
    // Each setting is a section, key and value triple, written to the app's store before the `App`
    // exists.
    Started(std::initializer_list<std::tuple<const char*, const char*, const char*>> settings = {})
    {
        testsupport::qtTestApp();
        sim = makeSimPlatform(std::make_unique<ManualClock>(), true);
        for (const auto& [section, key, value] : settings)
            sim->settings->setValue(SettingsApp, section, key, value);
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        wireParts(*app);
    }
    ~Started() { app.reset(); }
    QTemporaryDir dir;
    std::unique_ptr<SimPlatform> sim;
    std::unique_ptr<App> app;
};

} // namespace

TEST(Form1, StartUpCreatesTheEngineObjectsAndAppliesTheSettingsPass)
{
    // STOPANNOUNCING "True" leaves `Timer1` off. SHOWDIDYOUSAY "0" and STOPREPEAT "1" become
    // `ShowDidYouSay` 0 and `StopRepeating` true. BALLOONHELP "False" gives no tips and clears
    // `BalloonHelpOn`.
    Started s({{"STARTUP", "STOPANNOUNCING", "True"}, {"STARTUP", "SHOWDIDYOUSAY", "0"}, {"STARTUP", "STOPREPEAT", "1"},
        {"STARTUP", "BALLOONHELP", "False"}});
    s.sim->desktop->addDrive('A', DriveType::Removable);
    s.sim->desktop->addDrive('C', DriveType::Fixed);
    s.sim->desktop->addDrive('D', DriveType::CdRom);
    // The desktop's double-click time becomes `tmrDClick`'s interval, here 420 ms.
    s.sim->desktop->setDoubleClickTime(420);
    ASSERT_TRUE(s.app->start());
    Form1& f = *s.app->form1();
    EXPECT_TRUE(f.LoadComplete);
    EXPECT_TRUE(f.voice && f.rc && f.Grammar && f.Grammar2);
    EXPECT_EQ(f.Grammar->id(), 1);
    EXPECT_EQ(f.Grammar2->id(), 2);
    EXPECT_FALSE(f.Timer1().enabled()); // no dialog can be announced
    EXPECT_EQ(f.ShowDidYouSay, 0);
    EXPECT_TRUE(f.StopRepeating);
    EXPECT_FALSE(f.tips.has_value());
    EXPECT_FALSE(s.app->flags.BalloonHelpOn);
    // The letters come from the drives added above: A, the removable one, and D, the CD-ROM.
    EXPECT_EQ(f.FloppyDriveLetter, "A");
    EXPECT_EQ(f.CdDriveLetter, "D");
    EXPECT_EQ(f.tmrDClick().interval(), 420);
    EXPECT_EQ(s.app->flags.HotKeyCount, 5); // the reading keys, then F12 and Alt+F12 of the default mode
    EXPECT_TRUE(f.calledByProgram);
    EXPECT_TRUE(f.CommandGiven);
}

TEST(Form1, DefaultsAndOddStoredValues)
{
    // With no STOPANNOUNCING or BALLOONHELP stored, `Timer1` runs and tips get default values.
    // With no drives, the letters fall back to lower-case "a" and "d". VOLUME and RATE go straight
    // to the voice.
    Started s({{"STARTUP", "SHOWDIDYOUSAY", "5"}, {"STARTUP", "VOLUME", "40"}, {"STARTUP", "RATE", "-2"}});
    ASSERT_TRUE(s.app->start());
    Form1& f = *s.app->form1();
    EXPECT_EQ(f.ShowDidYouSay, 5); // read at start-up; the pass leaves values other than 0 and 1 alone
    EXPECT_TRUE(f.Timer1().enabled());
    ASSERT_TRUE(f.tips.has_value());
    EXPECT_EQ(f.tips->fontName, "Times New Roman");
    EXPECT_EQ(f.tips->bkColor, 0xC0FFFFu);
    EXPECT_EQ(f.FloppyDriveLetter, "a");
    EXPECT_EQ(f.CdDriveLetter, "d");
    EXPECT_EQ(f.voice->volume(), 40);
    EXPECT_EQ(f.voice->rate(), -2);
}

TEST(Form1, SplashSitsInTheLowerRightOfTheWorkArea)
{
    Started s;
    // The screen is 1280×800 and the work area is 770 high. The splash's right and bottom edges
    // must meet the work area's, and its width in twips must be 3255.
    s.sim->desktop->setScreen(Rect{0, 0, 1280, 800}, Rect{0, 0, 1280, 770});
    ASSERT_TRUE(s.app->start());
    QWidget* splash = s.app->find<frmSplash>();
    ASSERT_TRUE(splash);
    EXPECT_EQ(splash->x() + splash->width(), 1280);
    EXPECT_EQ(splash->y() + splash->height(), 770);
    EXPECT_EQ(splash->width() * TwipsPerPixel, 3255);
}

TEST(Form1, WithoutAnEngineTheProgramRunsWithoutSpeech)
{
    Started s;
    // Replacing the engine before `start` makes grammar loading fail. Start-up still completes,
    // after a message box that the sink records.
    s.sim->platform.engine
        = std::make_unique<QuietSpeechEngine>(*s.sim->platform.clock, s.sim->platform.trace, "no speech engine");
    QStringList lines;
    s.sim->platform.trace.setSink([&](const QString& l) { lines << l; });
    ASSERT_TRUE(s.app->start());
    Form1& f = *s.app->form1();
    EXPECT_TRUE(f.LoadComplete);
    EXPECT_TRUE(lines.contains("msgbox information \"Sayo Grammar Compiler Error\" "
                               "\"Sayo experienced some trouble loading its grammar.\\rSome features may not "
                               "function correctly\\rIf you experience any problems,\\rPlease Restart Sayo.\" -> OK"))
        << lines.join('\n').toStdString();
    // The quiet voice still ends what it starts: F12's stop of the voice uses up dontChangeCC.
    EXPECT_TRUE(s.sim->desktop->pressHotKey(0, vk::F12));
    EXPECT_TRUE(f.dontChangeCC);
    // Running the posted work delivers the stop's stream events, which clear `dontChangeCC`.
    static_cast<ManualClock&>(*s.sim->platform.clock).runPosted();
    EXPECT_FALSE(f.dontChangeCC);
    // Exiting from the tray menu destroys the main form, so `form1()` then returns null.
    f.mnuExit_Click();
    EXPECT_EQ(s.app->form1(), nullptr);
}

TEST(Form1, RunProgramFallsBackToTheShellWithTheSplitCommandLine)
{
    Started s;
    QStringList lines;
    s.sim->platform.trace.setSink([&](const QString& l) { lines << l; });
    ASSERT_TRUE(s.app->start());
    lines.clear();
    // The command line is trimmed, and the quoted program keeps its spaces while "--x" becomes a
    // separate argument. The execute fallback traces 2, and `RunProgram` returns nonzero.
    EXPECT_NE(s.app->form1()->RunProgram("  \"/opt/my tools/prog\" --x  "), 0);
    EXPECT_TRUE(lines.contains("shell execute \"/opt/my tools/prog\" \"--x\" -> 2"));
    EXPECT_TRUE(lines.contains("run \"\\\"/opt/my tools/prog\\\" --x\" -> 2"));

    // Once CALC.EXE is registered, shell start succeeds and `RunProgram` returns 0, with no
    // execute fallback in the trace.
    s.sim->shell->setProgram("CALC.EXE", true);
    lines.clear();
    EXPECT_EQ(s.app->form1()->RunProgram("CALC.EXE"), 0);
    EXPECT_EQ(lines, QStringList({"shell start \"CALC.EXE\" -> ok", "run \"CALC.EXE\" -> 0"}));
}
