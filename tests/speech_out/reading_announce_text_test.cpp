/*
 * Checks the text that is announced for a dialog, which is its labels joined, and the test for
 * whether those labels are a file chooser's captions.
 */
#include "speech_out/AnnounceText.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

TEST(AnnounceText, CollectsABlankBeforeEachLabel)
{
    EXPECT_EQ(CollectDialogText({}), QString());
    // Each label gets one blank in front of it, so two labels give " Disk full. Retry?" and an
    // empty list gives an empty string.
    EXPECT_EQ(CollectDialogText({QStringLiteral("Disk full."), QStringLiteral("Retry?")}),
        QStringLiteral(" Disk full. Retry?"));
}

TEST(AnnounceText, FileChooserCaptionsOnlyAsWholeLabels)
{
    struct Case {
        QStringList labels;
        bool chooser;
    };
    // The expected results ignore case, surrounding blanks and the mnemonic markers & and _, and
    // they need a whole label to be a caption: "Look in" without its colon is not one.
    const Case cases[] = {
        {{QStringLiteral("Look in:"), QStringLiteral("File name:")}, true},
        {{QStringLiteral("File &name:"), QStringLiteral("Save &in:")}, true},
        {{QStringLiteral("Name:"), QStringLiteral("Save in _folder:")}, true},
        {{QStringLiteral("  LOOK IN: ")}, true},
        // A message that merely mentions a caption is a message.
        {{QStringLiteral("Look in: the Downloads folder for your file.")}, false},
        {{QStringLiteral("Save in folder Documents?")}, false},
        {{QStringLiteral("Look in")}, false},
        {{}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFileChooserText(c.labels), c.chooser) << c.labels.join(u'|').toStdString();
}

} // namespace
} // namespace sayo
