/*
 * Checks that every file Sayo writes ends up readable by its owner only, even under a permissive
 * umask. Also checks that IniSettingsStore::tidy narrows the config folder and removes only
 * interrupted rewrites of its own ini file. PrivateFilesTest sets umask 022 for each test and puts
 * the previous mask back afterwards. modeOf reads back the permission bits of whatever the code
 * under test created.
 */
#include "platform/PrivateFiles.h"
#include "platform/linux/IniSettingsStore.h"
#include "platform/linux/WavFileWriter.h"
#include "platform/pocketsphinx/UserLexicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>

using namespace sayo;

namespace {

// The file's mode bits (st_mode & 0777).
int modeOf(const QString& path)
{
    struct stat st { };
    // Returns -1 when stat fails, so a missing file fails the comparison instead of matching some
    // mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

void writeFile(const QString& path, const QByteArray& data = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A permissive umask for the length of a test, as many desktops set it.
class PrivateFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // umask returns the previous mask, which is kept for TearDown. Under 022, new folders
        // start at 0755 and files at 0644, so any 0700 or 0600 seen later was set by the code
        // under test.
        m_mask = ::umask(022);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ::umask(m_mask); }

    QTemporaryDir dir;

private:
    mode_t m_mask = 022;
};

TEST_F(PrivateFilesTest, EverythingSayoWritesIsOwnerOnly)
{
    const QString config = dir.filePath("config");
    const QString autostart = dir.filePath("autostart");
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QDir().mkpath(autostart));
    ASSERT_EQ(modeOf(config), 0755);

    IniSettingsStore settings(config, autostart);
    ASSERT_TRUE(settings.setValue("SAYO", "DIC", "FN", "Sans"));
    // The folder already existed at 0755 before the store was made, so narrowing also applies to a
    // folder the store did not create.
    EXPECT_EQ(modeOf(config), 0700) << "a config folder that existed is narrowed too";
    EXPECT_EQ(modeOf(config + "/SAYO.ini"), 0600);
    ASSERT_TRUE(settings.setValue("SAYO", "DIC", "FS", "12")); // a rewrite keeps it so
    EXPECT_EQ(modeOf(config + "/SAYO.ini"), 0600);
    ASSERT_TRUE(settings.addStartOnBoot("sayo", "/usr/bin/sayo"));
    EXPECT_EQ(modeOf(autostart), 0755) << "the shared autostart folder is not Sayo's to narrow";

    writePrivateFile(dir.filePath("plain.txt"), "data");
    EXPECT_EQ(modeOf(dir.filePath("plain.txt")), 0600);

    sphinx::UserLexicon lexicon(dir.path());
    ASSERT_TRUE(lexicon.set("sayo", "S EY OW"));
    ASSERT_TRUE(lexicon.save(nullptr));
    EXPECT_EQ(modeOf(lexicon.path()), 0600);

    WavFileWriter wav;
    // 1600 zero samples; the audio content is irrelevant here, and only the mode of the finished
    // file is checked.
    const std::vector<std::int16_t> silence(1600, 0);
    ASSERT_TRUE(wav.open(dir.filePath("voice.wav")));
    ASSERT_TRUE(wav.write(silence.data(), static_cast<std::int64_t>(silence.size())));
    ASSERT_TRUE(wav.close());
    EXPECT_EQ(modeOf(dir.filePath("voice.wav")), 0600);
}

TEST_F(PrivateFilesTest, ConfigTidyNarrowsAndSweepsOnlyCutOffRewrites)
{
    const QString config = dir.filePath("config");
    ASSERT_TRUE(QDir().mkpath(config));
    writeFile(config + "/SAYO.ini", "[DIC]\nFN=Sans\n");
    writeFile(config + "/SAYO.ini.Ab3dE9"); // a rewrite killed before its rename
    writeFile(config + "/SAYO.ini.bad.1");  // kept on purpose for the user
    writeFile(config + "/SAYO.ini.old");
    writeFile(config + "/other.ini.Ab3dE9"); // not a file of Sayo's
    writeFile(config + "/notes.txt");

    IniSettingsStore settings(config, dir.filePath("autostart"));
    const QStringList removed = settings.tidy("SAYO");
    EXPECT_EQ(modeOf(config), 0700);
    EXPECT_EQ(modeOf(config + "/SAYO.ini"), 0600);
    // Only the name with a single extra suffix after SAYO.ini is removed. Names with a further
    // dotted part, the .old suffix, another base name or another extension are kept.
    EXPECT_EQ(removed, QStringList{"SAYO.ini.Ab3dE9"});
    EXPECT_FALSE(QFile::exists(config + "/SAYO.ini.Ab3dE9"));
    for (const char* kept : {"SAYO.ini.bad.1", "SAYO.ini.old", "other.ini.Ab3dE9", "notes.txt"})
        EXPECT_TRUE(QFile::exists(config + "/" + kept)) << kept;
    // tidy narrows the folder and SAYO.ini but leaves the modes of other files alone.
    EXPECT_EQ(modeOf(config + "/notes.txt"), 0644);
    EXPECT_EQ(settings.value("SAYO", "DIC", "FN"), "Sans");
}

} // namespace
