/*
 * Checks that `parseOptions` lets `--open` pick only from a fixed list of window names, and that
 * `usageText` lists those names. A name that isn't an exact match leaves `openForm` empty and sets
 * an error listing the allowed windows.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

using namespace sayo;

namespace {

// The order matters: the error text is expected to list these names joined by ", " in exactly this
// order.
const QStringList Openable{QStringLiteral("frmSpeakType"), QStringLiteral("frmIntro")};

struct OpenCase {
    const char* arg;
    const char* openForm; // what is opened once Sayo has started
    bool error;
};

TEST(Options, OpenTakesOnlyTheWindowsItKnows)
{
    const OpenCase cases[] = {
        {"--open=frmSpeakType", "frmSpeakType", false},
        {"--open=frmIntro", "frmIntro", false},
        {"--open=frmspeaktype", "", true}, // window names are exact
        {"--open=", "", true},
        {"--open=../frmIntro", "", true},
    };
    for (const OpenCase& c : cases) {
        // The argument list is the program name followed by one option, the same shape as a real
        // command line.
        const Options o = parseOptions({QStringLiteral("sayo"), QString::fromLatin1(c.arg)}, Openable);
        EXPECT_EQ(o.openForm, QString::fromLatin1(c.openForm)) << c.arg;
        EXPECT_EQ(!o.error.isEmpty(), c.error) << c.arg;
        if (c.error) {
            // Every rejected case, including an empty name and a path, must name both allowed
            // windows.
            EXPECT_TRUE(o.error.contains(QStringLiteral("frmSpeakType, frmIntro"))) << o.error.toStdString();
        }
    }
}

TEST(Options, HelpListsTheWindowsOpenCanShow)
{
    const QString usage = usageText(Openable);
    EXPECT_TRUE(usage.contains(QStringLiteral("frmSpeakType"))) << usage.toStdString();
    EXPECT_TRUE(usage.contains(QStringLiteral("frmIntro"))) << usage.toStdString();
}

} // namespace
