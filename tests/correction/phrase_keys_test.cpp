// The key procedures that put the editor's selection around a located phrase, on the simulated editor: they find
// the phrase's real start and end by copying, also when the computed position is off or at the document's edges.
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

struct StartCase {
    const char* text;
    int caret;
    const char* phrase;
    int shift;
    int caretAfter;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" caret " << c.caret << " phrase \"" << c.phrase << '"';
}

class MoveToPhraseStartTest : public PhraseKeysTest, public testing::WithParamInterface<StartCase> { };

TEST_P(MoveToPhraseStartTest, PutsTheCaretOnThePhrasesFirstCharacter)
{
    const StartCase& c = GetParam();
    load(c.text, c.caret, c.caret);
    EXPECT_EQ(MoveToPhraseStart(ctx, QString::fromUtf8(c.phrase)), c.shift);
    EXPECT_EQ(desktop.caret(Editor), c.caretAfter);
    EXPECT_EQ(desktop.selectionLength(Editor), 0);
    EXPECT_EQ(desktop.editorText(Editor), QString::fromUtf8(c.text));
    EXPECT_EQ(desktop.clipboard->clipboardText(), "kept");
    EXPECT_TRUE(noKeyHeld());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, MoveToPhraseStartTest, testing::Values(
    StartCase{"alpha beta gamma", 6, "beta gamma", 0, 6},
    StartCase{"alpha beta gamma", 8, "beta gamma", 2, 6},
    StartCase{"alpha beta gamma", 3, "beta gamma", -3, 6},
    StartCase{"hello world", 0, "hello world", 0, 0},
    StartCase{"hello world", 2, "hello world", 2, 0},          // the document's start ends the search
    StartCase{"abc def", 7, "def", 3, 4},                      // from the document's end
    StartCase{"one\n\ntwo", 3, "\n\ntwo", 0, 3},               // a phrase starting with a line break
    StartCase{"one\n\ntwo", 1, "\r\n\r\ntwo", -2, 3},          // CR LF in the store is one character
    StartCase{"yes yes yes", 5, "yes", 1, 4},                  // the nearest of several
    StartCase{"abc", 1, "zzz", 0, 1}));                        // nothing near: the caret stays
// clang-format on

struct EndCase {
    const char* text;
    int length; // selected from 0
    const char* phrase;
    int count;
    int lengthAfter;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" selected " << c.length << " phrase \"" << c.phrase << '"';
}

class ExtendToPhraseEndTest : public PhraseKeysTest, public testing::WithParamInterface<EndCase> { };

TEST_P(ExtendToPhraseEndTest, MakesTheSelectionExactlyThePhraseWithinFiveCharacters)
{
    const EndCase& c = GetParam();
    load(c.text, 0, c.length);
    EXPECT_EQ(ExtendToPhraseEnd(ctx, QString::fromUtf8(c.phrase)), c.count);
    EXPECT_EQ(desktop.selectionStart(Editor), 0);
    EXPECT_EQ(desktop.selectionLength(Editor), c.lengthAfter);
    EXPECT_EQ(desktop.clipboard->clipboardText(), "kept");
    EXPECT_TRUE(noKeyHeld());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, ExtendToPhraseEndTest, testing::Values(
    EndCase{"hello world", 11, "hello world", 0, 11},
    EndCase{"hello world", 9, "hello world", 2, 11},
    EndCase{"hello world", 7, "hello", -2, 5},
    EndCase{"hello world", 3, "hello world", 5, 8},   // never more than 5
    EndCase{"hello", 4, "hello!", 1, 5},              // the document's end
    EndCase{"ab\ncd", 2, "ab\r\n", 1, 3},             // a trailing line break is part of the phrase
    EndCase{"hello world", 5, "jello", 0, 5}));       // other text: the end is left alone
// clang-format on

TEST_F(PhraseKeysTest, ReselectReplaysTheLocatedCounts)
{
    load("Typed hello world how are you", 0, 0);
    desktop.doubleClickAt(Editor, 12); // "world"
    EXPECT_EQ(CopyFromClickedWord(ctx), "world how are you");
    ClickedPhrasePosition p;
    p.ClickedPhraseText = "hello world";
    p.ClickedTailLen = 17; // "world how are you": the clicked word "world" to the end
    p.WordOffset = 6;      // "hello " in front of it
    p.PhraseLen = 11;
    SelectLocatedPhrase(ctx, p);
    EXPECT_EQ(p.StartShift, 0);
    EXPECT_EQ(p.EndShift, 0);
    desktop.editor(Editor)->setSelection(0, 0);
    ReselectPhrase(ctx, p);
    EXPECT_EQ(desktop.selectionStart(Editor), 6);
    EXPECT_EQ(desktop.selectionLength(Editor), 11);
}

TEST_F(PhraseKeysTest, CopyFromClickedWordStartsAtTheBlankSeparatedWord)
{
    load("He said (two words", 9, 12); // a double-click on "two"
    EXPECT_EQ(CopyFromClickedWord(ctx), "(two words");
    EXPECT_EQ(desktop.selectionStart(Editor), 8);
    EXPECT_FALSE(copyInProgress);
    EXPECT_TRUE(noKeyHeld());
}

} // namespace
} // namespace sayo
