#include "mSendDictationText.h"

#include "DeliveryText.h"
#include "DictationSession.h"
#include "DictationTextBox.h"
#include "SavedClipboard.h"
#include "clsKeyboard.h"
#include "core/App.h"
#include "correction/CleanPhraseText.h"
#include "frmFreeDic.h"
#include "mDictation.h"
#include "mHookKeyboard.h"

namespace sayo::mSendDictationText {

namespace {

// How long a paste may take to be fetched before the user's clipboard text is put back anyway.
constexpr int ClipboardFetchTimeoutMs = 1000;

void stopTool(App& app)
{
    if (auto* tool = static_cast<frmFreeDic*>(app.findForm(QString::fromLatin1(frmFreeDic::FormName))))
        tool->stopFreeDic();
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
    try {
        Clipboard& clipboard = app.clipboard();
        const WindowId target = app.dictation().TargetWindow;
        if (target == 0 || app.windows().foreground() != target)
            return false;
        SavedClipboard saved(clipboard);
        clipboard.clearClipboard();
        clipboard.setClipboardText(ClipboardTextForPaste(text));
        Wait(app.clock(), 0, false);
        bool pasted = mDictation::SendKeysToTarget(app, QStringLiteral("^v"));
        // The Backspace takes back the appended full stop; without a served paste it would eat the user's text.
        pasted = pasted && clipboard.waitForClipboardFetch(ClipboardFetchTimeoutMs);
        if (pasted)
            mDictation::SendKeysToTarget(app, QStringLiteral("{BACKSPACE}"));
        saved.restore();
        return pasted;
    } catch (...) {
        return false;
    }
}

bool SendTextToEditor(App& app, const QString& text)
{
    try {
        DictationSession& s = app.dictation();
        const QString t = DecideEditorText(s.delivery, text);
        if (!s.FirstHypothesis && !mDictation::BringTargetForward(app)) {
            stopTool(app);
            return false;
        }
        KeyboardLock& lock = app.keyLock();
        mHookKeyboard::SetKeyboardLock(lock, app.keyboardLock, false, false);
        const bool pasted = mDictation::SendKeysToTarget(app, QStringLiteral("^{END}")) && PasteIntoEditor(app, t);
        mHookKeyboard::SetKeyboardLock(lock, app.keyboardLock, true, false);
        if (!pasted) {
            // The target went away while the phrase was on its way.
            stopTool(app);
            return false;
        }
        mDictation::SetHypothesisText(app, QString());
        s.recorder.RecordDeliveredPhrase(t);
        FinishDelivery(s.delivery, t);
        return true;
    } catch (...) {
        return false;
    }
}

void SendTextToPad(App& app, DictationTextBox& box, const QString& text)
{
    try {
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
    } catch (...) {
    }
}

} // namespace sayo::mSendDictationText
