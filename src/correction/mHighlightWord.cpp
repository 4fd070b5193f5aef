/*
 * Selects words and inserts sub-alternates in the correction boxes. WordAtCaret finds a span
 * bounded only by spaces in plain text. The functions that take a box turn such spans, or the
 * inserted text, into QTextCursor edits and then set that cursor back on the box so the result
 * shows as its selection or caret.
 */
#include "mHighlightWord.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace sayo {

TextSpan WordAtCaret(const QString& text, int caret)
{
    const int n = static_cast<int>(text.size());
    // The caret is clamped first. For "ab cd", caret 10 scans back from 5 and gives start 3,
    // length 2 ("cd"); caret 2, on the space, scans back to 0 while end stops at once on the
    // space, so the span is "ab".
    int start = std::clamp(caret, 0, n);
    while (start > 0 && text[start - 1] != u' ')
        --start;
    int end = std::max(start, std::min(caret, n));
    while (end < n && text[end] != u' ')
        ++end;
    return TextSpan{start, end - start};
}

void HighlightWordAtCaret(QTextEdit& box)
{
    QTextCursor cursor = box.textCursor();
    // The selection's start is used, so with a selection the word around its left end is chosen.
    const TextSpan span = WordAtCaret(box.toPlainText(), cursor.selectionStart());
    cursor.setPosition(span.start);
    cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}

void MarkSpanBoldRed(QTextEdit& box, TextSpan span)
{
    const int n = static_cast<int>(box.toPlainText().size());
    QTextCursor cursor(box.document());
    // Both ends are clamped to the text length, so a span reaching past the end shrinks to what
    // exists.
    cursor.setPosition(std::clamp(span.start, 0, n));
    cursor.setPosition(std::clamp(span.start + span.length, 0, n), QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(255, 0, 0));
    // mergeCharFormat adds weight and colour and keeps the text's other formatting.
    cursor.mergeCharFormat(format);
    box.setTextCursor(cursor);
}

QString SpacedSubAlternate(const QString& text, int caret, const QString& t)
{
    const int c = std::clamp(caret, 0, static_cast<int>(text.size()));
    QString insert = t;
    // For text "ab" and t "x", caret 1 gives " x ", caret 2 gives " x", and caret 0 gives "x ".
    if (c > 0 && text[c - 1] != u' ')
        insert.prepend(u' ');
    if (c < text.size() && text[c] != u' ')
        insert.append(u' ');
    return insert;
}

void InsertSubAlternate(QTextEdit& box, const QString& t)
{
    if (t.isEmpty())
        return;
    QTextCursor cursor = box.textCursor();
    // A selection is replaced by t as it stands, with no spaces added.
    if (cursor.hasSelection())
        cursor.insertText(t);
    else
        cursor.insertText(SpacedSubAlternate(box.toPlainText(), cursor.position(), t));
    box.setTextCursor(cursor);
}

} // namespace sayo
