#include "mSendDictationText.h"

#include "DictationSession.h"
#include "DictationTextBox.h"
#include "SavedClipboard.h"
#include "clsKeyboard.h"
#include "core/App.h"
#include "frmFreeDic.h"
#include "mDictation.h"
#include "mHookKeyboard.h"
#include "text/CleanPhraseText.h"
#include "text/DeliveryText.h"

#include <QPointer>

#include <optional>

namespace sayo::mSendDictationText {

namespace {

// A paste is waited for in steps; between them an editor that has handled its keys without fetching is given up
// on, a busy one is waited for up to the give-up.
constexpr int ClipboardFetchStepMs = 1000;
constexpr int ClipboardFetchGiveUpMs = 10000;

void stopTool(App& app)
{
    if (auto* tool = app.find<frmFreeDic>())
        tool->stopFreeDic();
}

enum class PasteResult { Pasted, NotInFront, NotFetched };

/// Whether the target's program fetched the paste. Only its fetch counts: a clipboard manager reads every new
/// clipboard at once, and putting the user's clipboard back then would make the editor's own fetch, coming later,
/// paste the user's old clipboard (perhaps a password). Without a fetch the phrase stays on the clipboard (see
/// offerUnpastedPhrase), so the user's clipboard never goes back before the target fetched or was given up on.
bool waitForTargetFetch(App& app, WindowId target)
{
    Clipboard& clipboard = app.clipboard();
    for (int waited = 0; waited < ClipboardFetchGiveUpMs; waited += ClipboardFetchStepMs) {
        if (clipboard.waitForClipboardFetch(target, ClipboardFetchStepMs))
            return true;
        if (app.keys().waitForInputProcessed()) // it handled Control+V and fetched nothing: no paste is coming
            return clipboard.waitForClipboardFetch(target, 0);
    }
    return false;
}

/// The paste. The user's clipboard text is saved into `saved` once the target is known to be in front; the caller
/// decides when it goes back.
PasteResult paste(App& app, const QString& text, std::optional<SavedClipboard>& saved)
{
    Clipboard& clipboard = app.clipboard();
    const WindowId target = app.dictation().TargetWindow;
    if (target == 0 || app.windows().foreground() != target)
        return PasteResult::NotInFront;
    saved.emplace(clipboard);
    clipboard.clearClipboard();
    clipboard.setClipboardText(ClipboardTextForPaste(text));
    Wait(app.clock(), 0, false);
    if (!mDictation::SendKeysToTarget(app, QStringLiteral("^v")))
        return PasteResult::NotInFront;
    // The Backspace takes back the appended full stop; without a served paste it would eat the user's text.
    if (!waitForTargetFetch(app, target))
        return PasteResult::NotFetched;
    // An aborted Backspace leaves the full stop in the document; the Stop that follows forgets the phrase.
    if (!mDictation::SendKeysToTarget(app, QStringLiteral("{BACKSPACE}")) && app.dictation().keyGuard.aborted())
        return PasteResult::NotInFront;
    return PasteResult::Pasted;
}

/// The editor did not take the phrase (hung, or Control+V is no paste there). The phrase waits on the clipboard, as
/// the editor would have got it, while the message shows, so the user can paste it; a late fetch by a slow editor
/// also gets the phrase rather than the user's text. On OK the user's own text comes back, unless they copied
/// something else meanwhile.
void offerUnpastedPhrase(App& app, const QString& phrase, SavedClipboard& saved)
{
    Clipboard& clipboard = app.clipboard();
    QString onClipboard = ClipboardTextForPaste(phrase);
    onClipboard.chop(1); // the full stop was there for the Backspace only
    clipboard.setClipboardText(onClipboard);
    app.notifier().messageBox(MsgIcon::Exclamation, QStringLiteral("Dictation Stopped"),
        QStringLiteral("The editor did not take this phrase, so dictation has stopped:\r\r%1\r\r"
                       "The phrase is on the clipboard until you click OK: paste it where you want it first. "
                       "Then your own clipboard text comes back.")
            .arg(phrase.trimmed()),
        MsgButtons::OK);
    if (clipboard.clipboardText() == onClipboard)
        saved.restore();
    else
        saved.keep();
}

} // namespace

void FillCurPhrase(PhraseRecord& cur, const RecoResult& result)
{
    cur.Phrase = result.text;
    QString* alts[] = {&cur.Alt1, &cur.Alt2, &cur.Alt3, &cur.Alt4};
    for (qsizetype i = 0; i < 4; ++i)
        *alts[i] = i + 1 < result.alternates.size() ? result.alternates[i + 1] : QString();
}

void CleanCurPhrase(PhraseRecord& cur)
{
    for (QString* s : {&cur.Phrase, &cur.Alt1, &cur.Alt2, &cur.Alt3, &cur.Alt4})
        *s = CleanPhraseText(*s, false);
}

bool PasteIntoEditor(App& app, const QString& text)
{
    std::optional<SavedClipboard> saved;
    const PasteResult result = paste(app, text, saved);
    if (result == PasteResult::NotFetched) {
        // The text it replaces is already gone from the document: this one must not be lost too.
        StopToolLater(app);
        offerUnpastedPhrase(app, text, *saved);
    }
    return result == PasteResult::Pasted;
}

void StopToolLater(App& app)
{
    QPointer<frmFreeDic> tool = app.find<frmFreeDic>();
    app.clock().post([tool] {
        if (tool)
            tool->stopFreeDic();
    });
}

bool SendTextToEditor(App& app, const QString& text)
{
    DictationSession& s = app.dictation();
    const QString t = DecideEditorText(s.delivery, text);
    if (!s.FirstHypothesis && !mDictation::BringTargetForward(app)) {
        stopTool(app);
        return false;
    }
    KeyboardLock& lock = app.keyLock();
    mHookKeyboard::SetKeyboardLock(lock, app.keyboardLock, false, false);
    // One operation: a foreground change or a held modifier on the way drops the rest of the phrase's keys.
    const mDictation::TargetKeys operation(app);
    std::optional<SavedClipboard> saved;
    const PasteResult result
        = mDictation::SendKeysToTarget(app, QStringLiteral("^{END}")) ? paste(app, t, saved) : PasteResult::NotInFront;
    if (result != PasteResult::NotFetched)
        saved.reset(); // the user's clipboard text goes back
    mHookKeyboard::SetKeyboardLock(lock, app.keyboardLock, true, false);
    if (result == PasteResult::NotInFront) {
        // The target went away (or lost the front, or the user held a modifier) while the phrase was on its way.
        stopTool(app);
        return false;
    }
    if (result == PasteResult::NotFetched) {
        // Stopped first: no phrase is delivered and the keyboard is free while the user reads the message.
        stopTool(app);
        offerUnpastedPhrase(app, t, *saved);
        return false;
    }
    mDictation::SetHypothesisText(app, QString());
    s.recorder.RecordDeliveredPhrase(t);
    FinishDelivery(s.delivery, t);
    return true;
}

void SendTextToPad(App& app, DictationTextBox& box, const QString& text)
{
    DictationSession& s = app.dictation();
    const PadInsertion ins = DecidePadText(s.delivery, box.plainText(), text);
    if (ins.trimPadEnd)
        box.removeTrailingBlanks();
    box.moveCaretToEnd();
    if (LineBreakCount(ins.insert) >= 0) {
        for (QChar c : ins.insert)
            box.insertAtCaret(QString(c));
    } else {
        box.insertAtCaret(ins.insert);
    }
    box.focusBox();
    mDictation::SetHypothesisText(app, QString());
    s.recorder.RecordDeliveredPhrase(ins.delivered);
    FinishDelivery(s.delivery, ins.delivered);
}

} // namespace sayo::mSendDictationText
