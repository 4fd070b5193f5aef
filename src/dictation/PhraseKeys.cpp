#include "PhraseKeys.h"

#include "dictation/SendKeys.h"
#include "dictation/clsKeyboard.h"
#include "platform/VirtualKeys.h"

#include <cstdlib>

namespace sayo {

namespace {

// The beginning of a phrase that MoveToPhraseStart compares: long enough to tell phrases apart, short enough that
// a very long first line does not cost thousands of extra keys.
constexpr int StartProbeLimit = 32;
// How far around the computed start MoveToPhraseStart looks when the beginning is not where it should be.
constexpr int StartSearchMargin = 24;
// ExtendToPhraseEnd moves the selection's end at most this far.
constexpr int EndSearchLimit = 5;

/// Where `expected` occurs in window nearest to index near, or -1.
int nearestOccurrence(const QString& window, const QString& expected, int near)
{
    int best = -1;
    for (qsizetype at = window.indexOf(expected); at >= 0; at = window.indexOf(expected, at + 1)) {
        if (best < 0 || std::abs(static_cast<int>(at) - near) < std::abs(best - near))
            best = static_cast<int>(at);
    }
    return best;
}

void releaseCtrl(const PhraseKeyContext& ctx)
{
    clsKeyboard(ctx.keys, ctx.clock).PressKeyVK(vk::Control, false, true, false);
}

/// The caret stands somewhere near the phrase's beginning (expected): copies a window of characters around it and
/// puts the caret on the nearest place where expected begins. Returns the characters moved left.
int searchPhraseStart(const PhraseKeyContext& ctx, const QString& expected)
{
    SendPhraseKeys(ctx, CountedMove(-StartSearchMargin, true));
    const int before = static_cast<int>(CaretText(CopySelection(ctx)).size()); // short at the document's start
    if (before > 0)
        SendPhraseKeys(ctx, QStringLiteral("{LEFT}"));
    const int span = before + static_cast<int>(expected.size()) + StartSearchMargin;
    SendPhraseKeys(ctx, CountedMove(span, true));
    const QString window = CaretText(CopySelection(ctx));
    if (!window.isEmpty())
        SendPhraseKeys(ctx, QStringLiteral("{LEFT}"));
    const int found = nearestOccurrence(window, expected, before);
    SendPhraseKeys(ctx, CountedMove(found >= 0 ? found : before, false));
    return found >= 0 ? before - found : 0;
}

/// Usually the caret already is at the phrase's start: one selection and one copy settle it, with far fewer arrow
/// keys than the checks that follow (each of which costs an editor such as mousepad more the longer the line).
/// Otherwise the caret goes back to where the selection began.
bool selectsPhraseFromCaret(const PhraseKeyContext& ctx, const ClickedPhrasePosition& position)
{
    const QString wanted = CaretText(position.ClickedPhraseText);
    if (wanted.isEmpty() || position.PhraseLen <= 0)
        return false;
    SavedClipboard saved(ctx.clipboard);
    SendPhraseKeys(ctx, CountedMove(position.PhraseLen, true));
    const QString seen = CaretText(CopySelection(ctx));
    if (seen == wanted)
        return true;
    if (!seen.isEmpty())
        SendPhraseKeys(ctx, QStringLiteral("{LEFT}"));
    return false;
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
    return SendKeySequence(ctx.keys, ctx.trace, keys);
}

QString CopySelection(const PhraseKeyContext& ctx)
{
    if (!waitForIdleEditor(ctx.keys))
        return {};
    ctx.clipboard.clearClipboard();
    ctx.CopyInProgress = true;
    SendPhraseKeys(ctx, QStringLiteral("^c"));
    ctx.CopyInProgress = false;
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

QString CopyFromClickedWord(const PhraseKeyContext& ctx)
{
    // Collapsing to the right end first makes the word start independent of the end the editor put the caret on.
    SendPhraseKeys(ctx, QStringLiteral("{RIGHT}^{LEFT}^{RIGHT}+^{HOME}"));
    const QString upToWord = CaretText(CopySelection(ctx));
    if (upToWord.isEmpty())
        return {}; // the editor never copied: the tail would not come either
    // Back to the selection's right end and left over the word alone: a few keys however long the document is.
    SendPhraseKeys(ctx, QStringLiteral("{RIGHT}"));
    SendPhraseKeys(ctx, CountedMove(OffsetOfLastWord(upToWord) - static_cast<int>(upToWord.size()), false));
    SendPhraseKeys(ctx, QStringLiteral("+^{END}"));
    const QString tail = CopySelection(ctx);
    ctx.clipboard.clearClipboard();
    return tail;
}

int MoveToPhraseStart(const PhraseKeyContext& ctx, const QString& phrase)
{
    const QString wanted = CaretText(phrase);
    if (wanted.isEmpty())
        return 0;
    SavedClipboard saved(ctx.clipboard);
    const int firstLine = CountInLine(wanted);
    // A phrase that starts with a line break is checked on that break alone.
    const QString expected = wanted.left(firstLine >= 1 ? std::min(firstLine, StartProbeLimit) : 1);

    SendPhraseKeys(ctx, CountedMove(static_cast<int>(expected.size()), true));
    const QString seen = CaretText(CopySelection(ctx));
    if (!seen.isEmpty())
        SendPhraseKeys(ctx, QStringLiteral("{LEFT}")); // back to where the selection began
    const int shift = seen == expected ? 0 : searchPhraseStart(ctx, expected);

    saved.restore();
    releaseCtrl(ctx);
    return shift;
}

int ExtendToPhraseEnd(const PhraseKeyContext& ctx, const QString& phrase)
{
    const QString wanted = CaretText(phrase);
    SavedClipboard saved(ctx.clipboard);
    QString seen = CaretText(CopySelection(ctx));
    int count = 0;
    for (int i = 0; i < EndSearchLimit && !seen.isEmpty() && seen != wanted; ++i) {
        int step = 0;
        if (seen.size() < wanted.size() && wanted.startsWith(seen))
            step = 1;
        else if (seen.size() > wanted.size() && seen.startsWith(wanted))
            step = -1;
        else
            break; // not the same text: moving the end cannot mend it
        SendPhraseKeys(ctx, CountedMove(step, true));
        const QString next = CaretText(CopySelection(ctx));
        if (next == seen)
            break; // the end of the document: nothing moved
        count += step;
        seen = next;
    }
    saved.restore();
    return count;
}

void SelectLocatedPhrase(const PhraseKeyContext& ctx, ClickedPhrasePosition& position)
{
    // The selection from the clicked word to the end collapses to the word: no walk back over the whole tail.
    SendPhraseKeys(ctx, QStringLiteral("{LEFT}"));
    SendPhraseKeys(ctx, CountedMove(-position.WordOffset, false));
    position.StartShift = 0;
    position.EndShift = 0;
    if (selectsPhraseFromCaret(ctx, position))
        return;
    position.StartShift = MoveToPhraseStart(ctx, position.ClickedPhraseText);
    SendPhraseKeys(ctx, CountedMove(position.PhraseLen, true));
    position.EndShift = ExtendToPhraseEnd(ctx, position.ClickedPhraseText);
}

void ReselectPhrase(const PhraseKeyContext& ctx, const ClickedPhrasePosition& position)
{
    {
        // Usually the phrase is still selected as it was located: then nothing needs to move.
        SavedClipboard saved(ctx.clipboard);
        if (!position.ClickedPhraseText.isEmpty()
            && CaretText(CopySelection(ctx)) == CaretText(position.ClickedPhraseText))
            return;
    }
    SendPhraseKeys(ctx, QStringLiteral("^{END}"));
    SendPhraseKeys(ctx, CountedMove(-position.ClickedTailLen, false));
    SendPhraseKeys(ctx, CountedMove(-position.WordOffset, false));
    SendPhraseKeys(ctx, CountedMove(-position.StartShift, false));
    SendPhraseKeys(ctx, CountedMove(position.PhraseLen, true));
    SendPhraseKeys(ctx, CountedMove(position.EndShift, true));
}

} // namespace sayo
