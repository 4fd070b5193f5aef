/*
 * Tests the Linux shell layer. splitCommandLine and mapProgramName turn program names into
 * installed desktop programs. LinuxShell starts programs, opens documents through a desktop
 * opener, holds a single-instance lock file and empties trash folders. The helpers installed and
 * overrides build fake PATH lookups and override tables, so the mapping is checked without
 * touching the real system, and DesktopEnv pins XDG_CURRENT_DESKTOP for one test. LinuxShellTest
 * supplies a temporary folder and swaps the executable finder through useOpener; TrashTest builds
 * home and volume trash layouts there before calling setTrashLocations and emptyTrash.
 */
#include "platform/linux/LinuxShell.h"
#include "platform/linux/ProgramNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace sayo;

namespace {

// A PATH that holds exactly the given programs.
ExecutableFinder installed(QStringList names)
{
    // An empty QString is how a finder reports "not installed"; a listed name resolves under
    // /usr/bin no matter where it sits in the list.
    return [names](const QString& name) { return names.contains(name) ? "/usr/bin/" + name : QString(); };
}

ProgramOverride overrides(std::map<QString, QString> values)
{
    return [values](const QString& key) -> std::optional<QString> {
        const auto it = values.find(key);
        // A missing key yields nullopt, while a present but blank value is still returned, and
        // mapProgramName is expected to ignore that blank value.
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    };
}

class DesktopEnv {
public:
    explicit DesktopEnv(const QByteArray& desktop)
        : m_had(qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP"))
        , m_saved(qgetenv("XDG_CURRENT_DESKTOP"))
    {
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    }
    // m_had separates "unset" from "set to empty". Restoring an empty value with qputenv would
    // leave the variable defined, so a variable that was unset at the start is removed instead.
    ~DesktopEnv() { m_had ? qputenv("XDG_CURRENT_DESKTOP", m_saved) : qunsetenv("XDG_CURRENT_DESKTOP"); }

private:
    bool m_had;
    QByteArray m_saved;
};

TEST(ProgramNames, SplitsLikeRunProgram)
{
    EXPECT_EQ(splitCommandLine(R"("/opt/My Apps/WiseUpdt.EXE" /c)"), QStringList({"/opt/My Apps/WiseUpdt.EXE", "/c"}));
    EXPECT_EQ(splitCommandLine(R"("/opt/unbalanced quote)"), QStringList({"/opt/unbalanced quote"}));
    EXPECT_EQ(splitCommandLine("   "), QStringList());
}

TEST(ProgramNames, OriginalNamesMapToInstalledDesktopPrograms)
{
    DesktopEnv env("");
    struct Case {
        QString program;
        QStringList path;
        QString expected;
    };
    // The cases show that the lookup ignores case and an .exe suffix. Among installed programs,
    // the earlier candidate in its own list wins. Names it does not know are left untouched:
    // CALCULATOR.EXE, a full path, or a name that is already a native program.
    const Case cases[] = {
        {"CALC.EXE", {"xcalc", "kcalc"}, "kcalc"}, // list order, not PATH order
        {"calc", {"xcalc"}, "xcalc"},
        {"Notepad.exe", {"mousepad", "gedit"}, "gedit"},
        {"CONTROL.EXE", {"xfce4-settings-manager"}, "xfce4-settings-manager"},
        {"Explorer.exe", {"thunar", "nemo"}, "thunar"},
        {"Explorer.exe", {}, "nautilus"}, // nothing installed: the first of the list
        {"CALCULATOR.EXE", {"kcalc"}, "CALCULATOR.EXE"},
        {"/usr/bin/calc", {"kcalc"}, "/usr/bin/calc"},
        {"firefox", {"firefox"}, "firefox"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapProgramName(c.program, {}, installed(c.path)), c.expected) << c.program.toStdString();
}

TEST(ProgramNames, RunningDesktopAndOverridesComeFirst)
{
    DesktopEnv env("XFCE:GNOME");
    // With XFCE named in the desktop variable, mousepad is chosen over gedit, which the empty
    // desktop preferred.
    EXPECT_EQ(mapProgramName("notepad", {}, installed({"gedit", "mousepad"})), "mousepad");

    const auto chosen = overrides({{"CALCULATOR", " speedcrunch "}, {"TEXTEDITOR", "  "}});
    // The override value is trimmed and used even though speedcrunch is not on the fake PATH, so
    // an override is not checked against installed programs.
    EXPECT_EQ(mapProgramName("calc.exe", chosen, installed({"kcalc"})), "speedcrunch");
    EXPECT_EQ(mapProgramName("NOTEPAD.EXE", chosen, installed({"kate"})), "kate"); // a blank override is no override
    EXPECT_EQ(programOverrideKey("Explorer.exe"), "FILEMANAGER");
    EXPECT_EQ(programOverrideKey("bash"), "");
}

class LinuxShellTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    LinuxShell shell{{}};

    QString makeFile(const QString& rel, const QByteArray& content = "x")
    {
        const QString path = tmp.path() + "/" + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }
    // The real PATH, except that the desktop opener is `opener` (or missing).
    void useOpener(const QString& opener)
    {
        // Both xdg-open and gio are routed here so the result does not depend on the machine; gio
        // always reads as missing, which leaves xdg-open as the only possible opener.
        shell.setExecutableFinder([opener](const QString& name) {
            if (name == "xdg-open" || name == "gio")
                return name == "xdg-open" ? opener : QString();
            return findInPath(name);
        });
    }
};

TEST_F(LinuxShellTest, StartsProgramsDirectlyAndReportsFailure)
{
    EXPECT_TRUE(shell.startProgram("true", {"ignored argument"}));
    EXPECT_TRUE(shell.programExists("true"));
    EXPECT_FALSE(shell.startProgram("sayo-no-such-program", {}));
    EXPECT_FALSE(shell.programExists("sayo-no-such-program"));
    EXPECT_FALSE(shell.startProgram(makeFile("plain.txt"), {})); // not executable

    // Executable bit but no valid format: the exec failure itself is seen.
    const QString bogus = makeFile("bogus",
        QByteArray("\x7f"
                   "ELF\x01\x01 not really",
            17));
    ::chmod(QFile::encodeName(bogus).constData(), 0755);
    EXPECT_FALSE(shell.startProgram(bogus, {}));

    LinuxShell mapped(overrides({{"CALCULATOR", "true"}}));
    EXPECT_TRUE(mapped.startProgram("CALC.EXE", {}));
    LinuxShell withArguments(overrides({{"TEXTEDITOR", "env SAYO_TEST=1 true"}}));
    // The override value is a whole command line: it is split, so env receives SAYO_TEST=1 and
    // true as its arguments.
    EXPECT_TRUE(withArguments.startProgram("notepad", {}));
}

TEST_F(LinuxShellTest, ShellExecuteResults)
{
    useOpener("/bin/true");
    const QString document = makeFile("My Documents/letter.txt");
    // The test expects 42 for every successful launch: a program with quoted arguments, a
    // document, a folder or a URL. Missing targets, a drive-letter path and a blank string give 2.
    EXPECT_EQ(shell.shellExecute("true", R"("a b" c)"), 42);
    EXPECT_EQ(shell.shellExecute(document, ""), 42);
    EXPECT_EQ(shell.shellExecute(tmp.path() + "/My Documents", ""), 42);
    EXPECT_EQ(shell.shellExecute("https://example.org/", ""), 42);
    EXPECT_EQ(shell.shellExecute(tmp.path() + "/missing.txt", ""), 2);
    EXPECT_EQ(shell.shellExecute("C:\\WINDOWS\\nothing.txt", ""), 2);
    EXPECT_EQ(shell.shellExecute("  ", ""), 2);

    useOpener(QString());
    // With neither opener present a document cannot be opened, so shellExecute returns 31 and open
    // returns false.
    EXPECT_EQ(shell.shellExecute(document, ""), 31);
    EXPECT_FALSE(shell.open(document, tmp.path()));
    EXPECT_EQ(shell.shellExecute("true", ""), 42); // programs need no opener
}

TEST_F(LinuxShellTest, SecondClaimOfTheSameLockIsRefused)
{
    // The run folder does not exist beforehand, so the claim is expected to succeed even though
    // the lock file's parent is still missing.
    const QString lock = tmp.path() + "/run/sayo.lock";
    auto first = std::make_unique<LinuxShell>(ProgramOverride{});
    first->setLockFilePath(lock);
    ASSERT_TRUE(first->claimSingleInstance());
    EXPECT_TRUE(first->claimSingleInstance()); // already ours

    LinuxShell second{{}};
    second.setLockFilePath(lock);
    EXPECT_FALSE(second.claimSingleInstance());

    // Destroying the first shell is expected to release the lock; that is what lets the second
    // claim succeed.
    first.reset(); // the first instance ends
    EXPECT_TRUE(second.claimSingleInstance());
}

// ---- Trash ----

class TrashTest : public LinuxShellTest {
protected:
    QString uid = QString::number(::getuid());
    QString home = tmp.path() + "/home/Trash";
    QString outside = tmp.path() + "/outside";

    void link(const QString& target, const QString& linkPath)
    {
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        ASSERT_TRUE(QFile::link(target, linkPath)) << linkPath.toStdString();
    }
    QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    void makeTrashItem(const QString& trash, const QString& name)
    {
        // makeFile takes paths relative to the temporary folder, so the absolute trash path is cut
        // back to its relative part, and trash must lie inside tmp. Each item gets a nested folder
        // under files and a matching .trashinfo under info.
        makeFile(trash.mid(tmp.path().size() + 1) + "/files/" + name + "/inner/file");
        makeFile(trash.mid(tmp.path().size() + 1) + "/info/" + name + ".trashinfo", "[Trash Info]\n");
    }
};

TEST_F(TrashTest, EmptiesEveryTrashOfTheUserWithoutFollowingLinks)
{
    makeFile("outside/keep/precious.txt");
    makeFile("outside/shared/" + uid + "/files/z"); // behind a symlinked .Trash

    makeTrashItem(home, "folder");
    makeFile("home/Trash/files/a.txt");
    makeFile("home/Trash/expunged/old");
    makeFile("home/Trash/directorysizes", "1 2 folder\n");
    link(outside + "/keep", home + "/files/link-to-folder");
    link(outside + "/keep/precious.txt", home + "/files/link-to-file");
    // After chmod 0500 this folder cannot be written, yet the expectations below still require its
    // contents gone.
    const QString readOnly = makeFile("home/Trash/files/ro/sub/f");
    ::chmod(QFile::encodeName(QFileInfo(readOnly).absolutePath()).constData(), 0500);

    const QString volume1 = tmp.path() + "/vol1";
    makeTrashItem(volume1 + "/.Trash-" + uid, "y");
    link(outside + "/keep", volume1 + "/.Trash-" + uid + "/files/escape");

    const QString volume2 = tmp.path() + "/vol2"; // .Trash is a symlink: not a trash
    link(outside + "/shared", volume2 + "/.Trash");

    const QString volume3 = tmp.path() + "/vol3"; // .Trash without the sticky bit: not a trash
    makeTrashItem(volume3 + "/.Trash/" + uid, "w");

    const QString volume4 = tmp.path() + "/vol4"; // a proper shared trash
    makeTrashItem(volume4 + "/.Trash/" + uid, "v");
    ::chmod(QFile::encodeName(volume4 + "/.Trash").constData(), 01777);

    const QString volume5 = tmp.path() + "/vol5"; // files/ itself is a symlink
    QDir().mkpath(volume5 + "/.Trash-" + uid);
    link(outside + "/keep", volume5 + "/.Trash-" + uid + "/files");

    shell.setTrashLocations(home, {volume1, volume2, volume3, volume4, volume5, tmp.path() + "/absent"});
    EXPECT_TRUE(shell.emptyTrash());

    for (const QString& dir :
        {home + "/files", home + "/info", home + "/expunged", volume1 + "/.Trash-" + uid + "/files",
            volume1 + "/.Trash-" + uid + "/info", volume4 + "/.Trash/" + uid + "/files"})
        EXPECT_EQ(entries(dir), QStringList()) << dir.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home + "/directorysizes"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/shared/" + uid + "/files/z"));
    // vol3's .Trash lacks the sticky bit, so it is not treated as a trash and its item survives.
    EXPECT_TRUE(QFileInfo::exists(volume3 + "/.Trash/" + uid + "/files/w/inner/file"));
    // A files folder that is itself a symlink stays a link, and the folder it points to keeps
    // precious.txt.
    EXPECT_TRUE(QFileInfo(volume5 + "/.Trash-" + uid + "/files").isSymLink());
}

TEST_F(TrashTest, MissingTrashIsAlreadyEmpty)
{
    shell.setTrashLocations(tmp.path() + "/no-home-trash", {tmp.path() + "/no-volume"});
    // A trash that does not exist counts as already empty, so the call still reports success.
    EXPECT_TRUE(shell.emptyTrash());
}

} // namespace
