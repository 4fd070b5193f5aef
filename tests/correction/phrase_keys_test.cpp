// The key procedures that put the editor's selection around a located phrase, on the simulated editor: they find
// the phrase in the copied text and select it by word steps checked by copying, also at the document's edges.
#include "dictation/PhraseKeys.h"
#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>

namespace sayo {
namespace {

constexpr WindowId Editor = 3;

class PhraseKeysTest : public testing::Test {
protected:
    void load(const char* text, int anchor, int caret)
    {
        desktop.addWindow(Editor, {.editor = true, .text = QString::fromUtf8(text)});
        desktop.focus(Editor);
        desktop.editor(Editor)->setSelection(anchor, caret);
        desktop.setUserClipboard("kept");
    }

    bool noKeyHeld() const
    {
        std::map<int, int> down;
        for (const KeyEvent& e : desktop.injectedKeys())
            down[e.vk] += e.down ? 1 : -1;
        for (const auto& [vk, n] : down) {
            if (n > 0)
                return false;
        }
        return true;
    }

    Trace trace;
    SimDesktop desktop{trace};
    ManualClock clock;
    bool copyInProgress = false;
    PhraseKeyContext ctx{*desktop.keys, *desktop.clipboard, trace, clock, copyInProgress};
};

// An editor still busy with earlier keys is waited for; one that stays busy gets no Ctrl+C at all, which could
// otherwise land after the user's clipboard text was put back.
TEST_F(PhraseKeysTest, CopySelectionWaitsForABusyEditorButSendsNothingToAHungOne)
{
    load("hello world", 0, 5);
    desktop.setBusyWaits(10);
    EXPECT_EQ(CopySelection(ctx), QStringLiteral("hello"));

    const auto copies = [&] {
        return std::count_if(desktop.injectedKeys().begin(), desktop.injectedKeys().end(),
            [](const KeyEvent& e) { return e.down && e.vk == 'C'; });
    };
    const auto before = copies();
    desktop.setBusyWaits(1000);
    EXPECT_EQ(CopySelection(ctx), QString());
    EXPECT_EQ(copies(), before);
}

struct SelectCase {
    const char* text;
    int click; // a character of the double-clicked word
    const char* phrase;
    int wordOffset;  // from the phrase's start to the clicked word's start, as the ghost document computes it
    int phraseStart; // where the phrase really is
};

void PrintTo(const SelectCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" click " << c.click << " phrase \"" << c.phrase << '"';
}

class SelectLocatedPhraseTest : public PhraseKeysTest, public testing::WithParamInterface<SelectCase> { };

// Word steps land where the editor's own rules put them (the simulated editor moves like Qt's); every end is
// checked by copying, so the selection is exactly the phrase, also when the computed start is off.
TEST_P(SelectLocatedPhraseTest, SelectsExactlyThePhrase)
{
    const SelectCase& c = GetParam();
    load(c.text, 0, 0);
    desktop.doubleClickAt(Editor, c.click);
    const CopiedEditorText copied = CopyFromClickedWord(ctx);
    EXPECT_EQ(copied.text, QString::fromUtf8(c.text));
    ClickedPhrasePosition p;
    p.ClickedPhraseText = QString::fromUtf8(c.phrase);
    p.WordOffset = c.wordOffset;
    p.PhraseLen = static_cast<int>(CaretText(p.ClickedPhraseText).size());
    desktop.setUserClipboard("kept");
    EXPECT_TRUE(SelectLocatedPhrase(ctx, p, copied));
    EXPECT_EQ(desktop.selectionStart(Editor), c.phraseStart);
    EXPECT_EQ(desktop.selectionLength(Editor), p.PhraseLen);
    EXPECT_EQ(p.PhraseStart, c.phraseStart);
    EXPECT_EQ(p.StartShift, copied.wordStart - c.wordOffset - c.phraseStart);
    EXPECT_EQ(desktop.editorText(Editor), QString::fromUtf8(c.text));
    EXPECT_EQ(desktop.clipboard->clipboardText(), "kept");
    EXPECT_FALSE(copyInProgress);
    EXPECT_TRUE(noKeyHeld());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SelectLocatedPhraseTest, testing::Values(
    SelectCase{"Typed hello world how are you", 13, "hello world", 6, 6},
    SelectCase{"Typed hello world how are you", 19, "how are you", 0, 18},       // the last phrase
    SelectCase{"Typed hello world how are you", 27, "how are you", 8, 18},       // the document's last word
    SelectCase{"hello world. How are you.", 1, "hello world.", 0, 0},            // the document's start
    SelectCase{"hello world. How are you.", 22, "How are you.", 8, 13},          // punctuation at both ends
    SelectCase{"He said (two words) then", 10, "(two words)", 0, 8},             // brackets
    SelectCase{"one\n\ntwo three", 6, "\n\ntwo three", 2, 3},                   // a leading line break
    SelectCase{"First line\nsecond", 7, "First line\n", 6, 0},                  // a trailing line break
    SelectCase{"a b\nc d", 4, "b\r\nc", 2, 2},                                   // CR LF in the store is one step
    SelectCase{"x it's well done", 3, "it's well", 0, 2},
    SelectCase{"alpha beta gamma delta", 12, "beta gamma", 8, 6},                 // the computed start is off by 3
    SelectCase{"alpha beta gamma delta", 12, "beta gamma", 2, 6}));               // ... the other way
// clang-format on

// After the user moved the caret, the phrase is selected again from wherever the caret is.
TEST_F(PhraseKeysTest, ReselectFindsThePhraseFromTheCaret)
{
    load("Typed hello world how are you", 0, 0);
    desktop.doubleClickAt(Editor, 12); // "world"
    const CopiedEditorText copied = CopyFromClickedWord(ctx);
    EXPECT_EQ(copied.tail(), "world how are you");
    desktop.setUserClipboard("kept");
    ClickedPhrasePosition p;
    p.ClickedPhraseText = "hello world";
    p.WordOffset = 6; // "hello " in front of it
    p.PhraseLen = 11;
    ASSERT_TRUE(SelectLocatedPhrase(ctx, p, copied));
    EXPECT_EQ(p.StartShift, 0);
    for (const int caret : {0, 3, 8, 20, 29}) {
        desktop.editor(Editor)->setSelection(caret, caret);
        ReselectPhrase(ctx, p);
        EXPECT_EQ(desktop.selectionStart(Editor), 6) << caret;
        EXPECT_EQ(desktop.selectionLength(Editor), 11) << caret;
    }
    EXPECT_EQ(desktop.clipboard->clipboardText(), "kept");
    EXPECT_TRUE(noKeyHeld());
}

TEST_F(PhraseKeysTest, CopyFromClickedWordStartsAtTheBlankSeparatedWord)
{
    load("He said (two words", 9, 12); // a double-click on "two"
    const CopiedEditorText copied = CopyFromClickedWord(ctx);
    EXPECT_EQ(copied.tail(), "(two words");
    EXPECT_EQ(copied.selectionStart, 13); // where Ctrl+Right from the word's start stops: after the blank, in Qt
    EXPECT_EQ(desktop.selectionStart(Editor), 13);
    EXPECT_EQ(desktop.selectionLength(Editor), 5);
    EXPECT_FALSE(copyInProgress);
    EXPECT_TRUE(noKeyHeld());
}

} // namespace
} // namespace sayo
