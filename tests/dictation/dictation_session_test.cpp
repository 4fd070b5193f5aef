/*
 * Checks dictation pieces on the simulated platform: mixer slots opened, written and read through
 * mVolControls on a MemoryMixer, speaker mute and restore across output changes, phrase delivery
 * into a pad text box, and the Dictation Tool's handling of its target window. Most tests build a
 * Running app and let its ManualClock run posted work or advance time, so each step happens at a
 * known point. Trace sinks collect the emitted lines so the exact trace output can be compared.
 */
#include "app/WireParts.h"
#include "core/App.h"
#include "core/Form1.h"
#include "dictation/DictationSession.h"
#include "dictation/DictationTextBox.h"
#include "dictation/frmFreeDic.h"
#include "dictation/mDictation.h"
#include "dictation/mSendDictationText.h"
#include "dictation/mVolControls.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/MemoryMixer.h"
#include "platform/sim/MemorySettingsStore.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include "dictation/SimSayo.h"
#include "support/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

/// The pad's text box as plain text, for delivery into the pad.
class PlainTextBox : public DictationTextBox {
public:
    // The whole box content; the caret counts as always at the end, so insertAtCaret appends and
    // moveCaretToEnd has nothing to do.
    QString text;
    // Set by focusBox, so a test can see that delivery gave the box focus.
    bool focused = false;
    QString plainText() const override { return text; }
    void removeTrailingBlanks() override
    {
        // Only spaces are chopped, one by one: "word, " becomes "word,", while a trailing line
        // break stays.
        while (text.endsWith(u' '))
            text.chop(1);
    }
    void moveCaretToEnd() override { }
    void insertAtCaret(const QString& t) override { text += t; }
    void focusBox() override { focused = true; }
    void setTypingLocked(bool) override { }
};

} // namespace

TEST(MixerAccess, OpeningFillsTheSlotsTheCardHasAndRefusesBadDevices)
{
    MemoryMixer mixer;
    Trace trace;
    MixerTable table;
    // Both -1 and deviceCount(), one past the last device index, are refused and leave the mixer
    // closed.
    EXPECT_FALSE(mVolControls::OpenMixer(mixer, table, -1));
    EXPECT_FALSE(mVolControls::OpenMixer(mixer, table, mixer.deviceCount()));
    EXPECT_FALSE(mixer.isOpen());
    EXPECT_FALSE(mVolControls::SetMixerControl(mixer, table, trace, 7, 1)); // nothing open: nothing written

    // Dropping the microphone line leaves exactly slots 2 and 9 empty, as the loop below expects;
    // the other twelve of the 14 slots are filled.
    mixer.removeLine(mixer::SrcMicrophone);
    ASSERT_TRUE(mVolControls::OpenMixer(mixer, table, 0));
    for (int slot = 0; slot < 14; ++slot)
        EXPECT_EQ(table.controls[static_cast<size_t>(slot)].has_value(), slot != 2 && slot != 9) << slot;
    EXPECT_FALSE(mVolControls::GetMixerControl(mixer, table, 9));
    EXPECT_FALSE(mVolControls::SetMixerControl(mixer, table, trace, 9, 1));
    // Slot 14 lies past the last slot, 13, and reads as false like an empty one.
    EXPECT_FALSE(mVolControls::GetMixerControl(mixer, table, 14));
}

TEST(MixerAccess, WritesAreScaledAndClampedToTheControl)
{
    MemoryMixer mixer;
    QStringList lines;
    Trace trace([&lines](const QString& line) { lines << line; });
    MixerTable table;
    ASSERT_TRUE(mVolControls::OpenMixer(mixer, table, 0));

    // One write: the value passed, the raw value expected in the mixer afterwards, and what
    // GetMixerControl then reports.
    struct Case {
        int slot;
        long value;
        long written;
        bool readsTrue;
    };
    // The volume factor uses integer division, 65535 / 100 = 655, so 50 gives 32750, and -200
    // gives 200 x 655 = 131000, which is clamped to 65535; a read comes back true for any nonzero
    // written value.
    const Case cases[] = {
        {7, -1, 1, true},       // True on a mute control (maximum 1)
        {7, 0, 0, false},       //
        {7, 5, 1, true},        // clamped to the maximum
        {0, 50, 32750, true},   // 50 x (65535 / 100)
        {0, -200, 65535, true}, // magnitude, scaled, clamped
        {0, 0, 0, false},       //
    };
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_TRUE(mVolControls::SetMixerControl(mixer, table, trace, c.slot, c.value));
        EXPECT_EQ(mixer.slotValue(c.slot), c.written) << c.slot << " " << c.value;
        // Each write traces exactly one line, carrying the value actually written rather than the
        // one passed.
        EXPECT_EQ(lines, QStringList{QStringLiteral("mixer set %1 %2").arg(c.slot).arg(c.written)});
        EXPECT_EQ(mVolControls::GetMixerControl(mixer, table, c.slot), c.readsTrue);
    }
    // After closing, reads fail even on a slot that was written.
    mVolControls::CloseMixer(mixer, table);
    EXPECT_FALSE(mixer.isOpen());
    EXPECT_FALSE(mVolControls::GetMixerControl(mixer, table, 7));
}

TEST(MixerAccess, RestoreReachesTheOutputThatWasMutedNotTheNewDefault)
{
    struct Case {
        const char* name;
        bool mutedOutputRemoved;
    };
    // Both cases switch the default output to headphones between mute and restore; the second also
    // removes the output that was muted.
    for (const Case& c : {Case{"headphones plugged in", false}, Case{"muted output unplugged", true}}) {
        SCOPED_TRACE(c.name);
        Running r;
        QStringList lines;
        r.sim->platform.trace.setSink([&lines](const QString& line) { lines << line; });
        MemoryMixer& mixer = *r.sim->mixer;
        // The output that is default at start is the one MuteSpeakers mutes, as the assertion
        // below confirms.
        const std::string speakers = MemoryMixer::FirstOutput;
        mDictation::MuteSpeakers(*r.app);
        ASSERT_EQ(mixer.outputValue(speakers, mixer::SpeakersMuteSlot), 1L);

        mixer.addOutput("headphones");
        mixer.setDefaultOutput("headphones");
        if (c.mutedOutputRemoved)
            mixer.removeOutput(speakers);
        lines.clear();
        mDictation::RestoreSpeakers(*r.app);

        EXPECT_EQ(mixer.outputValue("headphones", mixer::SpeakersMuteSlot), 0L);
        if (c.mutedOutputRemoved) {
            // The restore still aims at the removed output, so its single write fails instead of
            // reaching the headphones, which were never muted.
            EXPECT_EQ(lines, QStringList{"mixer set 7 0 failed"});
        } else {
            EXPECT_EQ(mixer.outputValue(speakers, mixer::SpeakersMuteSlot), 0L);
            EXPECT_EQ(lines, QStringList{"mixer set 7 0"});
        }
        // The next session mutes the output that is the default by then.
        mDictation::MuteSpeakers(*r.app);
        EXPECT_EQ(mixer.outputValue("headphones", mixer::SpeakersMuteSlot), 1L);
        // Pairs the second mute with a restore before Running is torn down.
        mDictation::RestoreSpeakers(*r.app);
    }
}

TEST(DeliveryIntoPad, JoinsPhrasesToThePadTextAndRecordsThem)
{
    Running r;
    // Starting dictation and setting a hypothesis lets the test check that delivery clears the
    // hypothesis text.
    mDictation::StartDictation(*r.app);
    mDictation::SetHypothesisText(*r.app, "some guess");
    PlainTextBox box;
    box.text = "Dear Sir ";
    // Both delivery flags are cleared so neither flag's handling shapes the expected strings.
    r.app->dictation().delivery.CapitalizeNext = false;
    r.app->dictation().delivery.AfterOpenBracket = false;

    mSendDictationText::SendTextToPad(*r.app, box, "word");
    EXPECT_EQ(box.text, "Dear Sir word ");
    // Punctuation joins the word: the trailing blank is removed first, giving "word, " rather than
    // "word , ".
    mSendDictationText::SendTextToPad(*r.app, box, ",");
    EXPECT_EQ(box.text, "Dear Sir word, ");
    mSendDictationText::SendTextToPad(*r.app, box, "\n\n");
    EXPECT_EQ(box.text, "Dear Sir word,\n\n"); // line breaks and no blank
    EXPECT_TRUE(box.focused);
    EXPECT_EQ(mDictation::HypothesisText(*r.app), "");
    EXPECT_EQ(r.app->dictation().ghost.text(), " 1*1*word,\n\n"); // marks belong to the phrase before
}

TEST(DictationTool, AnEditorThatRetitlesItselfIsMarkedAgainAndRestoredAtStop)
{
    Running r;
    frmFreeDic& tool = r.dictateInto("Dear Sir");
    // Starting on the editor prefixes its title with "Sayo Dictation - ".
    EXPECT_EQ(r.sim->desktop->windows->title(5), "Sayo Dictation - Letter");
    // The editor sets its own title when the document changes.
    r.sim->desktop->windows->setTitle(5, "*Letter");
    // One lock-watch period lets the tool see the new title and prefix it again.
    r.clock->advance(frmFreeDic::LockWatchMs);
    EXPECT_EQ(r.sim->desktop->windows->title(5), "Sayo Dictation - *Letter");
    tool.cmdStop_Click();
    // Stop strips the prefix from the current title rather than putting back the title seen at
    // start.
    EXPECT_EQ(r.sim->desktop->windows->title(5), "*Letter");
}

TEST(DictationTool, TheListeningModePassKeepsARunningToolAndUnloadsAnIdleOne)
{
    Running r;
    r.dictateInto("");
    // The listening-mode pass leaves a running tool loaded and the dictation flag set.
    r.app->form1()->CheckMenuSettings();
    EXPECT_TRUE(r.app->flags.DictationActive);
    EXPECT_TRUE(r.app->isLoaded("frmFreeDic"));

    r.app->form<frmFreeDic>().cmdStop_Click();
    // Once stopped, the same pass unloads the tool and clears the flag and the window kind.
    r.app->form1()->CheckMenuSettings();
    EXPECT_FALSE(r.app->flags.DictationActive);
    EXPECT_FALSE(r.app->isLoaded("frmFreeDic"));
    EXPECT_EQ(r.app->dictation().DictationWindow, DictationWindowKind::None);
}

TEST(DictationTool, TheProbeWaitsForACutThatReachesTheClipboardLate)
{
    struct Case {
        int lateReads;
        bool dictating;
        const char* text;
    };
    // One read right after the keys and three quick re-reads, then about a second more.
    for (const Case c : {Case{6, true, "Dear "}, Case{30, false, "Dear"}}) {
        // With 6 late reads the cut arrives within the probe's waits and dictation goes on; with
        // 30 it never arrives in time and the tool stops; the case text is what the editor holds
        // afterwards.
        SCOPED_TRACE(c.lateReads);
        Running r;
        r.sim->desktop->addWindow(5, {.title = "Letter", .editor = true, .text = "Dear"});
        r.sim->desktop->focus(5);
        frmFreeDic& tool = r.app->form<frmFreeDic>();
        tool.cmdStart_Click();
        // Set after Start, just before the hypothesis that triggers the probe.
        r.sim->desktop->setLateClipboardReads(c.lateReads);
        r.sim->engine->hypothesis("hello");
        r.clock->runPosted();
        EXPECT_EQ(tool.dictating(), c.dictating);
        EXPECT_EQ(r.sim->desktop->editor(5)->text(), c.text); // the probe's dot is gone either way
    }
}

TEST(DictationTool, ARecognitionWithoutAHypothesisStillProbesTheTargetFirst)
{
    Running r;
    // Window 6 is not an editor, so the probe cannot succeed.
    r.sim->desktop->addWindow(6, {.title = "Viewer"});
    r.sim->desktop->focus(6);
    // The user's own clipboard text must survive the failed probe.
    r.sim->desktop->setUserClipboard("mine");
    frmFreeDic& tool = r.app->form<frmFreeDic>();
    tool.cmdStart_Click();
    // A recognition arrives with no hypothesis sent before it.
    r.sim->engine->dictate("hello", {});
    r.clock->runPosted();
    EXPECT_FALSE(tool.dictating()); // the probe failed: "Editor Not Found" and Stop
    EXPECT_EQ(r.sim->desktop->clipboard->clipboardText(), "mine");
    EXPECT_FALSE(r.app->flags.DictationActive);
}
