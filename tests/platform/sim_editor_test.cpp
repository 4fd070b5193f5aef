/*
 * Checks SimEditor, the simulated text editor, in three ways. A parameterised suite runs each row
 * of a shared key table through SendKeySequence and the simulated desktop, then compares text,
 * caret and selection. Direct tests cover the word-stop functions, double-click word selection,
 * undo steps, paste line endings, and copy and paste when there is nothing to work with.
 */
#include "dictation/SendKeys.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimEditor.h"
#include "support/EditorKeyTable.h"

#include <gtest/gtest.h>

namespace sayo {
namespace {

using testsupport::EditorKeyCase;
using testsupport::EditorKeyTable;

class EditorKeyTableTest : public ::testing::TestWithParam<EditorKeyCase> { };

// Each row gives starting text, an anchor and caret to select, a key string, and the expected
// text, caret and selection after the keys.
TEST_P(EditorKeyTableTest, EditorAnswersKeysLikeAStandardEditControl)
{
    const EditorKeyCase& row = GetParam();
    Trace trace;
    SimDesktop desktop(trace);
    constexpr WindowId Editor = 7;
    desktop.addWindow(
        Editor, {.title = "Untitled", .className = "editor", .editor = true, .text = QString::fromUtf8(row.text)});
    desktop.focus(Editor);
    desktop.editor(Editor)->setSelection(row.anchor, row.caret);

    // The keys go through the injection interface, just as the program's own keystrokes would.
    ASSERT_TRUE(SendKeySequence(*desktop.keys, trace, QString::fromUtf8(row.keys)));

    EXPECT_EQ(desktop.editorText(Editor), QString::fromUtf8(row.expectedText));
    EXPECT_EQ(desktop.caret(Editor), row.expectedCaret);
    EXPECT_EQ(desktop.selectionStart(Editor), row.expectedSelectionStart);
    EXPECT_EQ(desktop.selectionLength(Editor), row.expectedSelectionLength);
}

// Test names are built from the row index, e.g. "row3", so each generated test gets a distinct
// name.
std::string rowName(const ::testing::TestParamInfo<EditorKeyCase>& info)
{
    return "row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditorKeyTableTest, ::testing::ValuesIn(EditorKeyTable), rowName);

// Each chain is what repeated Ctrl+Right / Ctrl+Left gives in QPlainTextEdit.
TEST(SimEditorWordStops, FollowTheQtPlainTextEditChains)
{
    struct Chain {
        const char* text;
        std::vector<int> right; // from 0
        std::vector<int> left;  // from the end
    };
    const Chain chains[] = {
        {"one two  three", {4, 9, 14}, {9, 4, 0}},
        {"foo, bar.baz", {3, 5, 8, 9, 12}, {9, 8, 5, 3, 0}},
        {"a.,b (c)", {1, 3, 5, 6, 7, 8}, {7, 6, 5, 3, 1, 0}},
        {"it's done", {2, 3, 5, 9}, {5, 3, 2, 0}},
        {"one\ntwo\n\nthree", {3, 4, 7, 8, 9, 14}, {9, 8, 7, 4, 3, 0}},
        {"end.  \n  next", {3, 6, 7, 9, 13}, {9, 7, 6, 3, 0}},
        {"x  \ny", {3, 4, 5}, {4, 3, 0}},
        {"x_y z9 (q)", {4, 7, 8, 9, 10}, {9, 8, 7, 4, 0}},
        {"a\tb", {2, 3}, {2, 0}},
        {"caf\u00e9 na\u00efve", {5, 10}, {5, 0}},
        {"\n\n", {1, 2}, {1, 0}},
        {"", {0}, {0}},
    };
    for (const Chain& chain : chains) {
        const QString text = QString::fromUtf8(chain.text);
        SCOPED_TRACE(chain.text);
        std::vector<int> right, left;
        // Calls nextWordStop from each stop until it reaches the text length. The loop always
        // calls once, so empty text yields {0}. A stop that failed to advance would never end the
        // loop.
        for (int pos = 0; right.empty() || right.back() < text.size();) {
            pos = SimEditor::nextWordStop(text, pos);
            right.push_back(pos);
        }
        // The mirror of the loop above: it walks backwards from the end until a stop reaches 0.
        for (int pos = static_cast<int>(text.size()); left.empty() || left.back() > 0;) {
            pos = SimEditor::previousWordStop(text, pos);
            left.push_back(pos);
        }
        EXPECT_EQ(right, chain.right);
        EXPECT_EQ(left, chain.left);
    }
}

TEST(SimEditorWordStops, PositionsOutsideTheTextAreClipped)
{
    // -4 is treated as 0, giving the first stop 3. 99 is treated as the end, 5. previousWordStop
    // from 99 starts at 5 and gives 3.
    EXPECT_EQ(SimEditor::nextWordStop(QStringLiteral("ab cd"), -4), 3);
    EXPECT_EQ(SimEditor::nextWordStop(QStringLiteral("ab cd"), 99), 5);
    EXPECT_EQ(SimEditor::previousWordStop(QStringLiteral("ab cd"), 99), 3);
}

TEST(SimEditorDoubleClick, SelectsTheRunUnderThePointer)
{
    struct Case {
        int pos;
        int start;
        int length;
    };
    // "foo, bar\n\nend"
    const Case cases[] = {
        {0, 0, 3}, {2, 0, 3},     // inside a word
        {3, 3, 1},                // punctuation
        {4, 4, 1},                // the blank run
        {8, 5, 3},                // at the line end: the word before it
        {9, 9, 0},                // an empty line selects nothing
        {13, 10, 3}, {50, 10, 3}, // the end of the text, and past it
    };
    // The indices are f0 o1 o2 ,3 space4 b5 a6 r7 \n8 \n9 e10 n11 d12, 13 characters in all.
    // Position 8 is the first newline, so "bar" at 5..7 is chosen.
    SimEditor editor(QStringLiteral("foo, bar\n\nend"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        editor.selectWordAt(c.pos);
        EXPECT_EQ(editor.selectionStart(), c.start);
        EXPECT_EQ(editor.selectionLength(), c.length);
    }
}

TEST(SimEditor, UndoStepsBackThroughEveryChangeInTurn)
{
    SimEditor editor(QStringLiteral("ab"));
    SimClipboardContent clipboard;
    // The caret is placed at the end so that "c" is appended and the backspaces remove "c" and
    // then "b".
    editor.setSelection(2, 2);
    editor.typeText(QStringLiteral("c"));
    editor.pressKey(vk::Back, {}, clipboard);
    editor.pressKey(vk::Back, {}, clipboard);
    ASSERT_EQ(editor.text(), QStringLiteral("a"));

    // Each backspace is its own undo step, so undo restores one character at a time before
    // removing the typed "c".
    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.text(), QStringLiteral("ab"));
    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.text(), QStringLiteral("abc"));
    EXPECT_TRUE(editor.undo());
    EXPECT_EQ(editor.text(), QStringLiteral("ab"));
    EXPECT_FALSE(editor.undo());
    // Moves and selections are no changes.
    editor.pressKey('A', {.ctrl = true}, clipboard);
    EXPECT_FALSE(editor.undo());
}

TEST(SimEditor, PasteTurnsEveryLineEndIntoLf)
{
    SimEditor editor;
    // CRLF and a lone CR both become LF, and the caret ends after all six pasted characters.
    SimClipboardContent clipboard{true, QStringLiteral("a\r\nb\rc\n")};
    editor.pressKey('V', {.ctrl = true}, clipboard);
    EXPECT_EQ(editor.text(), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(editor.caret(), 6);
}

TEST(SimEditor, CopyAndPasteLeaveThingsAloneWithoutTextToWorkOn)
{
    SimEditor editor(QStringLiteral("abc"));
    SimClipboardContent clipboard; // holds no text
    editor.pressKey('V', {.ctrl = true}, clipboard);
    // Ctrl+V with no clipboard text and Ctrl+X with nothing selected both leave the text and
    // clipboard unchanged and record no undo step.
    editor.pressKey('X', {.ctrl = true}, clipboard);
    EXPECT_EQ(editor.text(), QStringLiteral("abc"));
    EXPECT_FALSE(clipboard.hasText);
    EXPECT_FALSE(editor.undo());
}

} // namespace
} // namespace sayo
