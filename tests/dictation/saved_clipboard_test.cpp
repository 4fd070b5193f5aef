#include "dictation/SavedClipboard.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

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
