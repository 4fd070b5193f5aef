/*
 * Implements the session steps shared by the dictation windows. StartDictation and StopDictation
 * bracket a session: they mute and restore the speakers, reset the recorder and install or remove
 * the keyboard lock and double-click hook. Which of these happens depends on AllowManualEdit and
 * on which window dictates, and the hypothesis window is shown or unloaded. Between them, the
 * first-hypothesis steps act on TargetWindow: bring it forward, probe it by typing and cutting a
 * ".", add a trailing blank, mark its title, and detect Word or WordPerfect. All keys go through
 * TargetKeys, whose KeyGuard operation aborts the rest once the target leaves the front or a
 * modifier is held.
 */
#include "mDictation.h"

#include "DictationSession.h"
#include "DictationTextBox.h"
#include "SavedClipboard.h"
#include "SendKeys.h"
#include "core/App.h"
#include "core/Form1.h"
#include "frmFreeDic.h"
#include "frmHypothesis.h"
#include "frmNoWordOrCorel.h"
#include "mHookKeyboard.h"
#include "platform/Clock.h"

namespace sayo::mDictation {

namespace {

/// Sends a copy or cut keystroke with CopyInProgress set around it.
bool sendCopyKeys(App& app, const QString& keys)
{
    app.flags.CopyInProgress = true;
    const bool sent = SendKeysToTarget(app, keys);
    app.flags.CopyInProgress = false;
    return sent;
}

// How long the editor probe keeps looking for its cut once the quick re-reads found the clipboard empty.
constexpr int ProbeSettleMs = 1000;
// At most 1000 / 50 = 20 extra clipboard reads.
constexpr int ProbeSettleStepMs = 50;

// Only blank, CR and LF count, so text ending in a tab still gets a blank.
bool isSeparator(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

bool isToolWindow(const DictationSession& s)
{
    return s.DictationWindow == DictationWindowKind::Tool;
}

} // namespace

// No target, or a target that is no longer a window, fails at once. The foreground is read again
// afterwards, so the result reflects where the window really is, not the request.
bool BringTargetForward(App& app)
{
    const WindowId target = app.dictation().TargetWindow;
    Windows& windows = app.windows();
    if (target == 0 || !windows.isWindow(target))
        return false;
    if (windows.foreground() != target)
        windows.setForeground(target);
    return windows.foreground() == target;
}

bool TargetInFront(App& app)
{
    const WindowId target = app.dictation().TargetWindow;
    return target != 0 && app.windows().foreground() == target;
}

// The default check is evaluated each time it is asked, not once at construction.
TargetKeys::TargetKeys(App& app)
    : TargetKeys(app, [&app] { return TargetInFront(app); })
{
}

TargetKeys::TargetKeys(App& app, std::function<bool()> inFront)
    : m_app(app)
    , m_operation(app.dictation().keyGuard, std::move(inFront))
{
}

bool TargetKeys::aborted() const
{
    return m_app.dictation().keyGuard.aborted();
}

bool SendKeysToTarget(App& app, const QString& keys)
{
    // With no target at all nothing is sent and no operation is opened.
    if (app.dictation().TargetWindow == 0)
        return false;
    const TargetKeys operation(app);
    return SendKeySequence(app.keys(), app.platform.trace, keys, &app.dictation().keyGuard);
}

void SetDialogAnnouncer(App& app, bool on)
{
    if (Form1* main = app.form1())
        main->SetAnnouncer(on);
}

void SetHypothesisText(App& app, const QString& text)
{
    // An empty text only clears a window that is already loaded; StopDictation relies on this.
    if (text.isEmpty() && !app.isLoaded(QString::fromLatin1(frmHypothesis::FormName)))
        return;
    app.form<frmHypothesis>().setHypothesis(text);
}

QString HypothesisText(App& app)
{
    auto* form = app.find<frmHypothesis>();
    return form ? form->hypothesis() : QString();
}

void MuteSpeakers(App& app)
{
    DictationSession& s = app.dictation();
    Mixer& mixer = *app.platform.mixer;
    mVolControls::OpenMixer(mixer, s.mixer, 0);
    s.SavedMute = mVolControls::GetMixerControl(mixer, s.mixer, mixer::SpeakersMuteSlot);
    // Mutes only when the speakers were not muted already.
    if (!s.SavedMute)
        mVolControls::SetMixerControl(mixer, s.mixer, app.platform.trace, mixer::SpeakersMuteSlot, -1);
}

void RestoreSpeakers(App& app)
{
    DictationSession& s = app.dictation();
    Mixer& mixer = *app.platform.mixer;
    if (!s.mixer.open)
        return; // the session never got the mixer: there is nothing to give back
    // Writes back exactly the saved state, so speakers muted before the session stay muted.
    mVolControls::SetMixerControl(mixer, s.mixer, app.platform.trace, mixer::SpeakersMuteSlot, s.SavedMute ? 1 : 0);
    mVolControls::CloseMixer(mixer, s.mixer);
}

void StartDictation(App& app)
{
    DictationSession& s = app.dictation();
    Settings& settings = app.settings;
    s.DictationHalted = false;
    MuteSpeakers(app);

    app.flags.DictationActive = true;
    // Cleared so the session's first hypothesis takes a new target.
    s.TargetWindow = 0;
    s.DicCorrectionOpen = false;
    s.recorder.startDictation(); // delivery state, ghost document, carried marks, phrase count, store reset
    s.AutoAcceptOn = false;      // every session starts with auto-accept off
    SetDialogAnnouncer(app, false);

    s.ShowDicTabTips = settings.boolean(keys::ShowDicTabTips);
    s.recorder.ManualEditAllowed = settings.integer(keys::AllowManualEdit);
    // Nonzero leaves typing free (the pad unlocked, or the keyboard lock released). Zero empties
    // the ghost; then the pad locks typing, and the tool instead hooks the keyboard and the
    // double-clicks. StopDictation undoes the hooks under the same condition.
    if (s.recorder.ManualEditAllowed != 0) {
        if (s.DictationWindow == DictationWindowKind::Pad && s.padTextBox)
            s.padTextBox->setTypingLocked(false);
        else
            mHookKeyboard::SetKeyboardLock(app.keyLock(), app.keyboardLock, false, false);
    } else {
        s.ghost.clear();
        if (!isToolWindow(s)) {
            if (s.padTextBox)
                s.padTextBox->setTypingLocked(true);
        } else {
            mHookKeyboard::HookDictationKeyboard(app.keyLock(), app.keyboardLock);
            app.parts.startDoubleClickHook(app);
        }
    }

    // Only 0 or 1 change CorrAsYouSpeakOn; any other value keeps the session's current setting.
    const int cays = settings.integer(keys::Cays);
    if (cays == 0 || cays == 1)
        s.CorrAsYouSpeakOn = cays == 1;
    if (settings.integer(keys::Hyp) == 1)
        app.form<frmHypothesis>().show();
}

void StopDictation(App& app)
{
    DictationSession& s = app.dictation();
    RestoreSpeakers(app);
    SetDialogAnnouncer(app, !app.settings.boolean(keys::StopAnnouncing));

    app.flags.DictationActive = false;
    s.TargetWindow = 0;
    // After DetectTargetEditor set ManualEditAllowed to 1 this is skipped, since
    // DisableDoubleClickCorrection already removed the lock and hooks.
    if (s.recorder.ManualEditAllowed == 0 && isToolWindow(s)) {
        mHookKeyboard::SetKeyboardLock(app.keyLock(), app.keyboardLock, false, false);
        mHookKeyboard::UnhookDictationKeyboard(app.keyLock(), app.keyboardLock);
        app.parts.stopDoubleClickHook(app);
    }
    // LastDeliveredChar and the phrase count cleared, ghost emptied, "alt.alt" deleted (manual editing not
    // allowed).
    s.recorder.stopDictation();

    SetHypothesisText(app, QString());
    app.unloadForm(QStringLiteral("frmDicAlternates"));
    app.unloadForm(QString::fromLatin1(frmHypothesis::FormName));
    app.parts.unloadCorrAsYouSpeak(app);
}

// The user's clipboard comes back when this returns, on every path.
bool ProbeTextEditor(App& app)
{
    if (!BringTargetForward(app))
        return false; // no window in front to type into: type nothing anywhere
    const TargetKeys operation(app);
    SavedClipboard saved(app.clipboard());
    app.clipboard().clearClipboard();
    if (!SendKeysToTarget(app, QStringLiteral(".")))
        return false;
    SendKeysToTarget(app, QStringLiteral("+{LEFT}"));
    // A failed cut ends the probe only when the guard aborted; otherwise the clipboard is still
    // read.
    if (!sendCopyKeys(app, QStringLiteral("^x")) && operation.aborted())
        return false; // the "." may still be in the document: better there than a cut from another window
    QString copied = readCopiedText(app.clipboard(), app.keys());
    // A failed probe ends the session, so a cut that is merely late is waited for a while longer.
    int waited = 0;
    // Example: a cut landing 120 ms late is read on the third step, with waited = 150, and the
    // trace reports it as late.
    while (copied.isEmpty() && waited < ProbeSettleMs) {
        app.clock().sleep(ProbeSettleStepMs);
        waited += ProbeSettleStepMs;
        copied = app.clipboard().clipboardText();
    }
    if (waited > 0)
        app.trace(
            QStringLiteral("probe cut %1 after %2 ms more").arg(copied.isEmpty() ? "missing" : "late").arg(waited));
    // Exact match only: a cut that brought anything else counts as no editor.
    return copied == QLatin1String(".");
}

void EnsureTrailingSpace(App& app)
{
    DictationSession& s = app.dictation();
    if (s.DictationWindow == DictationWindowKind::Pad) {
        if (!s.padTextBox)
            return;
        const QString text = s.padTextBox->plainText();
        if (!text.isEmpty() && !isSeparator(text.back())) {
            s.padTextBox->moveCaretToEnd();
            s.padTextBox->insertAtCaret(QStringLiteral(" "));
        }
        return;
    }
    if (!BringTargetForward(app))
        return;
    const TargetKeys operation(app);
    QString doc;
    {
        SavedClipboard saved(app.clipboard());
        app.clipboard().clearClipboard();
        SendKeysToTarget(app, QStringLiteral("^{END}"));
        // Ctrl+End, then Shift+Ctrl+Home selects the whole document; the later Ctrl+End collapses
        // the selection back to the end.
        SendKeysToTarget(app, QStringLiteral("+^{HOME}"));
        if (sendCopyKeys(app, QStringLiteral("^c")))
            doc = readCopiedText(app.clipboard(), app.keys());
        SendKeysToTarget(app, QStringLiteral("^{END}"));
    }
    // An empty document or a failed copy leaves doc empty, so no blank is typed.
    if (!doc.isEmpty() && !isSeparator(doc.back()))
        SendKeysToTarget(app, QStringLiteral(" "));
}

QString GetTargetTitle(App& app)
{
    const WindowId target = app.dictation().TargetWindow;
    return target == 0 ? QString() : app.windows().title(target);
}

void MarkTargetTitle(App& app)
{
    const WindowId target = app.dictation().TargetWindow;
    // Prepends unconditionally; KeepTargetTitleMarked checks for the mark first, so the tick does
    // not stack marks.
    if (target != 0)
        app.windows().setTitle(target, TitleMark + GetTargetTitle(app));
}

void UnmarkTargetTitle(App& app)
{
    const WindowId target = app.dictation().TargetWindow;
    if (target == 0 || !app.windows().isWindow(target))
        return;
    const QString title = GetTargetTitle(app);
    // remove() drops every occurrence of the mark.
    if (title.contains(TitleMark))
        app.windows().setTitle(target, QString(title).remove(TitleMark));
}

void KeepTargetTitleMarked(App& app)
{
    const WindowId target = app.dictation().TargetWindow;
    if (target != 0 && app.windows().isWindow(target) && !GetTargetTitle(app).contains(TitleMark))
        MarkTargetTitle(app);
}

void DetectTargetEditor(App& app)
{
    DictationSession& s = app.dictation();
    const QString title = GetTargetTitle(app);
    TargetEditorKind kind = TargetEditorKind::Other;
    // Checked first, so a title naming both editors counts as Word.
    if (title.contains(QLatin1String("Microsoft Word")))
        kind = TargetEditorKind::MicrosoftWord;
    else if (title.contains(QLatin1String("Word Perfect")) || title.contains(QLatin1String("WordPerfect")))
        kind = TargetEditorKind::WordPerfect;
    s.TargetEditorKind_ = kind;
    if (kind == TargetEditorKind::Other)
        return;
    if (app.settings.integer(keys::CorelWord) == 0)
        app.form<frmNoWordOrCorel>().showNotice(kind);
    // Manual editing is allowed for the rest of the session.
    s.recorder.ManualEditAllowed = 1;
    DisableDoubleClickCorrection(app);
}

void DisableDoubleClickCorrection(App& app)
{
    mHookKeyboard::SetKeyboardLock(app.keyLock(), app.keyboardLock, false, false);
    mHookKeyboard::UnhookDictationKeyboard(app.keyLock(), app.keyboardLock);
    app.parts.stopDoubleClickHook(app);
}

bool SettleDictationTool(App& app)
{
    const DictationSession& session = app.dictation();
    if (session.DictationWindow != DictationWindowKind::Tool)
        return false; // the Dictation Pad is settled by its toolbar's Start button once it exists
    auto* tool = app.find<frmFreeDic>();
    // A tool that is loaded but not dictating, or no tool at all, leads to unloading and false.
    const bool active = tool && tool->dictating();
    if (!active)
        app.unloadForm(QString::fromLatin1(frmFreeDic::FormName));
    return active;
}

} // namespace sayo::mDictation
