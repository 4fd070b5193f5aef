// Read as I Type's read option lives as long as one run of the program: kept across closing and reopening the
// window, back to Full Sentences in a new run.
#include "core/Form1.h"
#include "dictation/SimSayo.h"
#include "speech_out/frmSpeakType.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

TEST(ReadAsITypeOption, SurvivesReopeningButNotANewRun)
{
    {
        Running run;
        ShowReadAsIType(*run.app);
        auto& window = run.app->form<frmSpeakType>();
        EXPECT_EQ(window.theOptionsIndex, frmSpeakType::FullSentences);
        window.optReadOptions_Click(frmSpeakType::Letters);
        run.app->unloadForm(frmSpeakType::FormName);
        ShowReadAsIType(*run.app);
        EXPECT_EQ(run.app->form<frmSpeakType>().theOptionsIndex, frmSpeakType::Letters);
        EXPECT_TRUE(run.app->form<frmSpeakType>().tospeakPunc);
    }
    Running next;
    ShowReadAsIType(*next.app);
    EXPECT_EQ(next.app->form<frmSpeakType>().theOptionsIndex, frmSpeakType::FullSentences);
    EXPECT_FALSE(next.app->form<frmSpeakType>().tospeakPunc);
}

TEST(ReadAsITypeOption, ControlOneShowsStartButTheMonitorGoesOn)
{
    QStringList spoken; // before the program, whose trace writes into it until it is gone
    Running run;
    run.sim->desktop->addWindow(5, {.title = "notes", .editor = true});
    run.sim->desktop->focus(5);
    ShowReadAsIType(*run.app);
    auto& window = run.app->form<frmSpeakType>();
    window.optReadOptions_Click(frmSpeakType::Words);
    window.cmdStart_Click();
    EXPECT_TRUE(run.app->flags.ReadingAloud);
    EXPECT_TRUE(run.app->flags.DictationActive);
    run.sim->platform.trace.setSink([&spoken](const QString& line) {
        if (line.startsWith(QLatin1String("speak ")))
            spoken << line;
    });
    ReadAsITypeSelectionRead(*run.app);
    EXPECT_FALSE(window.monitoring());
    run.sim->desktop->userType("still ");
    EXPECT_EQ(spoken, QStringList({"speak 1 \"still \""}));
    // Not monitoring by the buttons: another option does not restart the monitor, whose triggers stay.
    window.optReadOptions_Click(frmSpeakType::Letters);
    run.sim->desktop->userType("ab");
    EXPECT_EQ(spoken.size(), 3);
}

} // namespace
} // namespace sayo
