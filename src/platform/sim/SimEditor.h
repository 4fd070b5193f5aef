#pragma once

#include "platform/Clipboard.h"

#include <QString>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sayo {

// The simulated desktop's edit control: a plain-text, single-document editor
// without widgets. Text uses LF line ends; positions count UTF-16 units.
//
// Word moves follow QPlainTextEdit (checked against Qt 6.4), which is also
// how the classic Notepad edit control moves. Characters fall into four
// classes: word (letters, digits, marks, '_'), punctuation (anything else
// visible), blank (white space other than LF) and line break (LF).
//
//   Ctrl+Right: at a line break, step over it and stop. Otherwise skip the run
//               of the class under the caret (word, punctuation or blank),
//               then any blanks; line breaks always stop the move.
//   Ctrl+Left:  right after a line break, step back over it and stop.
//               Otherwise skip blanks to the left (not over a line break),
//               then the run of word or punctuation characters before that.
//
//   "foo, bar.baz"     Ctrl+Right from 0: 3 5 8 9 12    Ctrl+Left from 12: 9 8 5 3 0
//   "it's done"        Ctrl+Right from 0: 2 3 5 9       Ctrl+Left from 9: 5 3 2 0
//   "one\ntwo\n\nx"    Ctrl+Right from 0: 3 4 7 8 9 10  Ctrl+Left from 10: 9 8 7 4 3 0
//   "end.  \n  next"   Ctrl+Right from 0: 3 6 7 9 13    Ctrl+Left from 13: 9 7 6 3 0
//
// A mouse double-click selects the run of the class under the pointer (the
// word, the punctuation run or the blanks); at a line end, the run before it.
//
// Up/Down keep the column where the vertical move started (clipped on shorter
// lines) until another key moves the caret; Up on the first line goes to the
// start of the text and Down on the last line to its end, as GTK and Qt editors do. Each change of the text is one undo
// step; undo puts the caret after the text it brings back, without a selection (as QPlainTextEdit does).

/// The clipboard as the editor sees it: its text, and the formats other than text that its owner offered (an
/// image, or Sayo's hint to clipboard managers), which an editor's copy replaces.
struct SimClipboardContent {
    bool hasText = false;
    QString text;
    std::vector<ClipboardFormat> other{};
    friend bool operator==(const SimClipboardContent&, const SimClipboardContent&) = default;
};

class SimEditor {
public:
    struct Modifiers {
        bool shift = false;
        bool ctrl = false;
        bool alt = false;
    };

    explicit SimEditor(const QString& text = {});

    const QString& text() const { return m_text; }
    int caret() const { return m_caret; }
    int anchor() const { return m_anchor; }
    int selectionStart() const { return std::min(m_caret, m_anchor); }
    int selectionLength() const { return std::abs(m_caret - m_anchor); }
    QString selectedText() const { return m_text.mid(selectionStart(), selectionLength()); }

    /// Replaces the whole text (CR LF and CR become LF); caret at 0, no undo history.
    void setText(const QString& text);
    /// Selects from anchor to caret, both clipped to the text.
    void setSelection(int anchor, int caret);

    /// One key-down of an editing, moving or Ctrl command key (virtual-key
    /// code). Returns false when the key is none of those, so the caller can
    /// type its character instead.
    bool pressKey(int vk, Modifiers mods, SimClipboardContent& clipboard);
    /// A key down as the edit control takes it: its editing keys (pressKey), else, without Control and Alt, the
    /// character the US layout types for vk at that shift level.
    void keyDown(int vk, Modifiers mods, bool shiftLevel, SimClipboardContent& clipboard);
    /// Types text (one or more characters), replacing the selection.
    void typeText(const QString& text);
    /// A single click: the caret goes to pos, the selection collapses.
    void clickAt(int pos);
    /// A double-click: selects the run at pos as described above.
    void selectWordAt(int pos);
    /// Restores the state before the last change; false when there is none.
    bool undo();

    /// Where Ctrl+Right / Ctrl+Left from pos land in text.
    static int nextWordStop(const QString& text, int pos);
    static int previousWordStop(const QString& text, int pos);

private:
    struct State {
        QString text;
        int caret = 0; // where undo leaves the caret: after the text it brings back
    };

    bool moveKey(int vk, Modifiers mods);
    bool editKey(int vk, Modifiers mods, SimClipboardContent& clipboard);
    bool ctrlCommand(int vk, SimClipboardContent& clipboard);
    int lineStart(int pos) const;
    int lineEnd(int pos) const;
    int verticalTarget(int vk);
    void moveCaret(int pos, bool extend);
    void replaceSelection(const QString& with);
    void deleteRange(int from, int to);
    void pushUndo(int caretAfterUndo);

    QString m_text;
    int m_caret = 0;
    int m_anchor = 0;
    int m_preferredColumn = -1; // column kept across Up/Down; -1 when none
    std::vector<State> m_undo;
};

} // namespace sayo
