/*
 * Tests the voice shortcut file reader. `parseShortcutRecords` turns text into records of three
 * fields, `readShortcutFile` gives no value for a missing file, and `applyShortcutRecords`
 * overwrites a table from records. The cases pin how quotes, `#...#` literals, line ends and short
 * lines are read. Fields are taken as one running stream, three per record, so a short line
 * borrows fields from the next one.
 */
#include "commands/VoiceShortcuts.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sayo;

namespace {

using Records = std::vector<ShortcutRecord>;

struct Case {
    const char* what;
    const char* text;
    Records expected;
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

TEST(VoiceShortcutFile, ReadsRecordsAsTheRuntimeReaderDoes)
{
    // `#TRUE#` and `#true#` become "True", `#FALSE#` becomes "False", and `#NULL#` gives an empty
    // field. For example, the unclosed quote takes "a,b" up to its line end. Then "c" and "d"
    // complete record one, and "False" starts record two, which is padded with empty fields.
    const Case cases[] = {
        {"as written", "\"my_site\",\"http://example.org/a,b\",#FALSE#\r\n\"notes\",\"/home/u/notes.txt\",#TRUE#\r\n",
            {{"my_site", "http://example.org/a,b", "False"}, {"notes", "/home/u/notes.txt", "True"}}},
        {"last line with two fields", "\"a\",\"x\",#TRUE#\r\n\"b\",\"y\"", {{"a", "x", "True"}, {"b", "y", ""}}},
        {"LF line ends, blanks and a blank line", " \"a\" , \"x\" ,#true#\n\n\"b\",\"y\",#FALSE#\n",
            {{"a", "x", "True"}, {"b", "y", "False"}}},
        {"unquoted fields are trimmed", "plain text ,  /tmp/x , 7\r\n", {{"plain text", "/tmp/x", "7"}}},
        {"text after a closing quote is dropped", "\"a\"junk,\"b\",#NULL#\r\n", {{"a", "b", ""}}},
        {"an unclosed quote ends with its line", "\"a,b\r\n\"c\",\"d\",#FALSE#\r\n",
            {{"a,b", "c", "d"}, {"False", "", ""}}},
        {"a short line takes fields of the next", "\"a\",\"x\"\r\n\"b\",\"y\",#TRUE#\r\n",
            {{"a", "x", "b"}, {"y", "True", ""}}},
        {"empty fields between commas", "\"\",,#FALSE#\r\n\"b\",\"y\",\r\n", {{"", "", "False"}, {"b", "y", ""}}},
        {"empty file", "", {}},
        {"only line ends", "\r\n\r\n\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseShortcutRecords(QString::fromUtf8(c.text)), c.expected) << c.what;
}

TEST(VoiceShortcutFile, MissingFileGivesNothingAndTheTableKeepsRowsUntilRecordsReplaceThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("udc.cmd");
    // A missing file gives no value at all, which is different from an empty file.
    EXPECT_FALSE(readShortcutFile(path).has_value());

    Records table;
    // The file starts with a UTF-8 byte order mark, which must not become part of the first name.
    writeFile(path, "\xEF\xBB\xBF\"one\",\"/a\",#TRUE#\r\n\"two\",\"/b\",#FALSE#\r\n");
    applyShortcutRecords(table, readShortcutFile(path).value());
    EXPECT_EQ(table, Records({{"one", "/a", "True"}, {"two", "/b", "False"}}));

    // Saved again with one record: row 1 is replaced, row 2 dropped.
    writeFile(path, "\"three\",\"/c\",#FALSE#\r\n");
    applyShortcutRecords(table, readShortcutFile(path).value());
    EXPECT_EQ(table, Records({{"three", "/c", "False"}}));

    // An empty file leaves the table as it was.
    writeFile(path, "");
    // Zero records leave every existing row in place.
    applyShortcutRecords(table, readShortcutFile(path).value());
    EXPECT_EQ(table, Records({{"three", "/c", "False"}}));
}

TEST(VoiceShortcutFile, BinaryGarbageNeverFails)
{
    QByteArray garbage;
    // 7919 is odd, so `i*7919` mod 256 visits every byte value once in each run of 256 steps. That
    // includes bytes that are not valid UTF-8, and the parse must still return records.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    const Records records = parseShortcutRecords(QString::fromUtf8(garbage));
    EXPECT_FALSE(records.empty());
}
