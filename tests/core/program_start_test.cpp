#include "core/ProgramStart.h"
#include "core/RegStuff.h"

#include <gtest/gtest.h>

#include <map>

using namespace sayo;

TEST(ProgramStart, SplitForShellExecute)
{
    struct Case {
        QString line;
        ShellCommand split;
    };
    const Case cases[] = {
        {"\"/opt/my apps/tool\" --fast", {"/opt/my apps/tool", "--fast"}},
        {"\" /opt/x \"   a b ", {"/opt/x", "a b"}},
        {"\"\"rest", {"\"\"rest", ""}}, // a quote right after the opening one splits nothing
        {"\"/no/closing quote", {"\"/no/closing quote", ""}},
        {"xdg-open /tmp/a b", {"xdg-open", "/tmp/a b"}},
        {"calculator", {"calculator", ""}},
        {"", {"", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitForShellExecute(c.line), c.split) << c.line.toStdString();
}

TEST(ProgramStart, DriveScan)
{
    using M = std::map<QChar, DriveType>;
    auto scan = [](M drives) {
        return scanDriveLetters([drives](QChar l) {
            const auto it = drives.find(l);
            return it == drives.end() ? DriveType::NoRootDir : it->second;
        });
    };
    // E is missing, so F is never looked at; a missing B does not stop the scan.
    auto d = scan(
        {{'A', DriveType::Removable}, {'C', DriveType::Fixed}, {'D', DriveType::CdRom}, {'F', DriveType::CdRom}});
    EXPECT_EQ(d.floppy, "A");
    EXPECT_EQ(d.cd, "D");

    d = scan({{'C', DriveType::Fixed}});
    EXPECT_EQ(d.floppy, "a");
    EXPECT_EQ(d.cd, "d");

    d = scan({{'C', DriveType::Fixed}, {'D', DriveType::Removable}, {'E', DriveType::Removable},
        {'F', DriveType::CdRom}, {'G', DriveType::CdRom}});
    EXPECT_EQ(d.floppy, "E"); // a later match replaces an earlier one
    EXPECT_EQ(d.cd, "G");

    int asked = 0;
    scanDriveLetters([&](QChar) {
        ++asked;
        return DriveType::Fixed;
    });
    EXPECT_EQ(asked, 100);
}

TEST(ProgramStart, RunKeyCommandAddsOneSeparator)
{
    EXPECT_EQ(RegStuff::RunKeyCommand("/", "sayo"), "/sayo");
    EXPECT_EQ(RegStuff::RunKeyCommand("/usr/bin", "sayo"), "/usr/bin/sayo");
    EXPECT_EQ(RegStuff::RunKeyCommand("/opt/sayo/", "sayo"), "/opt/sayo/sayo");
}
