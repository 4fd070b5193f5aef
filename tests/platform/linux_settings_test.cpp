/*
 * Checks IniSettingsStore, which keeps each application's values in an INI file in a config
 * folder, addressed by section and key, and writes autostart desktop entries to a separate folder.
 * Reads see file edits made after the store was built, so values written by writeIni show up
 * without reopening. A second store on the same folders checks what survives on disk. Other tests
 * cover damaged files, name checks against leaving the folder, and the environment variables that
 * choose default folders.
 */
#include "platform/linux/IniSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

// Members initialise in declaration order, so tmp exists before the paths built from it and before
// the store built on them.
class IniStoreTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString configDir = tmp.path() + "/config/sayo";
    QString autostartDir = tmp.path() + "/config/autostart";
    IniSettingsStore store{configDir, autostartDir};

    // The file the tests expect for application SAYO. Its folder exists only after a write or
    // writeIni creates it.
    QString iniPath() const { return configDir + "/SAYO.ini"; }
    void writeIni(const QByteArray& bytes)
    {
        QDir().mkpath(configDir);
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniStoreTest, AwkwardValuesRoundTripThroughAFreshStore)
{
    // Each value looks like INI syntax, an escape, quoting, padding, control characters or
    // non-ASCII text, and each must come back unchanged.
    const QStringList values = {
        "",
        " ",
        "  leading and trailing  ",
        "a, b, c",
        "\"quoted\"",
        "\"",
        "key=value=x",
        "; not a comment",
        "# nor this",
        "[NOT A SECTION]",
        "C:\\Program Files\\sayo\\",
        "\\n stays a backslash and n",
        "\\u0041 stays literal",
        "two\nlines\r\nand a\ttab",
        QString::fromUtf8("Grüße — 日本語 🎤"),
        QString(QChar(0x00a0)) + "nbsp" + QChar(0x00a0),
        "@Variant(x)",
        "True",
    };
    for (int i = 0; i < values.size(); ++i)
        ASSERT_TRUE(store.setValue("SAYO", "STARTUP", QString("K%1").arg(i), values[i]));

    // A second store on the same folders sees only what reached the disk.
    IniSettingsStore reopened(configDir, autostartDir);
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(reopened.value("SAYO", "STARTUP", QString("K%1").arg(i)), values[i]) << i;
    // A missing key, section or application gives nullopt. That differs from K0, which holds an
    // empty string.
    EXPECT_EQ(reopened.value("SAYO", "STARTUP", "MISSING"), std::nullopt);
    EXPECT_EQ(reopened.value("SAYO", "NOSECTION", "K1"), std::nullopt);
    EXPECT_EQ(reopened.value("OTHERAPP", "STARTUP", "K1"), std::nullopt);
}

// U+FEFF is a byte-order mark only at the very start of the file: names beginning with it keep it.
TEST_F(IniStoreTest, NamesBeginningWithU_FEFFRoundTrip)
{
    const QString bom(QChar(0xfeff));
    // An empty section name stores the key outside any section.
    ASSERT_TRUE(store.setValue("SAYO", "", bom + "TOP", "1"));
    ASSERT_TRUE(store.setValue("SAYO", bom + "SECTION", bom + "KEY", bom + "2"));
    ASSERT_TRUE(store.setValue("SAYO", "PLAIN", "KEY", "3"));

    IniSettingsStore reopened(configDir, autostartDir);
    EXPECT_EQ(reopened.value("SAYO", "", bom + "TOP"), "1");
    EXPECT_EQ(reopened.value("SAYO", bom + "SECTION", bom + "KEY"), bom + "2");
    EXPECT_EQ(reopened.value("SAYO", "", "TOP"), std::nullopt);
    EXPECT_EQ(reopened.value("SAYO", bom + "SECTION", "KEY"), std::nullopt);

    // A hand-edited line beginning with U+FEFF after the first keeps it too.
    writeIni(QString("\ufeff[S]\n\ufeffk=4\n").toUtf8());
    EXPECT_EQ(reopened.value("SAYO", "S", bom + "k"), "4");
    EXPECT_EQ(reopened.value("SAYO", "S", "k"), std::nullopt);
}

TEST_F(IniStoreTest, NumericKeysSectionsAndCaseFollowTheOriginalStore)
{
    for (int node = 1; node <= 12; ++node)
        ASSERT_TRUE(store.setValue("SAYO", "COMMANDS", QString::number(node), node % 2 ? "True" : "False"));
    ASSERT_TRUE(store.setValue("SAYO", "STARTUP", "LISTENINGMODE", "onf12"));
    ASSERT_TRUE(store.setValue("SAYO", "startup", "listeningmode", "oncomputer")); // same key, any case

    EXPECT_EQ(store.value("SAYO", "COMMANDS", "1"), "True");
    EXPECT_EQ(store.value("SAYO", "COMMANDS", "12"), "False");
    EXPECT_EQ(store.value("SAYO", "Startup", "ListeningMode"), "oncomputer");

    // The file stays readable and editable by hand.
    const QString text = QString::fromUtf8(readFile(iniPath()));
    // The key stays LISTENINGMODE, as first written, even though the second write used lower case;
    // only the value changes.
    EXPECT_TRUE(text.contains("[STARTUP]\nLISTENINGMODE=oncomputer\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("[COMMANDS]\n1=True\n2=False\n"));
}

TEST_F(IniStoreTest, HandEditedFileIsRead)
{
    // A UTF-8 byte-order mark, a comment, CRLF endings and spaces around the header, key and value
    // are all accepted. Unquoted values are trimmed, while double quotes keep the spaces inside
    // them.
    writeIni("\xEF\xBB\xBF; my settings\r\n  [STARTUP]  \r\n LISTENINGMODE = alwayslistening \r\n"
             "VOICE=\"  3  \"\r\n\r\n[DIC]\r\nFN=Times New Roman\r\n");
    EXPECT_EQ(store.value("SAYO", "STARTUP", "LISTENINGMODE"), "alwayslistening");
    EXPECT_EQ(store.value("SAYO", "STARTUP", "VOICE"), "  3  ");
    EXPECT_EQ(store.value("SAYO", "DIC", "FN"), "Times New Roman");
}

// A bad byte (invalid UTF-8, a NUL) costs its own line, not every setting; a write keeps the good lines and each
// damaged file as it was, numbered, never overwriting an earlier one.
TEST_F(IniStoreTest, BadBytesCostOnlyTheirLineAndEachDamagedFileIsKept)
{
    // The VOICE line holds a NUL and invalid UTF-8, so only that setting is lost.
    const QByteArray first = QByteArray("\xEF\xBB\xBF[STARTUP]\nVOICE=") + QByteArray("\xff\xfe\x00\x01", 4)
        + " binary\nRATE=3\n[DIC]\nFN=Times\r\n";
    writeIni(first);
    EXPECT_EQ(store.value("SAYO", "STARTUP", "VOICE"), std::nullopt);
    EXPECT_EQ(store.value("SAYO", "STARTUP", "RATE"), "3");
    EXPECT_EQ(store.value("SAYO", "DIC", "FN"), "Times");

    // The first write copies the damaged file byte for byte to .bad.1 and then writes the readable
    // settings plus the new value.
    ASSERT_TRUE(store.setValue("SAYO", "STARTUP", "VOICE", "2"));
    EXPECT_EQ(store.value("SAYO", "STARTUP", "VOICE"), "2");
    EXPECT_EQ(store.value("SAYO", "STARTUP", "RATE"), "3");
    EXPECT_EQ(store.value("SAYO", "DIC", "FN"), "Times");
    EXPECT_EQ(readFile(iniPath() + ".bad.1"), first);

    // Appending a broken line to the now clean file damages it again. The next write must choose
    // .bad.2 and leave .bad.1 untouched.
    const QByteArray second = readFile(iniPath()) + QByteArray("VOLUME=\xc3\x28\n"); // a broken two-byte sequence
    writeIni(second);
    EXPECT_EQ(store.value("SAYO", "STARTUP", "RATE"), "3");
    ASSERT_TRUE(store.setValue("SAYO", "STARTUP", "RATE", "4"));
    EXPECT_EQ(readFile(iniPath() + ".bad.1"), first);
    EXPECT_EQ(readFile(iniPath() + ".bad.2"), second);
    EXPECT_EQ(store.value("SAYO", "STARTUP", "VOICE"), "2");
    EXPECT_EQ(store.value("SAYO", "STARTUP", "RATE"), "4");
}

TEST_F(IniStoreTest, BrokenHeaderHidesOnlyItsOwnKeys)
{
    // An unterminated header hides the keys after it until the next valid header. Lines without
    // '=' or with an empty key are skipped.
    writeIni("[STARTUP\nVOICE=1\nno equals sign here\n=no key\n[DIC]\nFS=20\n");
    EXPECT_EQ(store.value("SAYO", "STARTUP", "VOICE"), std::nullopt);
    EXPECT_EQ(store.value("SAYO", "DIC", "FS"), "20");
}

TEST_F(IniStoreTest, UnreadableFileIsNeitherReadNorOverwritten)
{
    QDir().mkpath(iniPath()); // a folder where the file should be
    EXPECT_EQ(store.value("SAYO", "STARTUP", "VOICE"), std::nullopt);
    // The write fails rather than replacing the folder.
    EXPECT_FALSE(store.setValue("SAYO", "STARTUP", "VOICE", "1"));
    EXPECT_TRUE(QFileInfo(iniPath()).isDir());
}

TEST_F(IniStoreTest, WriteCreatesPrivateFolderAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(store.setValue("SAYO", "STARTUP", "RATE", "1"));
    ASSERT_TRUE(store.setValue("SAYO", "STARTUP", "RATE", "2"));
    // No temporary or leftover entry, hidden ones included, may remain beside the file after two
    // writes.
    EXPECT_EQ(
        QDir(configDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"SAYO.ini"});
    // The config folder must be readable by neither group nor others.
    EXPECT_EQ(QFileInfo(configDir).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(IniStoreTest, ApplicationNameMustBeAPlainFileName)
{
    // Names that are empty, dot entries or contain a slash could point outside the config folder,
    // so every one is refused for both reading and writing.
    for (const QString app : {"", ".", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(store.setValue(app, "STARTUP", "VOICE", "1")) << app.toStdString();
        EXPECT_EQ(store.value(app, "STARTUP", "VOICE"), std::nullopt);
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/config/escape.ini"));
    // An empty key is refused as well.
    EXPECT_FALSE(store.setValue("SAYO", "STARTUP", "", "1"));
}

TEST_F(IniStoreTest, AutostartEntryQuotesThePathSafely)
{
    // The path mixes spaces, quotes, $, backticks, % and a backslash, and each of these needs
    // escaping in a desktop-entry Exec line.
    const QString command = "/home/u/My Apps/say\"o's $HOME `x` 100% \\back/sayo";
    ASSERT_TRUE(store.addStartOnBoot("sayo", command));

    const QString text = QString::fromUtf8(readFile(autostartDir + "/sayo.desktop"));
    const QStringList lines = text.split('\n');
    EXPECT_EQ(lines.front(), "[Desktop Entry]");
    for (const char* line : {"Type=Application", "Name=Sayo", "X-GNOME-Autostart-enabled=true"})
        EXPECT_TRUE(lines.contains(line)) << line;
    // The path is wrapped in double quotes with a backslash before ", $, ` and \. String escaping
    // then doubles each backslash, and % is written as %%.
    EXPECT_TRUE(lines.contains(R"(Exec="/home/u/My Apps/say\\"o's \\$HOME \\`x\\` 100%% \\\\back/sayo")"))
        << text.toStdString();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("Comment="); }));

    // startOnBoot parses the Exec line back and must return the exact command.
    EXPECT_EQ(store.startOnBoot("sayo"), command);
    // parseDesktopExec drops field codes such as %U and gives nullopt for an unterminated quote.
    EXPECT_EQ(IniSettingsStore::parseDesktopExec(R"("/opt/a b/sayo" --x %U)"), QStringList({"/opt/a b/sayo", "--x"}));
    EXPECT_EQ(IniSettingsStore::parseDesktopExec(R"("/opt/unterminated)"), std::nullopt);

    // The second removal returns false because the entry is gone, and the autostart folder is left
    // empty.
    EXPECT_TRUE(store.removeStartOnBoot("sayo"));
    EXPECT_FALSE(store.removeStartOnBoot("sayo"));
    EXPECT_EQ(store.startOnBoot("sayo"), std::nullopt);
    EXPECT_EQ(QDir(autostartDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(IniStoreTest, AutostartNameMustBeAPlainFileName)
{
    // The same name rules as for applications keep desktop files inside the autostart folder.
    for (const QString name : {"", ".", "..", "../sayo", "dir/sayo"}) {
        EXPECT_FALSE(store.addStartOnBoot(name, "/usr/bin/sayo")) << name.toStdString();
        EXPECT_FALSE(store.removeStartOnBoot(name));
        EXPECT_EQ(store.startOnBoot(name), std::nullopt);
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/config/sayo.desktop"));
}

TEST(IniStoreDefaults, FoldersFollowTheEnvironment)
{
    // Saves both values and whether each variable was set, because qgetenv gives an empty value
    // both for an unset variable and for an empty one.
    const QByteArray savedSayo = qgetenv("SAYO_CONFIG_HOME");
    const QByteArray savedXdg = qgetenv("XDG_CONFIG_HOME");
    const bool hadSayo = qEnvironmentVariableIsSet("SAYO_CONFIG_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");

    qputenv("SAYO_CONFIG_HOME", "/srv/sayo-conf");
    qputenv("XDG_CONFIG_HOME", "/x/conf");
    // SAYO_CONFIG_HOME decides the config folder but not the autostart folder, which follows
    // XDG_CONFIG_HOME.
    EXPECT_EQ(IniSettingsStore::defaultConfigDir(), "/srv/sayo-conf");
    EXPECT_EQ(IniSettingsStore::defaultAutostartDir(), "/x/conf/autostart");
    qunsetenv("SAYO_CONFIG_HOME");
    EXPECT_EQ(IniSettingsStore::defaultConfigDir(), "/x/conf/sayo");
    // A relative XDG_CONFIG_HOME is ignored, and .config under the home folder is used for both
    // folders.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ(IniSettingsStore::defaultConfigDir(), QDir::homePath() + "/.config/sayo");
    EXPECT_EQ(IniSettingsStore::defaultAutostartDir(), QDir::homePath() + "/.config/autostart");

    // The checks above use EXPECT rather than ASSERT, so these restores run even after a failure.
    hadSayo ? qputenv("SAYO_CONFIG_HOME", savedSayo) : qunsetenv("SAYO_CONFIG_HOME");
    hadXdg ? qputenv("XDG_CONFIG_HOME", savedXdg) : qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
