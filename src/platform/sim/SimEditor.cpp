/*
 * Implements the simulated edit control. Keys go through pressKey, which tries caret moves, then
 * editing keys, then Ctrl commands, and keyDown falls back to typing the US-layout character.
 * Every change to the text passes through replaceSelection, which pushes the prior text onto a
 * bounded undo stack first, so undo and its caret rule live in one place. Word stops and
 * double-click selection share one four-way character classification, and line ends become LF
 * wherever text enters, so positions are UTF-16 offsets into LF-only text.
 */
#include "SimEditor.h"

#include "UsKeyboardLayout.h"
#include "platform/VirtualKeys.h"

namespace sayo {
namespace {

enum class CharClass { Word, Punctuation, Blank, LineBreak };

// LF is tested before isSpace because QChar::isSpace is also true for LF; in the other order line
// breaks would count as blanks and word moves would run across them.
CharClass classOf(QChar c)
{
    if (c == u'\n')
        return CharClass::LineBreak;
    if (c.isSpace())
        return CharClass::Blank;
    if (c.isLetterOrNumber() || c.isMark() || c == u'_')
        return CharClass::Word;
    return CharClass::Punctuation;
}

// CR LF is replaced before lone CR so each pair becomes one LF: "a\r\nb\rc" gives "a\nb\nc", where
// the other order would give "a\n\nb\nc".
QString withLfLineEnds(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// Enough history for any test or scenario, without letting it grow forever.
constexpr size_t MaxUndoSteps = 1000;

} // namespace

SimEditor::SimEditor(const QString& text)
{
    setText(text);
}

void SimEditor::setText(const QString& text)
{
    m_text = withLfLineEnds(text);
    // The history is dropped too, so undo can never bring back text from before setText.
    m_caret = m_anchor = 0;
    m_preferredColumn = -1;
    m_undo.clear();
}

void SimEditor::setSelection(int anchor, int caret)
{
    const int n = static_cast<int>(m_text.size());
    m_anchor = std::clamp(anchor, 0, n);
    m_caret = std::clamp(caret, 0, n);
    m_preferredColumn = -1;
}

// Example "foo, bar": from 0 the word run ends at 3 and no blanks follow, so 3; from 3 the
// punctuation run ends at 4 and the blank is skipped, so 5. Blank skipping halts at LF, whose
// class is LineBreak.
int SimEditor::nextWordStop(const QString& text, int pos)
{
    const int n = static_cast<int>(text.size());
    pos = std::clamp(pos, 0, n);
    if (pos == n)
        return n;
    if (text[pos] == u'\n')
        return pos + 1;
    const CharClass run = classOf(text[pos]);
    while (pos < n && classOf(text[pos]) == run)
        ++pos;
    while (pos < n && classOf(text[pos]) == CharClass::Blank)
        ++pos;
    return pos;
}

int SimEditor::previousWordStop(const QString& text, int pos)
{
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    if (pos == 0)
        return 0;
    if (text[pos - 1] == u'\n')
        return pos - 1;
    while (pos > 0 && classOf(text[pos - 1]) == CharClass::Blank)
        --pos;
    if (pos == 0)
        return 0;
    const CharClass run = classOf(text[pos - 1]);
    // Only reached when blanks were skipped up to an LF: in "a\n  b" from 4 the blanks lead back
    // to 2, text[1] is LF, so the move stops at 2 without crossing the line break.
    if (run == CharClass::LineBreak)
        return pos;
    while (pos > 0 && classOf(text[pos - 1]) == run)
        --pos;
    return pos;
}

// Alt chords are left to the caller. Ctrl+Left and the like are taken by moveKey before
// ctrlCommand, which only sees keys neither earlier step handled.
bool SimEditor::pressKey(int vk, Modifiers mods, SimClipboardContent& clipboard)
{
    if (mods.alt)
        return false;
    if (moveKey(vk, mods) || editKey(vk, mods, clipboard))
        return true;
    return mods.ctrl && ctrlCommand(vk, clipboard);
}

bool SimEditor::moveKey(int vk, Modifiers mods)
{
    const int n = static_cast<int>(m_text.size());
    // Plain Left/Right with a selection jumps to its edge instead of stepping; with Shift or Ctrl
    // the caret moves from its own position. Home and End ignore this.
    const bool collapse = !mods.shift && !mods.ctrl && m_caret != m_anchor;
    int target = m_caret;
    switch (vk) {
    case vk::Left:
        if (collapse)
            target = selectionStart();
        else
            target = mods.ctrl ? previousWordStop(m_text, m_caret) : std::max(0, m_caret - 1);
        break;
    case vk::Right:
        if (collapse)
            target = selectionStart() + selectionLength();
        else
            target = mods.ctrl ? nextWordStop(m_text, m_caret) : std::min(n, m_caret + 1);
        break;
    case vk::Home: target = mods.ctrl ? 0 : lineStart(m_caret); break;
    case vk::End: target = mods.ctrl ? n : lineEnd(m_caret); break;
    case vk::Up:
    case vk::Down: {
        target = verticalTarget(vk);
        // moveCaret resets the preferred column, so it is saved and put back: after Up from column
        // 6 onto a 2-character line, the next Down still aims for column 6.
        const int column = m_preferredColumn;
        moveCaret(target, mods.shift);
        m_preferredColumn = column;
        return true;
    }
    default: return false;
    }
    moveCaret(target, mods.shift);
    return true;
}

bool SimEditor::editKey(int vk, Modifiers mods, SimClipboardContent& clipboard)
{
    const bool hasSelection = m_caret != m_anchor;
    switch (vk) {
    case vk::Back:
        if (hasSelection)
            replaceSelection({});
        else
            deleteRange(mods.ctrl ? previousWordStop(m_text, m_caret) : std::max(0, m_caret - 1), m_caret);
        return true;
    case vk::Delete:
        if (hasSelection)
            replaceSelection({});
        else
            deleteRange(m_caret, mods.ctrl ? nextWordStop(m_text, m_caret) : std::min(int(m_text.size()), m_caret + 1));
        return true;
    // Goes through typeText, so Enter replaces a selection and forms one undo step.
    case vk::Return: typeText(QStringLiteral("\n")); return true;
    case vk::Tab:
        if (mods.ctrl)
            return false; // Ctrl+Tab belongs to the window, not the text
        typeText(QStringLiteral("\t"));
        return true;
    default: return false;
    }
}

bool SimEditor::ctrlCommand(int vk, SimClipboardContent& clipboard)
{
    switch (vk) {
    case 'A':
        m_anchor = 0;
        m_caret = static_cast<int>(m_text.size());
        m_preferredColumn = -1;
        return true;
    case 'C':
    case 'X':
        // Standard edit controls leave the clipboard alone when nothing is selected.
        if (m_caret != m_anchor) {
            // The copy carries no other formats, so an image or hint offered earlier is gone
            // afterwards.
            clipboard = {true, selectedText()};
            if (vk == 'X')
                replaceSelection({});
        }
        return true;
    case 'V':
        // Without text the key is still consumed and nothing changes.
        if (clipboard.hasText)
            replaceSelection(withLfLineEnds(clipboard.text));
        return true;
    // Returns true even with an empty history, so Ctrl+Z never falls through to typing.
    case 'Z': undo(); return true;
    default: return false;
    }
}

void SimEditor::keyDown(int vk, Modifiers mods, bool shiftLevel, SimClipboardContent& clipboard)
{
    // The caller passes shiftLevel separately from mods.shift so that Caps Lock can flip letters;
    // unhandled Ctrl or Alt chords type nothing.
    if (pressKey(vk, mods, clipboard) || mods.ctrl || mods.alt)
        return;
    const QChar c = uslayout::typedChar(vk, shiftLevel);
    if (!c.isNull())
        typeText(QString(c));
}

void SimEditor::typeText(const QString& text)
{
    const QString normalized = withLfLineEnds(text);
    // Empty input is skipped so it leaves no empty undo step.
    if (!normalized.isEmpty())
        replaceSelection(normalized);
}

void SimEditor::clickAt(int pos)
{
    setSelection(pos, pos);
}

void SimEditor::selectWordAt(int pos)
{
    const int n = static_cast<int>(m_text.size());
    pos = std::clamp(pos, 0, n);
    int at = pos;
    // In "ab cd\n" at 5 (the LF) the run before it is used: at becomes 4 and "cd" (3 to 5) is
    // selected. On an empty line there is no run, and the caret is only placed.
    if (at == n || m_text[at] == u'\n') {
        // Past the end of a line the pointer still hits that line's last run.
        if (at == 0 || m_text[at - 1] == u'\n') {
            clickAt(pos);
            return;
        }
        --at;
    }
    const CharClass run = classOf(m_text[at]);
    int start = at;
    while (start > 0 && classOf(m_text[start - 1]) == run)
        --start;
    int end = at + 1;
    while (end < n && classOf(m_text[end]) == run)
        ++end;
    setSelection(start, end);
}

bool SimEditor::undo()
{
    if (m_undo.empty())
        return false;
    State& prior = m_undo.back();
    m_text = std::move(prior.text);
    m_caret = m_anchor = prior.caret;
    m_preferredColumn = -1;
    m_undo.pop_back();
    return true;
}

int SimEditor::lineStart(int pos) const
{
    // lastIndexOf from pos-1 finds the LF before pos; with none it yields -1, so 0. In "ab\ncd",
    // pos 4 gives 3.
    return pos == 0 ? 0 : static_cast<int>(m_text.lastIndexOf(u'\n', pos - 1)) + 1;
}

int SimEditor::lineEnd(int pos) const
{
    // At an LF itself, pos is returned.
    const qsizetype lf = m_text.indexOf(u'\n', pos);
    return lf < 0 ? static_cast<int>(m_text.size()) : static_cast<int>(lf);
}

// The column is fixed on the first vertical move only. In "ab\nlonger" with the caret at 9 (column
// 6), Up gives min(0+6, 2)=2; a following Down gives min(2+1+6, 9)=9, back at column 6.
int SimEditor::verticalTarget(int vk)
{
    const int start = lineStart(m_caret);
    if (m_preferredColumn < 0)
        m_preferredColumn = m_caret - start;
    if (vk == vk::Up) {
        if (start == 0)
            return 0;
        const int above = lineStart(start - 1);
        return std::min(above + m_preferredColumn, start - 1);
    }
    const int end = lineEnd(m_caret);
    // On the last line Down goes to the end of the text.
    if (end == static_cast<int>(m_text.size()))
        return end;
    return std::min(end + 1 + m_preferredColumn, lineEnd(end + 1));
}

void SimEditor::moveCaret(int pos, bool extend)
{
    m_caret = pos;
    if (!extend)
        m_anchor = pos;
    m_preferredColumn = -1;
}

void SimEditor::replaceSelection(const QString& with)
{
    const int start = selectionStart();
    const int length = selectionLength();
    // A replacement that changes nothing returns early so it adds no undo step.
    if (length == 0 && with.isEmpty())
        return;
    // The caret undo restores sits after the replaced text: typing "x" over "abc" at 2 stores
    // caret 5, right after the "abc" that undo brings back.
    pushUndo(start + length);
    m_text.replace(start, length, with);
    m_caret = m_anchor = start + static_cast<int>(with.size());
    m_preferredColumn = -1;
}

void SimEditor::deleteRange(int from, int to)
{
    if (from >= to)
        return;
    m_anchor = from;
    m_caret = to;
    replaceSelection({});
}

void SimEditor::pushUndo(int caretAfterUndo)
{
    // At MaxUndoSteps the oldest step is dropped before the new one is added.
    if (m_undo.size() >= MaxUndoSteps)
        m_undo.erase(m_undo.begin());
    m_undo.push_back({m_text, caretAfterUndo});
}

} // namespace sayo
