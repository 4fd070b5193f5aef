#include "PhraseKeys.h"

#include "dictation/SendKeys.h"
#include "dictation/WordSteps.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sayo {

namespace {

// The beginning of a phrase compared when the copied text does not hold the whole phrase near the computed start.
constexpr int StartProbeLimit = 32;
// How far around the computed start the phrase is looked for in the copied text.
constexpr int StartSearchMargin = 24;
// Moves (keys, then a copy) tried for each end of the selection.
constexpr int MaxMoveRounds = 4;

/// Where `expected` occurs in text nearest to index near, at most margin away, or -1.
int nearestOccurrence(const QString& text, const QString& expected, int near, int margin)
{
    int best = -1;
    const qsizetype from = std::max(0, near - margin);
    for (qsizetype at = text.indexOf(expected, from); at >= 0 && at <= near + margin;
         at = text.indexOf(expected, at + 1)) {
        if (best < 0 || std::abs(static_cast<int>(at) - near) < std::abs(best - near))
            best = static_cast<int>(at);
    }
    return best;
}

/// Where the phrase starts in the copied text: the whole phrase nearest the computed start, else its beginning.
int phraseStartIn(const QString& text, const QString& phrase, int computed)
{
    int found = nearestOccurrence(text, phrase, computed, StartSearchMargin);
    if (found < 0) {
        const int firstLine = CountInLine(phrase);
        found = nearestOccurrence(
            text, phrase.left(firstLine >= 1 ? std::min(firstLine, StartProbeLimit) : 1), computed, StartSearchMargin);
    }
    return found >= 0 ? found : computed;
}

QString wordSteps(int count)
{
    if (count == 0)
        return {};
    return QStringLiteral("+^{%1 %2}")
        .arg(count > 0 ? QStringLiteral("RIGHT") : QStringLiteral("LEFT"))
        .arg(std::abs(count));
}

/// Moves the selection's moving end from caret to target, the selection anchored at anchor: word steps planned
/// with the first style that has predicted every move so far, each move checked by a copy (which tells where the
/// caret went, given the text). Styles that mispredicted are dropped; with none left, character steps. Returns
/// where the caret ended, or -1 when a copy did not match the text.
int moveSelectionEnd(const PhraseKeyContext& ctx, const QString& text, int anchor, int caret, int target,
    std::vector<WordStepStyle>& styles)
{
    for (int round = 0; round < MaxMoveRounds && caret != target; ++round) {
        const CaretPlan plan
            = styles.empty() ? CaretPlan{0, 0, target - caret} : PlanCaretMove(styles.front(), text, caret, target);
        SendPhraseKeys(ctx, wordSteps(plan.words) + wordSteps(plan.back) + CountedMove(plan.chars, true));
        const QString seen = CaretText(CopySelection(ctx));
        const int n = static_cast<int>(seen.size());
        const bool right = text.mid(anchor, n) == seen;
        const bool left = anchor >= n && text.mid(anchor - n, n) == seen;
        if (!right && !left)
            return -1;
        const int at = right && (!left || target >= anchor) ? anchor + n : anchor - n;
        std::erase_if(styles, [&](WordStepStyle s) { return PlannedPosition(s, text, caret, plan) != at; });
        caret = at;
    }
    return caret;
}

/// With the caret collapsed at a known place of text: selects [start, end) by moving to end, collapsing there,
/// and extending to start. True when the last copy showed exactly that selection.
bool selectSpan(const PhraseKeyContext& ctx, const QString& text, int caret, int start, int end, bool qtFirst = false)
{
    std::vector<WordStepStyle> styles{WordStepStyle::SourceView, WordStepStyle::Qt, WordStepStyle::Pango};
    if (qtFirst)
        std::swap(styles[0], styles[1]);
    const int at = moveSelectionEnd(ctx, text, caret, caret, end, styles);
    if (at != end)
        return false;
    // Left or Right with a selection only collapses it: no caret walk, cheap in every editor.
    if (end != caret)
        SendPhraseKeys(ctx, end > caret ? QStringLiteral("{RIGHT}") : QStringLiteral("{LEFT}"));
    return start == end || moveSelectionEnd(ctx, text, end, end, start, styles) == start;
}

} // namespace

QString CaretText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

bool SendPhraseKeys(const PhraseKeyContext& ctx, const QString& keys)
{
    if (keys.isEmpty())
        return true;
    return SendKeySequence(ctx.desktop, ctx.trace, keys);
}

QString CopySelection(const PhraseKeyContext& ctx)
{
    if (!waitForIdleEditor(ctx.desktop))
        return {};
    ctx.desktop.clearClipboard();
    ctx.CopyInProgress = true;
    SendPhraseKeys(ctx, QStringLiteral("^c"));
    ctx.CopyInProgress = false;
    return readCopiedText(ctx.desktop);
}

QString CountedMove(int right, bool shift)
{
    if (right == 0)
        return {};
    const QString prefix = shift ? QStringLiteral("+") : QString();
    const QString key = right > 0 ? QStringLiteral("RIGHT") : QStringLiteral("LEFT");
    return QStringLiteral("%1{%2 %3}").arg(prefix, key).arg(std::abs(right));
}

CopiedEditorText CopyFromClickedWord(const PhraseKeyContext& ctx)
{
    // Collapsing to the right end first makes the word start independent of the end the editor put the caret on.
    SendPhraseKeys(ctx, QStringLiteral("{RIGHT}^{LEFT}^{RIGHT}+^{HOME}"));
    const QString upToWord = CaretText(CopySelection(ctx));
    if (upToWord.isEmpty())
        return {}; // the editor never copied: the rest would not come either
    // Back to the selection's right end, and from there to the document's end.
    SendPhraseKeys(ctx, QStringLiteral("{RIGHT}+^{END}"));
    const QString rest = CaretText(CopySelection(ctx));
    ctx.desktop.clearClipboard();
    CopiedEditorText copied;
    copied.text = upToWord + rest;
    copied.wordStart = OffsetOfLastWord(upToWord);
    copied.selectionStart = static_cast<int>(upToWord.size());
    return copied;
}

bool SelectLocatedPhrase(const PhraseKeyContext& ctx, ClickedPhrasePosition& position, const CopiedEditorText& copied)
{
    const QString phrase = CaretText(position.ClickedPhraseText);
    const int computed = copied.wordStart - position.WordOffset;
    position.EditorText = copied.text;
    position.PhraseStart = phraseStartIn(copied.text, phrase, computed);
    position.StartShift = computed - position.PhraseStart;
    if (phrase.isEmpty() || copied.text.isEmpty())
        return false;
    SavedClipboard saved(ctx.desktop);
    const int caret = copied.selectionStart;
    if (caret < copied.text.size())
        SendPhraseKeys(ctx, QStringLiteral("{LEFT}")); // collapses the selection to its left end
    // Ctrl+Right stopping after a blank (in CopyFromClickedWord) is Qt's way; GTK editors stop at a word's end.
    const bool qtFirst = caret > 0 && copied.text[caret - 1].isSpace();
    return selectSpan(
        ctx, copied.text, caret, position.PhraseStart, position.PhraseStart + position.PhraseLen, qtFirst);
}

void ReselectPhrase(const PhraseKeyContext& ctx, const ClickedPhrasePosition& position)
{
    SavedClipboard saved(ctx.desktop);
    // Usually the phrase is still selected as it was located: then nothing needs to move.
    if (position.ClickedPhraseText.isEmpty() || CaretText(CopySelection(ctx)) == CaretText(position.ClickedPhraseText))
        return;
    const QString& text = position.EditorText;
    // The selection's anchor: the copy from it to the document's start tells where it is.
    SendPhraseKeys(ctx, QStringLiteral("+^{HOME}"));
    const QString before = CaretText(CopySelection(ctx));
    if (before.isEmpty() || !text.startsWith(before)) {
        SendPhraseKeys(ctx, QStringLiteral("^{HOME}"));
        selectSpan(ctx, text, 0, position.PhraseStart, position.PhraseStart + position.PhraseLen);
        return;
    }
    SendPhraseKeys(ctx, QStringLiteral("{RIGHT}"));
    const int end = position.PhraseStart + position.PhraseLen;
    int caret = static_cast<int>(before.size());
    if (std::abs(static_cast<int>(text.size()) - end) < std::abs(caret - end)) {
        SendPhraseKeys(ctx, QStringLiteral("^{END}"));
        caret = static_cast<int>(text.size());
    }
    selectSpan(ctx, text, caret, position.PhraseStart, end);
}

} // namespace sayo
