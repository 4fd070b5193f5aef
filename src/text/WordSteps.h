#pragma once

#include <QString>

namespace sayo {

// How editors move the caret by words (Ctrl+Left, Ctrl+Right). Locating a phrase moves by words because a plain
// arrow key costs a GTK editor time quadratic in the line's length, while a word step costs little at any length;
// every prediction made from these styles is checked by copying. Pure text functions: positions count UTF-16 units
// of text with LF line breaks.

/// The word-step rules of a family of editors.
enum class WordStepStyle {
    /// GtkSourceView (mousepad, gedit, pluma): Right skips blanks and line breaks, then a run of word or of
    /// punctuation characters, and stops at its end; Left the same way leftwards, stopping at the run's start.
    SourceView,
    /// QPlainTextEdit and the classic edit control: Right skips the run under the caret and the blanks after it and
    /// stops at the next run's start; Left stops at run starts; a line break is a stop of its own either way.
    Qt,
    /// A plain GtkTextView: Right stops at word ends, Left at word starts; punctuation is skipped like blanks.
    Pango,
};

/// Where one word step from pos lands in text: Ctrl+Right when forward, else Ctrl+Left. pos is clipped to text.
int WordStop(WordStepStyle style, const QString& text, int pos, bool forward);

/// A caret move: `words` word steps (positive right, negative left), then `back` word steps the other way, then
/// `chars` character steps (positive right).
struct CaretPlan {
    int words = 0;
    int back = 0;
    int chars = 0;
    bool operator==(const CaretPlan&) const = default;
};

/// The move from `from` to `to` in that style with the fewest character steps, then the fewest word steps.
CaretPlan PlanCaretMove(WordStepStyle style, const QString& text, int from, int to);

/// Where plan leads from `from` in that style (its character steps counted as one unit each).
int PlannedPosition(WordStepStyle style, const QString& text, int from, const CaretPlan& plan);

} // namespace sayo
