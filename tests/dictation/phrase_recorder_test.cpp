/*
 * Checks that PhraseRecorder stores each delivered phrase as one CRLF-ended line with four
 * alternatives, and writes a ghost text that tags every word as phrase*word*text. The fixture
 * plays the part of delivery: it decides the pasted text, appends it to a simulated editor,
 * records it, then finishes delivery. Tests cover punctuation moving between neighbouring phrases,
 * corrections and deletions through ReplacePhraseRecord, stopping a dictation, and clicks that
 * must select exactly the clicked word's phrase.
 */
#include "dictation/PhraseRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

// A dictation into a plain-text editor: each phrase is decided, "pasted" at the end and recorded, as delivery does.
class PhraseRecorderTest : public testing::Test {
protected:
    // Every test begins inside a dictation; stopDictation, as the last two tests show, deletes the
    // store file and empties the ghost text.
    void SetUp() override { recorder.startDictation(); }

    void deliver(const QString& phrase, QStringList alts = {})
    {
        // Pads the alternatives to four so CurPhrase always gets five fields; {"a"} becomes {"a",
        // "", "", ""}.
        while (alts.size() < 4)
            alts << QString();
        delivery.CurPhrase = {phrase, alts[0], alts[1], alts[2], alts[3]};
        // What is pasted can differ from what was dictated: "hello world" at the start comes back
        // as "Hello world", and a lone "." is pasted with no space before it.
        const QString pasted = DecideEditorText(delivery, phrase);
        editor += pasted;
        // The recorder sees the pasted text before FinishDelivery is called with it, the same
        // order delivery uses.
        recorder.RecordDeliveredPhrase(pasted);
        FinishDelivery(delivery, pasted);
    }

    int storedLines()
    {
        QFile f(store.AltsFilePath());
        // Counts CRLF pairs, one per stored record; a file that cannot be opened counts as zero
        // lines.
        return f.open(QIODevice::ReadOnly) ? static_cast<int>(f.readAll().count("\r\n")) : 0;
    }

    // Where the phrase holding the word that starts at position pos would be selected, or "" when not found.
    QString selectionForClickAt(int pos)
    {
        // The click is modelled as everything from the clicked word to the end of the editor,
        // which FindClickedToken matches against the ghost text.
        const QString tail = editor.mid(pos);
        ClickedPhrasePosition p;
        if (!FindClickedToken(ghost.text(), tail, p.ClickedPhraseNo, p.ClickedWordNo))
            return QStringLiteral("<not found>");
        p.ClickedPhraseText = store.GetStoredPhrase(p.ClickedPhraseNo);
        MeasureClickedPhrase(p, tail);
        // The phrase start is counted back from the editor's end, so text typed before the
        // dictation, such as "Typed before", shifts nothing.
        const int start = static_cast<int>(editor.size()) - p.ClickedTailLen - p.WordOffset;
        return editor.mid(start, p.PhraseLen);
    }

    // Members are built in declaration order: the folder exists before the store takes its path,
    // and delivery, ghost and store exist before the recorder binds to them.
    QTemporaryDir dir;
    DeliveryState delivery;
    GhostDocument ghost;
    PhraseStore store{dir.path()};
    PhraseRecorder recorder{delivery, ghost, store};
    QString editor;
};

TEST_F(PhraseRecorderTest, EveryPhraseGetsALineAndNumberedWords)
{
    deliver("hello world", {"hollow world", "hello word"});
    deliver("how are you");
    EXPECT_EQ(storedLines(), 2);
    // The ghost text holds a leading space, then phrase and word numbers for each word; the first
    // word takes the capital the paste gave it.
    EXPECT_EQ(ghost.text(), " 1*1*Hello 1*2*world 2*1*how 2*2*are 2*3*you");
    // A line break alone adds no record; like any leading break it joins the previous phrase.
    deliver("\n");
    EXPECT_EQ(store.PhraseCount, 2);
    EXPECT_EQ(store.readStoredRecords().size(), 2u);
    EXPECT_EQ(store.GetStoredPhrase(2), "how are you\n");
    EXPECT_EQ(ghost.text(), " 1*1*Hello 1*2*world 2*1*how 2*2*are 2*3*you\n");
    EXPECT_EQ(store.readRecord(1), (PhraseRecord{"Hello world", "hollow world", "hello word", "", ""}));
}

TEST_F(PhraseRecorderTest, FullStopAloneJoinsThePreviousPhrase)
{
    deliver("hello world", {"a", "b", "c", "d"});
    deliver(".");
    EXPECT_EQ(editor, "Hello world.");
    EXPECT_EQ(storedLines(), 1);
    EXPECT_EQ(store.readRecord(1), (PhraseRecord{"Hello world.", "a.", "b.", "c.", "d."}));
    EXPECT_EQ(ghost.text(), " 1*1*Hello 1*2*world.");
    EXPECT_EQ(store.PhraseCount, 1);
}

TEST_F(PhraseRecorderTest, LeadingCommaMovesAndTheWordsStay)
{
    deliver("hello world");
    deliver(", and then");
    EXPECT_EQ(store.GetStoredPhrase(1), "Hello world,");
    EXPECT_EQ(store.GetStoredPhrase(2), "and then");
    EXPECT_EQ(ghost.text(), " 1*1*Hello 1*2*world, 2*1*and 2*2*then");
}

TEST_F(PhraseRecorderTest, FirstPhraseGivesNothingAway)
{
    deliver(", first");
    EXPECT_EQ(store.GetStoredPhrase(1), ", first");
}

TEST_F(PhraseRecorderTest, TrailingBracketMovesToTheNextPhrase)
{
    deliver("he said (", {"he sad (", "he set"});
    deliver("two words", {"too words"});
    EXPECT_EQ(editor, "He said (two words");
    EXPECT_EQ(store.readRecord(1), (PhraseRecord{"He said", "he sad", "he set", "", ""}));
    EXPECT_EQ(store.readRecord(2), (PhraseRecord{"(two words", "(too words", "", "", ""}));
    EXPECT_EQ(WordCount(ghost.text()), 4);
    EXPECT_EQ(PrepareTheText(ghost.text()), " 1*1*He 1*2*said 2*1*(two 2*2*words");
    // Once the bracket has joined phrase 2, no carry is left waiting for a later phrase.
    EXPECT_FALSE(recorder.carry.CarryPending);
}

TEST_F(PhraseRecorderTest, ClosingQuoteMovesOpeningQuoteStays)
{
    deliver("he said");
    deliver("\"hi");
    deliver("\" ok");
    EXPECT_EQ(editor, "He said \"hi\" ok");
    EXPECT_EQ(store.GetStoredPhrase(2), "\"hi\"");
    EXPECT_EQ(store.GetStoredPhrase(3), "ok");
}

TEST_F(PhraseRecorderTest, CorrectionStartingWithCommaAttachesToThePreviousPhrase)
{
    deliver("one two");
    deliver("three four");
    deliver("five six");
    // Replaces phrase 3; its leading comma leaves the record and is appended to phrase 2, as a
    // dictated comma would be.
    recorder.ReplacePhraseRecord({", fixed", "x", "y", "z", "w"}, 3, false, "five six");
    EXPECT_EQ(store.GetStoredPhrase(2), "three four,");
    EXPECT_EQ(store.readRecord(3), (PhraseRecord{"fixed", "x", "y", "z", "w"}));
    EXPECT_EQ(ghost.text(), " 1*1*One 1*2*two 2*1*three 2*2*four, 3*1*fixed");

    recorder.ReplacePhraseRecord({", first", "", "", "", ""}, 1, false, "One two");
    EXPECT_EQ(store.GetStoredPhrase(1), ", first");
    // Phrase 1 has nothing before it, so the comma stays and becomes a numbered word of its own.
    EXPECT_TRUE(ghost.text().startsWith(" 1*1*, 1*2*first 2*1*three"));
}

TEST_F(PhraseRecorderTest, DeletedPhraseKeepsItsLineWithTheMarker)
{
    deliver("one two");
    deliver("three four");
    recorder.ReplacePhraseRecord({"", "", "", "", ""}, 2, false, "three four");
    const QString m = EmptyPhraseMarker;
    EXPECT_EQ(store.readRecord(2), (PhraseRecord{m, m, m, m, m}));
    // The deleted phrase's words leave the ghost text, while its store line stays so later phrase
    // numbers keep their lines.
    EXPECT_EQ(ghost.text(), " 1*1*One 1*2*two");
    EXPECT_EQ(storedLines(), 2);
}

TEST_F(PhraseRecorderTest, ManualEditingStoresNothing)
{
    recorder.ManualEditAllowed = 1;
    deliver("hello");
    EXPECT_FALSE(QFile::exists(store.AltsFilePath()));
    recorder.stopDictation();
    EXPECT_EQ(store.PhraseCount, 0);
}

TEST_F(PhraseRecorderTest, StopDeletesTheStoreAndStartBeginsAfresh)
{
    deliver("hello");
    ASSERT_TRUE(QFile::exists(store.AltsFilePath()));
    recorder.stopDictation();
    EXPECT_FALSE(QFile::exists(store.AltsFilePath()));
    EXPECT_TRUE(ghost.text().isEmpty());
}

// Every dictated word leads to a selection of exactly its phrase, including a phrase that starts with a line
// break at the start of the dictation, punctuation moved between phrases, and a deleted bracket phrase.
TEST_F(PhraseRecorderTest, ClickedWordsSelectExactlyTheirPhrase)
{
    editor = "Typed before";
    for (const char* p : {"\nhello world", "how are you.", "(", "this is", ".", "\"quoted text\"", "new\nline", "done"})
        deliver(p);
    ASSERT_EQ(editor, "Typed before\nhello world how are you. (this is. \"quoted text\" New\nline done");

    int checked = 0;
    for (int pos = 0; pos < editor.size(); ++pos) {
        const bool wordStart = !editor[pos].isSpace() && (pos == 0 || editor[pos - 1].isSpace());
        if (!wordStart)
            continue;
        const QString selection = selectionForClickAt(pos);
        // Positions below 13 are "Typed before" and its newline; typed words are not in the ghost
        // text and are never found.
        if (pos < 13) {
            EXPECT_EQ(selection, "<not found>") << pos;
            continue;
        }
        const QString tail = editor.mid(pos);
        int phraseNo = 0;
        int wordNo = 0;
        ASSERT_TRUE(FindClickedToken(ghost.text(), tail, phraseNo, wordNo));
        EXPECT_EQ(selection, store.GetStoredPhrase(phraseNo)) << pos;
        ++checked;
    }
    // Twelve dictated words: hello, world, how, are, you., (this, is., "quoted, text", New, line
    // and done.
    EXPECT_EQ(checked, 12);
    // The phrase that began with a line break is selected together with that break.
    EXPECT_EQ(selectionForClickAt(13), "\nhello world");
    EXPECT_EQ(selectionForClickAt(static_cast<int>(editor.indexOf("line"))), "New\nline");
}

} // namespace
} // namespace sayo
