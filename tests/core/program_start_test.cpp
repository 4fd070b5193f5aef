#include "core/ProgramStart.h"
#include "core/RegStuff.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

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

namespace {

int modeOf(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

} // namespace

// At start the program folder becomes the user's alone even when an older Sayo made it 0755, Sayo's files in it are
// narrowed, and the scratch files and cut-off rewrite temporaries of earlier runs go; the user's own files stay.
TEST(ProgramStart, TidyProgramFolderNarrowsAndSweepsOnlySayosLeftovers)
{
    const mode_t oldMask = ::umask(022);
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString folder = top.filePath("sayo");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(modeOf(folder), 0755);
    auto make = [&folder](const char* name) {
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("dictated text");
    };
    const char* leftovers[] = {"tmpp.alt", "tmpapp.alt", "alt.alt.q7Zk2P", "total.xml.AAAAAA", "engine.ini.x1y2z3"};
    const char* kept[] = {"alt.alt", "udc.cmd", "notes.txt", "alt.alt.bak", "mytmpp.alt", "tmpp.alt.txt",
        "total.xml.1234567", "photo.png.q7Zk2P"};
    for (const char* name : leftovers)
        make(name);
    for (const char* name : kept)
        make(name);

    QStringList removed = tidyProgramFolder(folder);
    removed.sort();
    EXPECT_EQ(
        removed, (QStringList{"alt.alt.q7Zk2P", "engine.ini.x1y2z3", "tmpapp.alt", "tmpp.alt", "total.xml.AAAAAA"}));
    EXPECT_EQ(modeOf(folder), 0700);
    for (const char* name : kept)
        EXPECT_TRUE(QFile::exists(folder + "/" + name)) << name;
    EXPECT_EQ(modeOf(folder + "/alt.alt"), 0600);
    EXPECT_EQ(modeOf(folder + "/udc.cmd"), 0600);
    EXPECT_EQ(modeOf(folder + "/notes.txt"), 0644); // the user's file keeps the user's mode

    // A folder that is missing is made 0700; a second run finds nothing to do.
    const QString fresh = top.filePath("new/sayo");
    EXPECT_TRUE(tidyProgramFolder(fresh).isEmpty());
    EXPECT_EQ(modeOf(fresh), 0700);
    EXPECT_TRUE(tidyProgramFolder(folder).isEmpty());
    ::umask(oldMask);
}
