#include "app/WireParts.h"
#include "core/App.h"
#include "dictation/SavedClipboard.h"
#include "dictation/frmFreeDic.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/ScriptedSpeechEngine.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"

#include "dictation/SimSayo.h"
#include "support/QtTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sayo {
namespace {

// Whatever the user copied comes back byte for byte after Sayo's text was on the clipboard, not just its text.
TEST(SavedClipboard, PutsEveryFormatBack)
{
    const ClipboardFormat png{"image/png", "image/png", 8, QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10)};
    const ClipboardFormat html{"text/html", "text/html", 8, "<b>bold</b>"};
    const struct {
        const char* what;
        SimClipboardContent content;
    } cases[] = {
        {"text", {true, "plain words"}},
        {"an image only", {false, {}, {png}}},
        {"html with its text", {true, "bold", {html}}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        Trace trace;
        SimDesktop desktop(trace);
        desktop.state().clipboard = c.content;
        {
            SavedClipboard saved(*desktop.clipboard);
            desktop.clipboard->setClipboardText("the phrase");
        }
        EXPECT_EQ(desktop.state().clipboard, c.content) << c.what;
    }
}

// A clipboard manager reads each new clipboard the moment it appears, long before a slow editor's paste: only the
// editor's own fetch lets the user's clipboard (here a password) go back, so the paste never inserts it.
TEST(PasteIntoTarget, TheUsersClipboardGoesBackOnlyAfterTheTargetFetched)
{
    const struct {
        const char* what;
        bool manager;
        int pasteDelayMs;
    } cases[] = {
        {"a clipboard manager, an editor that pastes at once", true, 0},
        {"a clipboard manager, a slow editor", true, 3000},
        {"a slow editor alone", false, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Running d;
        d.dictateInto({});
        SimState& desktop = d.sim->desktop->state();
        d.sim->desktop->setUserClipboard("hunter2");
        desktop.clipboardManager = c.manager;
        desktop.pasteDelayMs = c.pasteDelayMs;
        d.sim->engine->dictate("hello world", {});
        d.clock->runPosted();
        d.sim->desktop->clipboard->waitForClipboardFetch(0, 60000); // a paste still on its way lands now
        EXPECT_EQ(d.sim->desktop->editorText(5), "Hello world");
        EXPECT_EQ(d.sim->desktop->clipboard->clipboardText(), "hunter2");
        EXPECT_TRUE(d.app->form<frmFreeDic>().dictating());
    }
}

// At exit the user's clipboard, which Sayo put back and so holds, goes to the clipboard manager.
TEST(PasteIntoTarget, TheClipboardManagerTakesTheUsersClipboardAtExit)
{
    Running d;
    d.dictateInto({});
    SimState& desktop = d.sim->desktop->state();
    d.sim->desktop->setUserClipboard("hunter2");
    desktop.clipboardManager = true;
    d.sim->engine->dictate("hello world", {});
    d.clock->runPosted();
    d.app->unloadMainForm();
    ASSERT_TRUE(desktop.managerClipboard);
    EXPECT_EQ(desktop.managerClipboard->text, "hunter2");
}

// A copy reaches the clipboard only once the editor has handled its keys: an editor still busy with earlier
// keys is waited for, a hung one is given up on, and one that answered with nothing copied counts as empty.
TEST(ReadCopiedText, WaitsForABusyEditorButNotForever)
{
    const struct {
        const char* what;
        bool copied;
        int busyWaits;
        const char* expected;
    } cases[] = {
        {"copied at once", true, 0, "the copied words"},
        {"editor busy for a few seconds", true, 10, "the copied words"},
        {"editor hung", true, 1000, ""},
        {"nothing was selected", false, 0, ""},
    };
    for (const auto& c : cases) {
        Trace trace;
        SimDesktop desktop(trace);
        if (c.copied)
            desktop.clipboard->setClipboardText(QStringLiteral("the copied words"));
        else
            desktop.clipboard->clearClipboard();
        desktop.setBusyWaits(c.busyWaits);
        EXPECT_EQ(readCopiedText(*desktop.clipboard, *desktop.keys), QString::fromLatin1(c.expected)) << c.what;
    }
}

} // namespace
} // namespace sayo
