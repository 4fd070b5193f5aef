#pragma once

#include "text/GhostDocument.h"

#include <QString>

class QTextEdit;

namespace sayo {

// Word selection and sub-alternate insertion in the correction windows' boxes. GUI thread for the functions that
// take a box; the text functions are pure. Nothing throws.

/// The word around caret: back to the character after the nearest space (or the start), forward to the next
/// space (or the end). Only spaces end a word; line breaks belong to it.
TextSpan WordAtCaret(const QString& text, int caret);

/// Selects the word at the box's caret (WordAtCaret).
void HighlightWordAtCaret(QTextEdit& box);

/// Selects span of the box and makes it bold and red, leaving it selected.
void MarkSpanBoldRed(QTextEdit& box, TextSpan span);

/// The text to insert for a sub-alternate t at caret of text, when nothing is selected: a leading space unless the
/// caret is at the start or after a space, a trailing space unless it is at the end or before a space.
QString SpacedSubAlternate(const QString& text, int caret, const QString& t);

/// Inserts a sub-alternate into the box: it replaces the selection, or goes in at the caret with
/// SpacedSubAlternate's spacing. An empty t changes nothing.
void InsertSubAlternate(QTextEdit& box, const QString& t);

} // namespace sayo
