/*
 * Tests the text conversions for settings and a Settings object reading and writing through an
 * in-memory store. A key that is missing reads as its default and writes nothing. Stored text
 * converts with zero for anything it cannot read. Each save reaches the store and sends one
 * "setting SECTION KEY \"value\"" line to the trace.
 */
#include "core/Settings.h"
#include "platform/sim/MemorySettingsStore.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace sayo;

TEST(SettingConversions, TextToBooleanAndInteger)
{
    struct Case {
        const char* text;
        bool asBool;
        int asInt;
    };
    // True reads as integer -1. Fractions round half to even, so 2.5 gives 2 and 3.5 gives 4. 1e99
    // is true as a number but too large for an int, so it reads as 0. nan and inf count as false.
    const Case cases[] = {
        {"True", true, -1},
        {"true", true, -1},
        {"False", false, 0},
        {"-1", true, -1},
        {"1", true, 1},
        {"0", false, 0},
        {" 7 ", true, 7},
        {"2.5", true, 2},
        {"3.5", true, 4},
        {"", false, 0},
        {"yes", false, 0},
        {"onf12", false, 0},
        {"1e99", true, 0},
        {"nan", false, 0},
        {"inf", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settingToBool(QString::fromLatin1(c.text)), c.asBool) << c.text;
        EXPECT_EQ(settingToInt(QString::fromLatin1(c.text)), c.asInt) << c.text;
    }
    EXPECT_EQ(boolToSetting(true), "True");
    EXPECT_EQ(boolToSetting(false), "False");
}

TEST(Settings, FreshProfileReadsTheDefaultsAndWritesNothing)
{
    MemorySettingsStore store;
    QStringList lines;
    Trace trace([&](const QString& l) { lines << l; });
    Settings s(store, trace);

    EXPECT_EQ(s.text(keys::ListeningMode), "onf12");
    EXPECT_EQ(s.integer(keys::ShowDidYouSay), 1);
    EXPECT_TRUE(s.boolean(keys::BalloonHelp));
    EXPECT_FALSE(s.boolean(keys::StopAnnouncing));
    EXPECT_FALSE(s.boolean(keys::StopRepeat));
    EXPECT_EQ(s.integer(keys::Voice), 200);
    EXPECT_EQ(s.integer(keys::Volume), 100);
    EXPECT_EQ(s.integer(keys::Rate), 1);
    EXPECT_EQ(s.text(keys::DicFontName), "nothing");
    // With a default passed in, a key that has no entry returns that default: here 12345.
    EXPECT_EQ(s.integer(QStringLiteral("STARTUP"), QStringLiteral("CMDPOSL"), 12345), 12345);
    EXPECT_FALSE(store.value(SettingsApp, "STARTUP", "LISTENINGMODE"));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(Settings, StoredValuesConvertAndWritesAreTraced)
{
    MemorySettingsStore store;
    QStringList lines;
    Trace trace([&](const QString& l) { lines << l; });
    Settings s(store, trace);

    store.setValue(SettingsApp, "STARTUP", "STARTUPONBOOT", "-1");
    store.setValue(SettingsApp, "STARTUP", "BALLOONHELP", "garbage");
    store.setValue(SettingsApp, "STARTUP", "VOLUME", "loud");
    EXPECT_TRUE(s.boolean(keys::StartupOnBoot));
    EXPECT_FALSE(s.boolean(keys::BalloonHelp)); // unconvertible: the zero value, not the default
    EXPECT_EQ(s.integer(keys::Volume), 0);

    s.save(keys::StopRepeat, true);
    s.save(keys::Rate, -3);
    // SaveSetting takes a raw section and key, and the trace escapes the quotes inside the value.
    s.SaveSetting("COMMANDS", "1", "say \"hi\"");
    EXPECT_EQ(store.value(SettingsApp, "STARTUP", "STOPREPEAT"), "True");
    EXPECT_EQ(s.integer(keys::Rate), -3);
    EXPECT_EQ(lines,
        QStringList({"setting STARTUP STOPREPEAT \"True\"", "setting STARTUP RATE \"-3\"",
            "setting COMMANDS 1 \"say \\\"hi\\\"\""}));
}
