// Double-click correction on the simulated desktop: a dictation session built by hand (phrases decided, recorded
// in the ghost document and the store, their text in a simulated editor), then the user's double-click, the
// located selection, the alternates window and Accept.
#include "app/WireParts.h"
#include "core/App.h"
#include "correction/frmDicAlternates.h"
#include "correction/frmWordNotFound.h"
#include "correction/mDoubleClick.h"
#include "dictation/DictationSession.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimPlatform.h"
#include "support/QtTestApp.h"
#include "text/DeliveryText.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <map>
#include <ostream>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace sayo {
namespace {

// Window ids on the simulated desktop. Editor is the dictation target; Other is a second editor
// whose double-clicks must be ignored.
constexpr WindowId Editor = 7;
constexpr WindowId Other = 8;

// Fixture with dictation started and flagged active. Each test delivers phrases by hand, then
// opens the editor and double-clicks. The member text mirrors what the editor is expected to hold:
// deliver appends to it, and tests may set it first to put typed text in front.
class DoubleClickCorrection : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::qtTestApp();
        sim = makeSimPlatform(std::make_unique<ManualClock>(), false);
        // makeSimPlatform was given a ManualClock, so this cast matches the platform's clock.
        // Tests keep it to advance time and to run posted work.
        clock = static_cast<ManualClock*>(sim->platform.clock.get());
        app = std::make_unique<App>(sim->platform, AppPaths{dir.path(), dir.path(), "sayo", {}});
        wireParts(*app);
        DictationSession& s = app->dictation();
        s.DictationWindow = DictationWindowKind::Tool;
        // Recording is started and the active flag set up front, before any deliver call records a
        // phrase.
        s.recorder.startDictation();
        app->flags.DictationActive = true;
    }

    void TearDown() override
    {
        app->unloadAllForms();
        app.reset();
    }

    /// Delivers phrase as the editor delivery does and keeps the editor's text.
    void deliver(const QString& phrase, QStringList alts = {})
    {
        // Pads the alternates to four, so the record always has the phrase plus four alternates.
        // Missing alternates are empty strings.
        while (alts.size() < 4)
            alts << QString();
        DictationSession& s = app->dictation();
        s.delivery.CurPhrase = {phrase, alts[0], alts[1], alts[2], alts[3]};
        // The text as it goes into the editor can differ from phrase; for example, the first
        // phrase "hello world" ends up as "Hello world". That exact text is appended to text,
        // recorded, and passed to FinishDelivery, so editor, recorder and delivery all agree.
        const QString pasted = DecideEditorText(s.delivery, phrase);
        text += pasted;
        s.recorder.RecordDeliveredPhrase(pasted);
        FinishDelivery(s.delivery, pasted);
    }

    /// Puts the dictated text into the target editor, in front, with the hook running.
    void openEditor()
    {
        // The editor window is created only now, holding everything delivered so far, focused and
        // made the target. The user clipboard is set to "user text" so tests can check that it is
        // back after Sayo's copying. The hook starts last.
        desktop().addWindow(Editor, {.title = "Letter", .editor = true, .text = text});
        desktop().focus(Editor);
        desktop().setUserClipboard("user text");
        app->dictation().TargetWindow = Editor;
        StartDoubleClickHook(*app);
    }

    // Finds the occurrence-th match of word in text (0 is the first), searching each time from
    // just past the previous match. It then double-clicks one character into that match. Example:
    // "are" in "Hello world how are you ..." is at 16, so the click lands at 17. The clock then
    // advances 100 ms so work timed after the click can run.
    void doubleClickWord(const QString& word, int occurrence = 0)
    {
        qsizetype at = -1;
        for (int i = 0; i <= occurrence; ++i)
            at = text.indexOf(word, at + 1);
        // A fatal assertion in a void helper returns only from the helper. The test goes on, and
        // its later checks on the window fail instead.
        ASSERT_GE(at, 0) << word.toStdString();
        desktop().doubleClickAt(Editor, static_cast<int>(at) + 1);
        clock->advance(100);
    }

    SimDesktop& desktop() { return *sim->desktop; }
    // The text currently selected in the editor, cut out of the editor text by the simulated
    // selection start and length.
    QString selection()
    {
        return desktop().editorText(Editor).mid(desktop().selectionStart(Editor), desktop().selectionLength(Editor));
    }
    frmDicAlternates* window() { return app->find<frmDicAlternates>(); }
    QString box(int i) { return window()->txtPhrase(i)->toPlainText(); }

    /// Accepts box index after giving it newText.
    void accept(int index, const QString& newText)
    {
        ASSERT_TRUE(window());
        window()->txtPhrase(index)->setPlainText(newText);
        window()->cmdAccept(index)->click();
        clock->runPosted();
    }

    /// Every key Sayo pressed was released again.
    bool noKeyHeld()
    {
        // Adds +1 for each key down and -1 for each key up, per virtual key, over all injected
        // keys. A positive count means a key was left pressed; for example, Ctrl down, C down, C
        // up leaves Ctrl at 1, so the result is false.
        std::map<int, int> down;
        for (const KeyEvent& e : desktop().injectedKeys())
            down[e.vk] += e.down ? 1 : -1;
        for (const auto& [vk, n] : down) {
            if (n > 0)
                return false;
        }
        return true;
    }

    QTemporaryDir dir;
    std::unique_ptr<SimPlatform> sim;
    ManualClock* clock = nullptr;
    std::unique_ptr<App> app;
    QString text;
};

TEST_F(DoubleClickCorrection, ClickedWordSelectsItsPhraseAndOpensItsAlternates)
{
    deliver("hello world", {"hollow world", "hello word", "yellow world", "hello whirled"});
    deliver("how are you", {"who are you", "how art thou", "how are ewe", "cow are you"});
    deliver("this is a test");
    openEditor();

    doubleClickWord("are");
    ASSERT_TRUE(window());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(selection(), "how are you");
    // "Hello world" is 11 characters and a space follows it, so "how" starts at 12.
    EXPECT_EQ(desktop().selectionStart(Editor), 12);
    EXPECT_EQ(box(0), "how are you");
    EXPECT_EQ(box(2), "how art thou");
    EXPECT_EQ(window()->txtPhrase(0)->textCursor().selectedText(), "are"); // the clicked word, marked
    EXPECT_EQ(window()->OriginalPhrase, "how are you");
    EXPECT_TRUE(app->dictation().DicCorrectionOpen);
    // Locating the phrase copies from the editor, but afterwards the clipboard, the editor text,
    // the keys and the copy flag must all be as they were.
    EXPECT_EQ(desktop().clipboard->clipboardText(), "user text");
    EXPECT_EQ(desktop().editorText(Editor), text);
    EXPECT_TRUE(noKeyHeld());
    EXPECT_FALSE(app->flags.CopyInProgress);

    // Closing the window leaves the editor as it was and ends the correction.
    app->unloadForm("frmDicAlternates");
    EXPECT_FALSE(app->dictation().DicCorrectionOpen);
    EXPECT_EQ(desktop().editorText(Editor), text);
}

TEST_F(DoubleClickCorrection, OnlyADoubleClickInTheTargetLocates)
{
    deliver("hello world");
    openEditor();
    // Two clicks at the same point 1000 ms apart count as two single clicks, so no window opens.
    CountClick(*app, {10, 10});
    clock->advance(1000);
    CountClick(*app, {10, 10}); // the double-click time passed in between
    clock->advance(200);
    EXPECT_FALSE(window());

    // A genuine double-click in a window that is not the target opens nothing and injects no key
    // at all.
    desktop().addWindow(Other, {.title = "Notes", .editor = true, .text = "hello world"});
    desktop().doubleClickAt(Other, 2);
    clock->advance(200);
    EXPECT_FALSE(window());
    EXPECT_EQ(desktop().injectedKeys().size(), 0u);
}

TEST_F(DoubleClickCorrection, WordTypedBeforeTheSessionShowsTheNoticeForSixSeconds)
{
    // This text is in the editor in front of the delivered phrases, so "Typed" belongs to no
    // recorded phrase.
    text = "Typed before";
    deliver("hello world");
    openEditor();

    doubleClickWord("Typed");
    EXPECT_FALSE(window());
    ASSERT_TRUE(app->isLoaded("frmWordNotFound"));
    EXPECT_FALSE(app->dictation().DicCorrectionOpen);
    EXPECT_EQ(desktop().editorText(Editor), text);
    EXPECT_EQ(desktop().clipboard->clipboardText(), "user text");
    EXPECT_TRUE(noKeyHeld());
    // The notice is still loaded at 5900 ms and gone at 6000 ms.
    clock->advance(5900);
    EXPECT_TRUE(app->isLoaded("frmWordNotFound"));
    clock->advance(100);
    EXPECT_FALSE(app->isLoaded("frmWordNotFound"));
}

TEST_F(DoubleClickCorrection, AcceptOnTabThreeReplacesExactlyThePhrase)
{
    deliver("hello world", {"hollow world"});
    deliver("how are you", {"who are you", "how art thou", "how are ewe", "cow are you"});
    deliver("this is a test");
    openEditor();
    doubleClickWord("you");

    // Index 2 is the third tab. In store record 2, the accepted text takes the phrase slot and the
    // old phrase "how are you" moves into the accepted alternate's slot. The other alternates keep
    // their places, and phrase and word numbers in the ghost document start at 1.
    accept(2, "how art thou");
    EXPECT_EQ(desktop().editorText(Editor), "Hello world how art thou this is a test");
    EXPECT_EQ(app->dictation().store.readRecord(2),
        (PhraseRecord{"how art thou", "who are you", "how are you", "how are ewe", "cow are you"}));
    EXPECT_EQ(
        app->dictation().ghost.text(), " 1*1*Hello 1*2*world 2*1*how 2*2*art 2*3*thou 3*1*this 3*2*is 3*3*a 3*4*test");
    EXPECT_FALSE(window());
    EXPECT_FALSE(app->dictation().DicCorrectionOpen);
    EXPECT_EQ(desktop().clipboard->clipboardText(), "user text");
    EXPECT_TRUE(noKeyHeld());

    // The corrected phrase is found again by a later double-click.
    text = desktop().editorText(Editor);
    doubleClickWord("art");
    EXPECT_EQ(selection(), "how art thou");
}

TEST_F(DoubleClickCorrection, AcceptedTextIsCleanedAndACommaJoinsThePreviousWord)
{
    deliver("one two");
    deliver("three four");
    openEditor();
    doubleClickWord("four");
    // Trace: " ,  three   for " is trimmed and its runs of spaces collapsed. The leading comma is
    // then joined onto the previous phrase, giving "One two, three for", and stored phrase 1
    // becomes "One two,".
    accept(0, " ,  three   for ");
    EXPECT_EQ(desktop().editorText(Editor), "One two, three for");
    EXPECT_EQ(app->dictation().store.GetStoredPhrase(1), "One two,");
}

TEST_F(DoubleClickCorrection, AnEmptyBoxDeletesThePhrase)
{
    deliver("hello world");
    deliver("how are you");
    deliver("this is a test");
    openEditor();
    doubleClickWord("how");

    // The phrase and one separating space leave the editor. All five fields of record 2 become
    // EmptyPhraseMarker, and its words leave the ghost document, while phrase 3 keeps its number.
    accept(0, "");
    EXPECT_EQ(desktop().editorText(Editor), "Hello world this is a test");
    const QString m = EmptyPhraseMarker;
    EXPECT_EQ(app->dictation().store.readRecord(2), (PhraseRecord{m, m, m, m, m}));
    EXPECT_EQ(app->dictation().ghost.text(), " 1*1*Hello 1*2*world 3*1*this 3*2*is 3*3*a 3*4*test");
}

TEST_F(DoubleClickCorrection, FirstPhraseAtTheDocumentStartIsSelectedAndReplacedWithoutASpace)
{
    deliver("hello world", {"yellow world"});
    deliver("how are you");
    openEditor();

    doubleClickWord("Hello");
    // At offset 0 no space comes before the phrase. The replacement goes in as accepted, without
    // capitalising it and without a leading space.
    EXPECT_EQ(desktop().selectionStart(Editor), 0);
    EXPECT_EQ(selection(), "Hello world");
    accept(1, "yellow world");
    EXPECT_EQ(desktop().editorText(Editor), "yellow world how are you");
}

TEST_F(DoubleClickCorrection, PhrasesWithLineBreaksAreSelectedWhole)
{
    text = "Typed before";
    deliver("\nhello world");
    deliver("new\nline here");
    deliver("done");
    openEditor();

    // The leading break of "\nhello world" is part of that phrase's selection. The window is
    // closed before the next double-click.
    doubleClickWord("hello");
    EXPECT_EQ(selection(), "\nhello world");
    app->unloadForm("frmDicAlternates");

    doubleClickWord("line");
    EXPECT_EQ(selection(), "new\nline here");
    accept(0, "fixed text");
    // Replacing "new\nline here" puts a space before "fixed text", while the break from the first
    // phrase stays in the editor.
    EXPECT_EQ(desktop().editorText(Editor), "Typed before\nhello world fixed text done");
}

// A leading line break belongs to the phrase before it, which then ends with the break.
TEST_F(DoubleClickCorrection, PhraseEndingWithALineBreakIsReplacedByTextAndASpace)
{
    deliver("first line");
    deliver("\nsecond line");
    openEditor();
    ASSERT_EQ(text, "First line\nsecond line");
    doubleClickWord("line");
    EXPECT_EQ(selection(), "First line\n");
    accept(0, "and more");
    EXPECT_EQ(desktop().editorText(Editor), "and more second line");
}

TEST_F(DoubleClickCorrection, NewRecognitionsGoToTheSelectedTabsCombo)
{
    deliver("hello world");
    openEditor();
    doubleClickWord("world");
    ASSERT_TRUE(window());
    // The second tab is made current before the feed, so all five strings land in its combo only
    // and the first tab's combo stays empty.
    window()->SSTab1()->setCurrentIndex(1);
    FeedDicSubAlternates(*app, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(window()->cmbDicSubAlternates(1)->count(), 5);
    EXPECT_EQ(window()->cmbDicSubAlternates(0)->count(), 0);
    EXPECT_EQ(desktop().editorText(Editor), text);
}

TEST_F(DoubleClickCorrection, GarbageStoreNeverDamagesTheEditor)
{
    deliver("hello world");
    deliver("how are you");
    openEditor();
    // The store file is overwritten after the editor is open, so locating the phrase reads the
    // damaged content.
    QFile store(app->dictation().store.AltsFilePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write("\"Hello wor\r\n\x01\x02,,,\"\"\"\r\n\"garbage");
    store.close();

    doubleClickWord("are");
    // A damaged store may or may not yield a window. Either way the editor must be untouched or
    // still start with phrase 1, and the clipboard and keys must be restored.
    if (window())
        accept(0, "replaced");
    // Either nothing changed, or exactly the phrase the click pointed into was replaced.
    const QString after = desktop().editorText(Editor);
    EXPECT_TRUE(after == text || after.startsWith("Hello world ")) << after.toStdString();
    EXPECT_EQ(desktop().clipboard->clipboardText(), "user text");
    EXPECT_TRUE(noKeyHeld());
}

TEST_F(DoubleClickCorrection, TruncatedStoreShowsTheNotice)
{
    deliver("hello world");
    deliver("how are you");
    openEditor();
    QFile store(app->dictation().store.AltsFilePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // The store now holds only phrase 1's record. Phrase 2, where "are" is clicked, has none, so
    // the not-found notice opens instead of the window.
    store.write("\"Hello world\",\"\",\"\",\"\",\"\"\r\n");
    store.close();

    doubleClickWord("are");
    EXPECT_FALSE(window());
    EXPECT_TRUE(app->isLoaded("frmWordNotFound"));
    EXPECT_EQ(desktop().editorText(Editor), text);
}

TEST_F(DoubleClickCorrection, VeryLongPhraseIsReplacedWhole)
{
    deliver("before");
    QString longPhrase;
    // Builds "word0 word1 ..." until it reaches at least 10000 characters, which ends near
    // word1163, then drops the trailing space. "word500" occurs once, well inside the phrase.
    for (int i = 0; longPhrase.size() < 10000; ++i)
        longPhrase += QStringLiteral("word%1 ").arg(i);
    longPhrase = longPhrase.trimmed();
    deliver(longPhrase, {"short"});
    deliver("after");
    openEditor();

    doubleClickWord("word500");
    EXPECT_EQ(selection(), longPhrase);
    accept(1, "short");
    EXPECT_EQ(desktop().editorText(Editor), "Before short after");
}

} // namespace
} // namespace sayo
