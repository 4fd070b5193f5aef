#pragma once

// How a standard plain-text editor answers the keys Sayo sends, as one table
// that any editor can be held against: the simulated edit control here, and
// real editors on a real desktop. Each row starts from a text (LF line ends)
// with the caret and the selection anchor at the given positions, sends the
// keys in Sayo's key notation, and expects the text, the caret and the
// selection (start and length) afterwards. Positions count characters.
//
// Rows that touch the clipboard copy or cut first, so they do not depend on
// what the clipboard held before. Undo rows undo exactly one change, since
// editors differ in how they merge consecutive typing into undo steps.

namespace sayo::testsupport {

struct EditorKeyCase {
    const char* text;
    int caret;
    int anchor;
    const char* keys;
    const char* expectedText;
    int expectedCaret;
    int expectedSelectionStart;
    int expectedSelectionLength;
};

// clang-format off
inline constexpr EditorKeyCase EditorKeyTable[] = {
    // Typed characters, with Shift, replacing the selection.
    {"", 0, 0, "Hi, you!", "Hi, you!", 8, 8, 0},
    {"ab", 1, 1, "+x", "aXb", 2, 2, 0},
    {"hello world", 11, 6, "there", "hello there", 11, 11, 0},

    // Left and Right: stop at the ends, cross line breaks, collapse a selection.
    {"abc", 3, 3, "{LEFT}", "abc", 2, 2, 0},
    {"abc", 0, 0, "{LEFT}", "abc", 0, 0, 0},
    {"abc", 0, 0, "{RIGHT 2}", "abc", 2, 2, 0},
    {"abc", 3, 3, "{RIGHT}", "abc", 3, 3, 0},
    {"a\nb", 1, 1, "{RIGHT}", "a\nb", 2, 2, 0},
    {"a\nb", 2, 2, "{LEFT}", "a\nb", 1, 1, 0},
    {"hello world", 7, 2, "{LEFT}", "hello world", 2, 2, 0},
    {"hello world", 2, 7, "{RIGHT}", "hello world", 7, 7, 0},
    {"abc", 0, 0, "{RIGHT 0}", "abc", 0, 0, 0},

    // Shift extends from the anchor, shrinks, and crosses it.
    {"hello", 5, 5, "+{LEFT 2}", "hello", 3, 3, 2},
    {"hello", 1, 1, "+{RIGHT}+{RIGHT}", "hello", 3, 1, 2},
    {"hello", 4, 1, "+{LEFT}", "hello", 3, 1, 2},
    {"hello", 3, 2, "+{LEFT 2}", "hello", 1, 1, 1},

    // Up and Down keep the column, clipped on short lines; nothing happens on
    // the first or last line.
    {"abcdef\nx\nabcdef", 5, 5, "{DOWN}", "abcdef\nx\nabcdef", 8, 8, 0},
    {"abcdef\nx\nabcdef", 5, 5, "{DOWN 2}", "abcdef\nx\nabcdef", 14, 14, 0},
    {"abc\ndefgh", 7, 7, "{UP}", "abc\ndefgh", 3, 3, 0},
    {"abc\ndefgh", 2, 2, "{UP}", "abc\ndefgh", 0, 0, 0},
    {"abc\ndefgh", 6, 6, "{DOWN}", "abc\ndefgh", 9, 9, 0},
    {"abc\ndefgh", 1, 1, "+{DOWN}", "abc\ndefgh", 5, 1, 4},

    // Home and End of the line; Ctrl for the document.
    {"ab\ncd", 4, 4, "{HOME}", "ab\ncd", 3, 3, 0},
    {"ab\ncd", 0, 0, "{END}", "ab\ncd", 2, 2, 0},
    {"ab\ncd", 4, 4, "+{HOME}", "ab\ncd", 3, 3, 1},
    {"ab\ncd", 1, 1, "+{END}", "ab\ncd", 2, 1, 1},
    {"ab\ncd", 1, 1, "^{END}", "ab\ncd", 5, 5, 0},
    {"ab\ncd", 4, 4, "^{HOME}", "ab\ncd", 0, 0, 0},
    {"ab\ncd", 4, 4, "+^{HOME}", "ab\ncd", 0, 0, 4},
    {"ab\ncd", 1, 1, "^+{END}", "ab\ncd", 5, 1, 4},
    {"ab\ncd", 1, 1, "^(+{END})", "ab\ncd", 5, 1, 4},

    // Word moves: punctuation runs are words of their own, blanks after a
    // word are skipped, and every line break is a stop.
    {"foo, bar.baz", 0, 0, "^{RIGHT}", "foo, bar.baz", 3, 3, 0},
    {"foo, bar.baz", 0, 0, "^{RIGHT 2}", "foo, bar.baz", 5, 5, 0},
    {"foo, bar.baz", 0, 0, "^{RIGHT 4}", "foo, bar.baz", 9, 9, 0},
    {"foo, bar.baz", 12, 12, "^{LEFT}", "foo, bar.baz", 9, 9, 0},
    {"foo, bar.baz", 12, 12, "^{LEFT 3}", "foo, bar.baz", 5, 5, 0},
    {"foo, bar.baz", 12, 12, "^{LEFT 4}", "foo, bar.baz", 3, 3, 0},
    {"it's done", 0, 0, "^{RIGHT 2}", "it's done", 3, 3, 0},
    {"one two  three", 0, 0, "^{RIGHT 2}", "one two  three", 9, 9, 0},
    {"one\ntwo\n\nthree", 0, 0, "^{RIGHT}", "one\ntwo\n\nthree", 3, 3, 0},
    {"one\ntwo\n\nthree", 0, 0, "^{RIGHT 2}", "one\ntwo\n\nthree", 4, 4, 0},
    {"one\ntwo\n\nthree", 7, 7, "^{RIGHT 2}", "one\ntwo\n\nthree", 9, 9, 0},
    {"one\ntwo\n\nthree", 9, 9, "^{LEFT}", "one\ntwo\n\nthree", 8, 8, 0},
    {"one\ntwo\n\nthree", 4, 4, "^{LEFT}", "one\ntwo\n\nthree", 3, 3, 0},
    {"end.  \n  next", 3, 3, "^{RIGHT}", "end.  \n  next", 6, 6, 0},
    {"end.  \n  next", 9, 9, "^{LEFT}", "end.  \n  next", 7, 7, 0},
    {"end.  \n  next", 6, 6, "^{LEFT}", "end.  \n  next", 3, 3, 0},
    {"one two", 0, 0, "+^{RIGHT}", "one two", 4, 0, 4},
    {"one two", 7, 7, "^+{LEFT}", "one two", 4, 4, 3},
    {"hello world", 2, 7, "^{RIGHT}", "hello world", 6, 6, 0},

    // Backspace and Delete: one character, the selection, or nothing at the ends.
    {"abc", 3, 3, "{BACKSPACE}", "ab", 2, 2, 0},
    {"abc", 0, 0, "{BACKSPACE}", "abc", 0, 0, 0},
    {"abc", 0, 0, "{DEL}", "bc", 0, 0, 0},
    {"abc", 3, 3, "{DEL}", "abc", 3, 3, 0},
    {"a\nb", 2, 2, "{BACKSPACE}", "ab", 1, 1, 0},
    {"hello world", 11, 6, "{BACKSPACE}", "hello ", 6, 6, 0},
    {"hello world", 0, 5, "{DEL}", " world", 0, 0, 0},

    // Enter inserts a line break, replacing the selection.
    {"ab", 1, 1, "{ENTER}", "a\nb", 2, 2, 0},
    {"abc", 1, 2, "{ENTER}", "a\nc", 2, 2, 0},

    // Ctrl+A, and the clipboard keys.
    {"ab\ncd", 1, 1, "^a", "ab\ncd", 5, 0, 5},
    {"hello", 0, 0, "+{END}^c{END}^v", "hellohello", 10, 10, 0},
    {"ab", 0, 0, "+{END}^c{HOME}^c{END}^v", "abab", 4, 4, 0},
    {"hello world", 0, 0, "+^{RIGHT}^x", "world", 0, 0, 0},
    {"hello world", 0, 0, "+^{RIGHT}^x^{END}^v", "worldhello ", 11, 11, 0},
    {"one two", 0, 0, "+^{RIGHT}^c^{END}+{LEFT 3}^v", "one one ", 8, 8, 0},
    {"a\nb", 0, 0, "^a^c^{END}{ENTER}^v", "a\nb\na\nb", 7, 7, 0},

    // Ctrl+Z undoes one change and leaves the caret after what it brought back.
    {"ab", 2, 2, "+{HOME}^c{END}^v^z", "ab", 2, 2, 0},
    {"hello world", 0, 0, "+^{RIGHT}^x^z", "hello world", 6, 6, 0},
    {"abc", 0, 0, "{DEL}^z", "abc", 1, 1, 0},
};
// clang-format on

} // namespace sayo::testsupport
