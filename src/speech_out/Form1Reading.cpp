// Reading the selection aloud (Control+1) and the dialog announcer, on the main controller.

#include "AnnounceText.h"
#include "core/App.h"
#include "core/Form1.h"
#include "dictation/PhraseKeys.h"
#include "dictation/SavedClipboard.h"
#include "frmSpeakType.h"
#include "platform/DialogTexts.h"
#include "platform/Windows.h"

#include <QScopeGuard>

#include <algorithm>

namespace sayo {

void Form1::cmdReadThis_Click()
{
    // The event loop runs while the editor is waited for; a second press meanwhile is dropped, so the two copies
    // cannot interleave and the user's clipboard is put back once.
    if (m_readingSelection)
        return;
    m_readingSelection = true;
    const auto done = qScopeGuard([this] { m_readingSelection = false; });
    App& a = app();
    ReadAsITypeSelectionRead(a);
    // A hung editor may own the clipboard too: then it reads as empty, and putting that back would wipe the user's
    // copy. Such an editor gets no keys, and the clipboard is left alone.
    if (!waitForIdleEditor(a.keys()))
        return;
    // Every format of the user's clipboard is kept, and put back however the copy went (at the end of this scope).
    SavedClipboard saved(a.clipboard());
    const PhraseKeyContext ctx{a.keys(), a.clipboard(), a.platform.trace, a.clock(), a.flags.CopyInProgress};
    // Clears the clipboard and copies; an editor that never copies gives "" after a bounded wait.
    const QString copied = CopySelection(ctx);
    if (copied.isEmpty())
        return;
    calledByProgram = true;
    voice->speak(copied, speakflags::Async | speakflags::PurgeBeforeSpeak);
}

void Form1::AnnounceDialog()
{
    const WindowId w = app().windows().foreground();
    // A dialog announced lately stays silent: it is not read again over the accessibility bus every tick.
    if (w == 0 || std::find(RecentDialogs.begin(), RecentDialogs.end(), w) != RecentDialogs.end())
        return;
    const std::optional<QStringList> labels = app().dialogs().dialogTexts(w);
    if (!labels) {
        // Not a dialog box: an announcement ends as soon as its dialog is gone; what the user asked for plays on.
        // A silent voice is left alone: each purge is a stream of its own, whose start and end would switch command
        // recognition off and on at every tick (and end F12's listening at once).
        if (voice->runningState() == runningstate::Speaking)
            stopSpeaking();
        return;
    }
    if (IsFileChooserText(*labels))
        return;
    const QString label1 = CollectDialogText(*labels);
    if (label1.trimmed().isEmpty())
        return;
    std::rotate(RecentDialogs.rbegin(), RecentDialogs.rbegin() + 1, RecentDialogs.rend());
    RecentDialogs[0] = w;
    calledByProgram = false;
    if (StopRepeating && label1 == LastAnnouncement)
        return;
    dontChangeCC = false;
    voice->speak(label1, speakflags::Async | speakflags::PurgeBeforeSpeak);
    LastAnnouncement = label1;
}

} // namespace sayo
