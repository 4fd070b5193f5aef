#include "mDoubleClick.h"

#include "core/App.h"
#include "correction/frmDicAlternates.h"
#include "correction/frmWordNotFound.h"
#include "dictation/DictationSession.h"
#include "dictation/DictationTextBox.h"
#include "dictation/PhraseKeys.h"
#include "dictation/frmFreeDic.h"
#include "dictation/mDictation.h"
#include "dictation/mHookKeyboard.h"
#include "dictation/mSendDictationText.h"
#include "text/CleanPhraseText.h"
#include "text/DeliveryText.h"
#include "text/ReplacementSpacing.h"

#include <cstdlib>

namespace sayo {

namespace {

constexpr int LocateDelayMs = 100;
// Two presses farther apart than this are two single clicks, as the desktop's own double-click test has it.
constexpr int ClickSlopPixels = 4;

bool forPad(const DictationSession& s)
{
    return s.DictationWindow == DictationWindowKind::Pad;
}

/// Keys may go to the editor: the pad is Sayo's own window; another application's editor must be in front.
bool targetInFront(App& app)
{
    const DictationSession& s = app.dictation();
    return forPad(s) || (s.TargetWindow != 0 && app.windows().foreground() == s.TargetWindow);
}

/// A stored phrase that a click can lead to: it has visible text and was not deleted by a correction.
bool isClickablePhrase(const QString& phrase)
{
    return !phrase.trimmed().isEmpty() && phrase != QLatin1String(EmptyPhraseMarker);
}

/// The clicked word was not dictated in this session: the selection made while looking goes, the notice shows.
void showWordNotFound(App& app, const PhraseKeyContext& ctx)
{
    DictationSession& s = app.dictation();
    SendPhraseKeys(ctx, QStringLiteral("{LEFT}"));
    app.form<frmWordNotFound>().showNotice();
    app.unloadForm(QString::fromLatin1(frmDicAlternates::FormName));
    s.DicCorrectionOpen = false;
    LockDictationEditor(app);
    app.windows().lockWindowUpdate(0);
}

/// A correction's keys: an operation that ends at the first sequence finding another window in front.
mDictation::TargetKeys correctionKeys(App& app)
{
    return mDictation::TargetKeys(app, [&app] { return targetInFront(app); });
}

/// The locating keys were aborted: no window opens, and the editor is locked again as it was.
void dropCorrection(App& app)
{
    app.trace(QStringLiteral("correction dropped"));
    app.dictation().DicCorrectionOpen = false;
    app.windows().lockWindowUpdate(0);
    LockDictationEditor(app);
}

/// An Accept's keys were aborted after its cut: the old phrase is out of the document and the new one never came,
/// so the user gets the new text to type it.
void reportLostCorrection(App& app, const QString& newText)
{
    app.notifier().messageBox(MsgIcon::Exclamation, QStringLiteral("Correction Stopped"),
        QStringLiteral("Another window came to the front, or a key was held down, while this correction was typed, "
                       "so dictation has stopped. The old phrase was already cut from the document; the new one "
                       "was not typed:\r\r%1")
            .arg(newText.trimmed()),
        MsgButtons::OK);
}

void onDoubleClickTimer(App& app)
{
    DoubleClickState& d = app.dictation().doubleClick;
    d.ClickCount = 0;
    if (d.tmrDBlClick)
        d.tmrDBlClick->setEnabled(false);
}

void onLocateTimer(App& app)
{
    DictationSession& s = app.dictation();
    if (s.doubleClick.tmrCallMouseHook)
        s.doubleClick.tmrCallMouseHook->setEnabled(false);
    if (s.TargetEditorKind_ == TargetEditorKind::Other)
        LocateClickedPhrase(app);
}

} // namespace

PhraseKeyContext phraseKeyContext(App& app)
{
    return PhraseKeyContext{app.keys(), app.clipboard(), app.platform.trace, app.clock(), app.flags.CopyInProgress,
        &app.dictation().keyGuard};
}

void LockDictationEditor(App& app)
{
    DictationSession& s = app.dictation();
    if (forPad(s)) {
        if (s.padTextBox)
            s.padTextBox->setTypingLocked(true);
        return;
    }
    mHookKeyboard::SetKeyboardLock(app.keyLock(), app.keyboardLock, true, false);
}

void UnlockDictationEditor(App& app)
{
    DictationSession& s = app.dictation();
    if (forPad(s)) {
        if (s.padTextBox)
            s.padTextBox->setTypingLocked(false);
        return;
    }
    mHookKeyboard::SetKeyboardLock(app.keyLock(), app.keyboardLock, false, false);
}

void StartDoubleClickHook(App& app)
{
    DoubleClickState& d = app.dictation().doubleClick;
    d.ClickCount = 0;
    if (!d.tmrDBlClick)
        d.tmrDBlClick = app.clock().createTimer(app.windows().doubleClickTime(), [&app] { onDoubleClickTimer(app); });
    d.tmrDBlClick->setInterval(app.windows().doubleClickTime());
    d.tmrDBlClick->setEnabled(false);
    if (!d.tmrCallMouseHook)
        d.tmrCallMouseHook = app.clock().createTimer(LocateDelayMs, [&app] { onLocateTimer(app); });
    if (d.hook)
        return;
    d.hook = std::make_shared<bool>(true);
    const std::weak_ptr<bool> alive = d.hook;
    app.hooks().setMouseButtonHook([&app, alive](const MouseButtonEvent& e) {
        if (!alive.expired() && e.button == MouseButtonEvent::Left && e.down)
            CountClick(app, e.position);
    });
}

void StopDoubleClickHook(App& app)
{
    DoubleClickState& d = app.dictation().doubleClick;
    if (d.hook)
        app.hooks().setMouseButtonHook({});
    d.hook.reset();
    d.ClickCount = 0;
    for (Timer* t : {d.tmrDBlClick.get(), d.tmrCallMouseHook.get()}) {
        if (t)
            t->setEnabled(false);
    }
}

void CountClick(App& app, Point pos)
{
    DictationSession& s = app.dictation();
    DoubleClickState& d = s.doubleClick;
    if (std::abs(pos.x - d.lastPress.x) > ClickSlopPixels || std::abs(pos.y - d.lastPress.y) > ClickSlopPixels)
        d.ClickCount = 0;
    d.lastPress = pos;
    if (d.tmrDBlClick)
        d.tmrDBlClick->setEnabled(true); // (re)starts the double-click interval
    if (d.ClickCount++ != 1)
        return;
    d.ClickCount = 0;
    if (s.TargetWindow != 0 && app.windows().foreground() == s.TargetWindow && d.tmrCallMouseHook)
        d.tmrCallMouseHook->setEnabled(true);
}

void LocateClickedPhrase(App& app)
{
    DictationSession& s = app.dictation();
    if (!s.ghost.GhostDocChanged() || !targetInFront(app))
        return;
    const mDictation::TargetKeys operation = correctionKeys(app);
    s.DicCorrectionOpen = true;
    Windows& windows = app.windows();
    const PhraseKeyContext ctx = phraseKeyContext(app);

    CopiedEditorText copied;
    {
        SavedClipboard saved(ctx.clipboard);
        ctx.clipboard.clearClipboard();
        UnlockDictationEditor(app);
        windows.lockWindowUpdate(s.TargetWindow);
        copied = CopyFromClickedWord(ctx);
    }
    if (operation.aborted()) {
        dropCorrection(app);
        return;
    }
    const QString tail = copied.tail();
    s.ghost.txtDictatedStr = tail;

    ClickedPhrasePosition position;
    const bool found = FindClickedToken(s.ghost.text(), tail, position.ClickedPhraseNo, position.ClickedWordNo);
    if (found)
        position.ClickedPhraseText = s.store.GetStoredPhrase(position.ClickedPhraseNo);
    if (!found || !isClickablePhrase(position.ClickedPhraseText)) {
        showWordNotFound(app, ctx);
        return;
    }
    MeasureClickedPhrase(position, tail);
    s.doubleClick.FirstPhrase = position.ClickedPhraseNo == 1;
    SelectLocatedPhrase(ctx, position, copied);
    if (operation.aborted()) {
        dropCorrection(app);
        return;
    }
    s.clicked = position;

    windows.lockWindowUpdate(0);
    LockDictationEditor(app);
    OpenStoredPhrase(app, position.ClickedPhraseNo, position.ClickedWordNo);
}

void OpenStoredPhrase(App& app, int phraseNo, int wordNo)
{
    const std::optional<PhraseRecord> record = app.dictation().store.readRecord(phraseNo);
    if (!record) {
        app.dictation().DicCorrectionOpen = false; // no window would ever clear it
        return;
    }
    app.form<frmDicAlternates>().fill(*record, wordNo);
}

void FeedDicSubAlternates(App& app, const PhraseRecord& phrase)
{
    if (auto* f = app.find<frmDicAlternates>())
        f->FeedSubAlternates(phrase);
}

QString CleanCorrectionBox(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\n"), QLatin1String("\n\n"));
    return FixQuoteSpacing(CleanPhraseText(t, false));
}

PhraseRecord CorrectedRecord(const std::array<QString, 5>& boxes, int index)
{
    if (index < 0 || index >= 5 || boxes.at(index).isEmpty()) {
        const QString m = QLatin1String(EmptyPhraseMarker);
        return PhraseRecord{m, m, m, m, m};
    }
    std::array<QString, 4> alts{boxes[1], boxes[2], boxes[3], boxes[4]};
    if (index >= 1)
        alts.at(index - 1) = boxes[0];
    return PhraseRecord{boxes.at(index), alts[0], alts[1], alts[2], alts[3]};
}

bool ReplaceClickedPhrase(App& app, const QString& newText)
{
    DictationSession& s = app.dictation();
    Windows& windows = app.windows();
    if (!forPad(s)) {
        const WindowId target = s.TargetWindow;
        if (target == 0 || (!windows.setForeground(target) && windows.foreground() != target)) {
            // Accept runs in the alternates window's click handler, and the Stop unloads that window.
            mSendDictationText::StopToolLater(app);
            return false;
        }
    }
    const PhraseKeyContext ctx = phraseKeyContext(app);
    const mDictation::TargetKeys operation = correctionKeys(app);
    UnlockDictationEditor(app);
    windows.lockWindowUpdate(s.TargetWindow);
    ReselectPhrase(ctx, s.clicked);
    bool selected = false;
    bool cut = false;
    {
        SavedClipboard saved(ctx.clipboard);
        // Only exactly the located phrase is ever cut: anything else leaves the editor as it is.
        selected = CaretText(CopySelection(ctx)) == CaretText(s.clicked.ClickedPhraseText);
        if (selected) {
            ctx.CopyInProgress = true;
            cut = SendPhraseKeys(ctx, QStringLiteral("^x"));
            ctx.CopyInProgress = false;
        }
    }
    if (selected) {
        const ReplacementSpacing r
            = AdjustReplacementSpacing(newText, s.doubleClick.boundary, s.doubleClick.FirstPhrase);
        for (const QString& key : r.keys)
            SendPhraseKeys(ctx, key);
        if (!r.text.isEmpty()) {
            if (StartsWithClosingMark(r.text, ClosingMarksAndBreaks, true))
                SendPhraseKeys(ctx, QStringLiteral("{BACKSPACE}"));
            mSendDictationText::PasteIntoEditor(app, r.text);
        }
    }
    LockDictationEditor(app);
    windows.lockWindowUpdate(0);
    if (operation.aborted()) {
        // As for a closed target: the session's Stop takes the store and the ghost document along, so nothing
        // claims a replacement that the editor did not get.
        mSendDictationText::StopToolLater(app);
        if (cut)
            reportLostCorrection(app, newText);
        return false;
    }
    return selected;
}

} // namespace sayo
