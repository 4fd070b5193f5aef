#include "PhraseKeys.h"

#include "dictation/SendKeys.h"
#include "text/WordSteps.h"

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

QString planKeys(const CaretPlan& plan)
{
    return wordSteps(plan.words) + wordSteps(plan.back) + CountedMove(plan.chars, true);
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
        SendPhraseKeys(ctx, planKeys(plan));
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

/// Left or Right with a selection only collapses it: no caret walk, cheap in every editor.
void collapseTo(const PhraseKeyContext& ctx, int from, int to)
{
    if (to != from)
        SendPhraseKeys(ctx, to > from ? QStringLiteral("{RIGHT}") : QStringLiteral("{LEFT}"));
}

/// Finds the selection's anchor by selecting from it to the document's start and copying, and collapses the caret
/// there. Returns where that is, or -1 when the copy does not match the text.
int collapseAtAnchor(const PhraseKeyContext& ctx, const QString& text)
{
    SendPhraseKeys(ctx, QStringLiteral("+^{HOME}"));
    const QString before = CaretText(CopySelection(ctx));
    if (!text.startsWith(before))
        return -1;
    SendPhraseKeys(ctx, before.isEmpty() ? QStringLiteral("^{HOME}") : QStringLiteral("{RIGHT}"));
    return static_cast<int>(before.size());
}

/// With the caret collapsed at a known place of text: selects [start, end) by moving to end, collapsing there,
/// and extending to start. Usually the likeliest style predicts both moves and one copy checks the result;
/// otherwise the caret is found again and each move is checked by a copy. True when the last copy showed exactly
/// that selection.
bool selectSpan(
    const PhraseKeyContext& ctx, const QString& text, int caret, int start, int end, std::vector<WordStepStyle> styles)
{
    SendPhraseKeys(ctx, planKeys(PlanCaretMove(styles.front(), text, caret, end)));
    collapseTo(ctx, caret, end);
    SendPhraseKeys(ctx, planKeys(PlanCaretMove(styles.front(), text, end, start)));
    if (CaretText(CopySelection(ctx)) == text.mid(start, end - start))
        return true;

    const int anchor = collapseAtAnchor(ctx, text);
    if (anchor < 0 || moveSelectionEnd(ctx, text, anchor, anchor, end, styles) != end)
        return false;
    collapseTo(ctx, anchor, end);
    return start == end || moveSelectionEnd(ctx, text, end, end, start, styles) == start;
}

std::vector<WordStepStyle> allStyles(bool qtFirst)
{
    if (qtFirst)
        return {WordStepStyle::Qt, WordStepStyle::SourceView, WordStepStyle::Pango};
    return {WordStepStyle::SourceView, WordStepStyle::Qt, WordStepStyle::Pango};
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
    return SendKeySequence(ctx.keys, ctx.trace, keys, ctx.guard);
}

QString CopySelection(const PhraseKeyContext& ctx)
{
    if ((ctx.guard && ctx.guard->aborted()) || !waitForIdleEditor(ctx.keys))
        return {};
    ctx.clipboard.clearClipboard();
    ctx.CopyInProgress = true;
    SendPhraseKeys(ctx, QStringLiteral("^c"));
    ctx.CopyInProgress = false;
    if (ctx.guard && ctx.guard->aborted())
        return {}; // no copy is coming: do not wait for one
    return readCopiedText(ctx.clipboard, ctx.keys);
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
    if (rest.isEmpty()) {
        // Nothing after the word, or a copy that never came (which would make the word look like the last one):
        // the whole text tells which.
        SendPhraseKeys(ctx, QStringLiteral("^{END}+^{HOME}"));
        const bool atEnd = CaretText(CopySelection(ctx)) == upToWord;
        SendPhraseKeys(ctx, QStringLiteral("{RIGHT}"));
        if (!atEnd)
            return {};
    }
    ctx.clipboard.clearClipboard();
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
    SavedClipboard saved(ctx.clipboard);
    const int caret = copied.selectionStart;
    if (caret < copied.text.size())
        SendPhraseKeys(ctx, QStringLiteral("{LEFT}")); // collapses the selection to its left end
    // Ctrl+Right stopping after a blank (in CopyFromClickedWord) is Qt's way; GTK editors stop at a word's end.
    const bool qtFirst = caret > 0 && copied.text[caret - 1].isSpace();
    return selectSpan(
        ctx, copied.text, caret, position.PhraseStart, position.PhraseStart + position.PhraseLen, allStyles(qtFirst));
}

void ReselectPhrase(const PhraseKeyContext& ctx, const ClickedPhrasePosition& position)
{
    SavedClipboard saved(ctx.clipboard);
    // Usually the phrase is still selected as it was located: then nothing needs to move.
    if (position.ClickedPhraseText.isEmpty() || CaretText(CopySelection(ctx)) == CaretText(position.ClickedPhraseText))
        return;
    const QString& text = position.EditorText;
    const int end = position.PhraseStart + position.PhraseLen;
    int caret = collapseAtAnchor(ctx, text);
    if (caret < 0) {
        SendPhraseKeys(ctx, QStringLiteral("^{HOME}"));
        caret = 0;
    }
    if (std::abs(static_cast<int>(text.size()) - end) < std::abs(caret - end)) {
        SendPhraseKeys(ctx, QStringLiteral("^{END}"));
        caret = static_cast<int>(text.size());
    }
    selectSpan(ctx, text, caret, position.PhraseStart, end, allStyles(false));
}

} // namespace sayo
