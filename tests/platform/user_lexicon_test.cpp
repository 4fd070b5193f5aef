/*
 * Tests the user lexicon, which keeps word-to-phones pairs in a folder's lexicon.txt. Words are
 * checked and stored in lower case. Phones are checked and stored in upper case with single
 * spaces. The tests cover a save and load round trip, loading a damaged file, saving through a
 * temporary file, and the refusal messages from the static wordProblem and phonesProblem checks.
 * The two helpers read and write raw bytes, so the tests can compare exact file contents.
 */
#include "platform/pocketsphinx/UserLexicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo::sphinx;

namespace {

// An unreadable or missing file gives empty bytes, so a comparison against expected contents fails
// instead of the test stopping here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE here returns only from this helper, not from the calling test.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

TEST(UserLexicon, SavesAndLoadsWordsInLowerCaseWithTheirPhones)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("new/folder")); // made on save
    UserLexicon lexicon(folder);
    // Uneven spacing between phones is accepted; this entry is replaced two lines below.
    EXPECT_TRUE(lexicon.set(QStringLiteral("Sayo"), QStringLiteral("S  AY OW")));
    EXPECT_TRUE(lexicon.set(QStringLiteral("café"), QStringLiteral("K AE F EY")));
    // Keys are lower-cased, so this replaces the "Sayo" entry and only these phones reach the
    // file.
    EXPECT_TRUE(lexicon.set(QStringLiteral("sayo"), QStringLiteral("S AA Y OW"))); // replaces
    // Refused: a space inside the word, a stress digit on a phone, and an empty word.
    EXPECT_FALSE(lexicon.set(QStringLiteral("two words"), QStringLiteral("T UW")));
    EXPECT_FALSE(lexicon.set(QStringLiteral("bad"), QStringLiteral("B AE1 D")));
    EXPECT_FALSE(lexicon.set(QString(), QStringLiteral("B AE D")));
    QString error;
    ASSERT_TRUE(lexicon.save(&error)) << error.toStdString();
    // One "word TAB phones" line per entry, each ending in a newline, in key order ("café" before
    // "sayo"), UTF-8 encoded.
    EXPECT_EQ(readAll(lexicon.path()), QByteArray("caf\xc3\xa9\tK AE F EY\nsayo\tS AA Y OW\n"));

    UserLexicon again(folder);
    ASSERT_TRUE(again.load(&error));
    EXPECT_EQ(again.words(), lexicon.words());
    // remove ignores case and reports whether an entry went; the second call finds nothing left.
    EXPECT_TRUE(again.remove(QStringLiteral("SAYO")));
    EXPECT_FALSE(again.remove(QStringLiteral("sayo")));
}

TEST(UserLexicon, SkipsMalformedLinesAndTreatsAMissingFileAsEmpty)
{
    QTemporaryDir dir;
    UserLexicon lexicon(dir.path());
    QString error;
    int skipped = -1;
    // A missing file loads as an empty lexicon with nothing skipped.
    ASSERT_TRUE(lexicon.load(&error, &skipped));
    EXPECT_TRUE(lexicon.words().empty());
    EXPECT_EQ(skipped, 0);

    writeAll(lexicon.path(),
        "good\tG UH D\n"
        "no tab here\n"
        "extra\tEH K\tS T\n"
        "stress\tS T R EH1 S\n"
        "\tAH\n"
        "\n"
        "blank word\tB L\n"
        "\xff\xfe\tZZ\n"
        "mp3\tEH M P IY TH R IY\n" // saved before words were checked: still the user's
        "last\tL AE S T");         // no final newline
    // Kept: good, mp3 and last. Loading does not apply the word check, and it accepts a final line
    // with no newline.
    ASSERT_TRUE(lexicon.load(&error, &skipped));
    const std::map<QString, QString> expected{{QStringLiteral("good"), QStringLiteral("G UH D")},
        {QStringLiteral("last"), QStringLiteral("L AE S T")},
        {QStringLiteral("mp3"), QStringLiteral("EH M P IY TH R IY")}};
    EXPECT_EQ(lexicon.words(), expected);
    // The six refused lines are: no tab, two tabs, stress digit, empty word, a space in the word,
    // and invalid UTF-8. The empty line is not counted.
    EXPECT_EQ(skipped, 6);
}

TEST(UserLexicon, WritesThroughATemporaryFileAndFailsCleanly)
{
    QTemporaryDir dir;
    UserLexicon lexicon(dir.path());
    ASSERT_TRUE(lexicon.set(QStringLiteral("one"), QStringLiteral("W AH N")));
    QString error;
    ASSERT_TRUE(lexicon.save(&error));
    // Only lexicon.txt remains, so the temporary file used while saving is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("lexicon.txt")}); // no leftovers

    // Where the folder cannot be made the save fails and says why.
    writeAll(dir.filePath(QStringLiteral("file")), "x");
    // A plain file stands where this folder would have to be created.
    UserLexicon blocked(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocked.set(QStringLiteral("two"), QStringLiteral("T UW")));
    EXPECT_FALSE(blocked.save(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("lexicon.txt"))) << error.toStdString();

    // A lexicon built with no folder reads and writes nothing, yet both calls report success.
    UserLexicon nowhere; // no folder: nothing is kept, nothing fails
    EXPECT_TRUE(nowhere.load(&error));
    EXPECT_TRUE(nowhere.save(&error));
}

TEST(UserLexicon, SaysWhyAWordOrPronunciationIsRefused)
{
    const struct {
        QString word;
        const char* problem; // a part of the message; empty when the word is fine
    } words[] = {
        {QStringLiteral("zorblat"), ""},
        {QStringLiteral("  O'Brien "), ""},
        {QStringLiteral("jack-in-the-box"), ""},
        {QStringLiteral("café"), ""},
        {QString(64, u'a'), ""},
        {QString(65, u'a'), "at most 64 characters"},
        {QString(200, u'z'), "this one has 200"},
        {QStringLiteral("r2d2"), "\"2\" is not allowed"},
        {QStringLiteral("two words"), "\" \" is not allowed"},
        {QStringLiteral("hello!"), "\"!\" is not allowed"},
        {QStringLiteral("odd(2)"), "\"(\" is not allowed"},
        {QStringLiteral("-dash"), "starts with a letter"},
        {QStringLiteral("'tis"), "starts with a letter"},
        {QStringLiteral("   "), "Type a word"},
    };
    for (const auto& c : words) {
        const QString problem = UserLexicon::wordProblem(c.word);
        // An empty expected problem means the word must be accepted with no message.
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.word.toStdString() << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
                << c.word.toStdString() << ": " << problem.toStdString();
    }

    const struct {
        QString phones;
        const char* problem;
    } pronunciations[] = {
        {QStringLiteral("HH AH L OW"), ""},
        {QStringLiteral(" hh  ah l ow "), ""}, // any case and spacing
        {QString(), "Type a pronunciation"},
        {QStringLiteral("  "), "Type a pronunciation"},
        {QStringLiteral("HH AH1 L OW"), "\"AH\" instead of \"AH1\""},
        {QStringLiteral("Z QQ M"), "\"QQ\" is not a phone"},
        {QStringLiteral("Z 1 M"), "\"1\" is not a phone"},
        {QStringLiteral("HH-AH"), "\"HH-AH\" is not a phone"},
        {QStringLiteral("AH ").repeated(64), ""},
        {QStringLiteral("AH ").repeated(65), "at most 64 phones"},
    };
    for (const auto& c : pronunciations) {
        const QString problem = UserLexicon::phonesProblem(c.phones);
        if (*c.problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << c.phones.toStdString() << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
                << c.phones.toStdString() << ": " << problem.toStdString();
    }

    UserLexicon lexicon;
    // The stored forms are normalized: the word is lower-cased and the phones are upper-cased.
    EXPECT_TRUE(lexicon.set(QStringLiteral("Hullo"), QStringLiteral("hh ah l ow")));
    EXPECT_EQ(lexicon.words().at(QStringLiteral("hullo")), QStringLiteral("HH AH L OW"));
    EXPECT_FALSE(lexicon.set(QString(200, u'z'), QStringLiteral("Z")));
    EXPECT_FALSE(lexicon.set(QStringLiteral("r2d2"), QStringLiteral("AA R")));
    // Refused set calls leave the map unchanged, so only "hullo" is there.
    EXPECT_EQ(lexicon.words().size(), 1u);
}
