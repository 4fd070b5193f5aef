/*
 * Checks PhraseStore, which keeps each phrase and its four alternates as one line of five quoted,
 * comma-separated fields in a file inside a temporary directory. The fixture appends records after
 * raising PhraseCount, keeping the count in step with the lines written. Tests then read records
 * back by 1-based number, replace or extend one record, and reset the store. Others write damaged
 * bytes straight into the file to check lenient reading and repair on rewrite. The last test
 * checks that the file is owner-only even under a permissive umask, and that the scratch files of
 * a rewrite are removed.
 */
#include "text/PhraseStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

class PhraseStoreTest : public testing::Test {
protected:
    // Returns the marker "<missing>" when the file cannot be opened, so a missing file fails a
    // comparison visibly instead of reading as empty bytes.
    QByteArray fileBytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Writes raw bytes over the store, with no escaping, to build damaged files; a failed ASSERT
    // here returns only from this helper, not from the test.
    void writeStore(const QByteArray& bytes)
    {
        QFile f(store.AltsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Each phrase p gets alternates p1 to p4, so every field of a record can be told apart in
    // assertions.
    void appendPhrases(const QStringList& phrases)
    {
        for (const QString& p : phrases) {
            ++store.PhraseCount;
            ASSERT_TRUE(store.AppendPhraseRecord({p, p + "1", p + "2", p + "3", p + "4"}));
        }
    }

    // dir is declared before store because members are built in that order and store takes
    // dir.path(); the directory and everything in it are removed with the fixture.
    QTemporaryDir dir;
    PhraseStore store{dir.path()};
};

TEST_F(PhraseStoreTest, AppendsOneExactLinePerPhrase)
{
    appendPhrases({"one", "two", "three"});
    // Each record is five double-quoted fields joined by commas and ended by CRLF; records are
    // numbered from 1, and number 0 or one past the end gives no value.
    EXPECT_EQ(fileBytes(store.AltsFilePath()),
        "\"one\",\"one1\",\"one2\",\"one3\",\"one4\"\r\n"
        "\"two\",\"two1\",\"two2\",\"two3\",\"two4\"\r\n"
        "\"three\",\"three1\",\"three2\",\"three3\",\"three4\"\r\n");
    EXPECT_EQ(store.GetStoredPhrase(2), "two");
    EXPECT_EQ(store.readRecord(3)->Alt4, "three4");
    EXPECT_FALSE(store.readRecord(4).has_value());
    EXPECT_FALSE(store.readRecord(0).has_value());
}

TEST_F(PhraseStoreTest, EscapesQuotesAndReadsThemBack)
{
    store.PhraseCount = 1;
    ASSERT_TRUE(store.AppendPhraseRecord({"say \"hi\" it's", "", "", "", "é€"}));
    EXPECT_EQ(fileBytes(store.AltsFilePath()), QString("\"say */hi*/ it*\\s\",\"\",\"\",\"\",\"é€\"\r\n").toUtf8());
    EXPECT_EQ(store.readRecord(1), (PhraseRecord{"say \"hi\" it's", "", "", "", "é€"}));
    // A literal "*/" cannot be told from an escaped quote.
    EXPECT_EQ(UnescapeFromStore(EscapeForStore("a */ b")), "a \" b");
}

TEST_F(PhraseStoreTest, PhraseWithoutVisibleTextAddsNoLine)
{
    store.PhraseCount = 1;
    // A phrase of only blanks and line breaks is refused even with non-empty alternates, and no
    // file is created.
    EXPECT_FALSE(store.AppendPhraseRecord({" \r\n ", "x", "x", "x", "x"}));
    EXPECT_FALSE(QFile::exists(store.AltsFilePath()));
}

TEST_F(PhraseStoreTest, ReplaceRewritesOnlyThatRecord)
{
    appendPhrases({"one", "two", "three"});
    const QByteArray before = fileBytes(store.AltsFilePath());
    ASSERT_TRUE(store.replaceRecord(2, {"2\"x", "a", "b", "c", "d"}));
    const QList<QByteArray> lines = fileBytes(store.AltsFilePath()).split('\n');
    const QList<QByteArray> old = before.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], old[0]);
    EXPECT_EQ(lines[1], "\"2*/x\",\"a\",\"b\",\"c\",\"d\"\r");
    EXPECT_EQ(lines[2], old[2]);
    EXPECT_FALSE(QFile::exists(store.replaceScratchPath())); // dictated text does not linger in it

    const QByteArray after = fileBytes(store.AltsFilePath());
    ASSERT_TRUE(store.replaceRecord(5, {"five", "", "", "", ""}));
    EXPECT_EQ(fileBytes(store.AltsFilePath()), after);
}

TEST_F(PhraseStoreTest, AppendToRecordExtendsAllFiveFields)
{
    appendPhrases({"one", "two"});
    // The suffix goes onto the phrase and all four alternates; its apostrophe is escaped like any
    // other and reads back unchanged.
    ASSERT_TRUE(store.appendToRecord(1, "'."));
    EXPECT_EQ(store.readRecord(1), (PhraseRecord{"one'.", "one1'.", "one2'.", "one3'.", "one4'."}));
    EXPECT_EQ(store.GetStoredPhrase(2), "two");
    EXPECT_FALSE(QFile::exists(store.appendScratchPath()));
}

TEST_F(PhraseStoreTest, ReadGuardFollowsPhraseCount)
{
    // With six records in the file, PhraseCount 0 hides record 1, and PhraseCount 1 yields four
    // records and nothing at number 5, so reads depend on PhraseCount and not only on the lines in
    // the file.
    appendPhrases({"a", "b", "c", "d", "e", "f"});
    store.PhraseCount = 0;
    EXPECT_EQ(store.GetStoredPhrase(1), "");
    store.PhraseCount = 1;
    EXPECT_EQ(store.readStoredRecords().size(), 4u);
    EXPECT_EQ(store.GetStoredPhrase(5), "");
}

TEST_F(PhraseStoreTest, ResetDeletesTheOldStoreAtTheNextAccess)
{
    appendPhrases({"old"});
    // Setting AltsFileReset does not delete the file at once; the next read deletes it, returns
    // nothing and clears the flag.
    store.AltsFileReset = true;
    EXPECT_TRUE(QFile::exists(store.AltsFilePath()));
    EXPECT_EQ(store.GetStoredPhrase(1), "");
    EXPECT_FALSE(QFile::exists(store.AltsFilePath()));
    EXPECT_FALSE(store.AltsFileReset);
}

TEST_F(PhraseStoreTest, LineBreaksInsideAPhraseKeepLaterRecordsInPlace)
{
    // Line breaks inside a field do not split the record, so "after" is still found as record 2.
    appendPhrases({"\nfirst line\nsecond", "after"});
    EXPECT_EQ(store.GetStoredPhrase(1), "\nfirst line\nsecond");
    EXPECT_EQ(store.GetStoredPhrase(2), "after");
}

TEST_F(PhraseStoreTest, MissingStoreFindsNothingAndCreatesNothing)
{
    // With no file, reads return empty text, replace and append still report success, and no file
    // is created.
    store.PhraseCount = 3;
    EXPECT_EQ(store.GetStoredPhrase(1), "");
    EXPECT_TRUE(store.replaceRecord(1, {"x", "", "", "", ""}));
    EXPECT_TRUE(store.appendToRecord(1, "."));
    EXPECT_FALSE(QFile::exists(store.AltsFilePath()));
}

TEST_F(PhraseStoreTest, DamagedStoreIsReadLenientlyAndRepairedOnRewrite)
{
    // Five lines: a good record, one mixing unquoted and quoted fields, bytes that are not valid
    // UTF-8, a record with two fields, and an unterminated quote with no line end. Each still
    // counts as a record: missing fields read as empty, unquoted fields are trimmed, text after a
    // closing quote is dropped, and a quote inside an unquoted field is kept.
    writeStore("\"a\",\"a1\",\"a2\",\"a3\",\"a4\"\r\n"
               "plain, \"q\" tail ,x\"y\r\n"
               "\xff\xfegarbage\n"
               "\"b\",\"b1\"\r\n"
               "\"trunc");
    store.PhraseCount = 5;
    const std::vector<PhraseRecord> r = store.readStoredRecords();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1], (PhraseRecord{"plain", "q", "x\"y", "", ""}));
    EXPECT_EQ(r[3], (PhraseRecord{"b", "b1", "", "", ""}));
    EXPECT_EQ(r[4].Phrase, "trunc");

    // Rewriting record 4 writes every record in the regular form, so the unterminated last line
    // comes back fully quoted with four empty alternates and a CRLF, while record 2's inner quote
    // survives.
    ASSERT_TRUE(store.replaceRecord(4, {"new", "", "", "", ""}));
    const std::vector<PhraseRecord> after = store.readStoredRecords();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(store.readRecord(2)->Alt2, "x\"y");
    EXPECT_EQ(store.GetStoredPhrase(4), "new");
    EXPECT_EQ(store.GetStoredPhrase(5), "trunc");
    EXPECT_TRUE(fileBytes(store.AltsFilePath()).endsWith("\"trunc\",\"\",\"\",\"\",\"\"\r\n"));
}

TEST_F(PhraseStoreTest, LongPhraseWithEveryQuoteAndBracketRoundTrips)
{
    QString longPhrase;
    while (longPhrase.size() < 10000)
        longPhrase += QString::fromUtf8("\"a\" 'b' (c) [d] {e} <f> «g» “h” ‘i’ */ *\\ , ");
    longPhrase.replace(QStringLiteral("*/"), QStringLiteral("x")).replace(QStringLiteral("*\\"), QStringLiteral("y"));
    appendPhrases({longPhrase, "next"});
    EXPECT_EQ(store.GetStoredPhrase(1), longPhrase);
    EXPECT_EQ(store.readRecord(1)->Alt4, longPhrase + "4");
    EXPECT_EQ(store.GetStoredPhrase(2), "next");
}

// Dictated text is the user's alone: with a permissive umask the store is still 0600, and the scratch files of a
// rewrite are gone after every operation.
TEST_F(PhraseStoreTest, StoreIsPrivateAndScratchFilesAreRemovedAfterEveryOperation)
{
    // Under umask 022 a newly created file would be group- and other-readable, so the owner-only
    // checks below show that the store sets the mode itself; the old mask is restored at the end.
    const mode_t oldMask = ::umask(022);
    const auto privateOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // Qt reports the current user's bits separately as ReadUser, WriteUser and ExeUser; they are
    // masked out so only owner, group and other bits are compared.
    auto mode = [](const QString& path) {
        return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    auto noScratch
        = [this] { return !QFile::exists(store.replaceScratchPath()) && !QFile::exists(store.appendScratchPath()); };

    appendPhrases({"one", "two"});
    EXPECT_EQ(mode(store.AltsFilePath()), privateOnly);
    EXPECT_TRUE(store.replaceRecord(2, {"deux", "a", "b", "c", "d"}));
    EXPECT_TRUE(noScratch());
    EXPECT_EQ(mode(store.AltsFilePath()), privateOnly);
    EXPECT_TRUE(store.appendToRecord(1, " more"));
    EXPECT_TRUE(noScratch());
    EXPECT_EQ(mode(store.AltsFilePath()), privateOnly);
    EXPECT_TRUE(store.replaceRecord(7, {"none", "", "", "", ""})); // no record 7: nothing to rewrite
    EXPECT_TRUE(noScratch());
    EXPECT_EQ(store.GetStoredPhrase(2), "deux");

    // A store an older Sayo left readable to all is narrowed on its next write.
    ASSERT_TRUE(
        QFile::setPermissions(store.AltsFilePath(), privateOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // After group and other read are added, one append narrows the file back to owner read and
    // write.
    appendPhrases({"three"});
    EXPECT_EQ(mode(store.AltsFilePath()), privateOnly);

    ::umask(oldMask);
}

} // namespace
} // namespace sayo
