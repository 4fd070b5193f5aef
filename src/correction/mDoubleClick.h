#pragma once

#include "dictation/DoubleClickState.h"
#include "platform/Clock.h"
#include "platform/Types.h"
#include "text/GhostDocument.h"
#include "text/PhraseStore.h"

#include <QString>

#include <array>
#include <memory>

namespace sayo {

class App;
struct PhraseKeyContext;

/// Double-click correction while dictating into another application: a double-click on a dictated word selects
/// its phrase in the target editor and opens frmDicAlternates with the phrase's stored alternates; Accept replaces
/// the phrase in the editor, the store and the ghost document.
///
/// GUI thread only. Operations that send keys wait for the target to process them, so other events may run inside
/// them. Every clipboard use puts the user's text back; no key is left held; failures of the desktop are skipped
/// and nothing throws.

/// Dictation start (Dictation Tool, manual editing not allowed): ClickCount 0, the double-click timer set to the
/// desktop's double-click time and stopped, and the global mouse hook installed unless it is.
void StartDoubleClickHook(App& app);
/// Dictation stop, or double-click correction switched off: removes the mouse hook and stops both timers.
void StopDoubleClickHook(App& app);

/// One left-button press seen by the mouse hook at pos: the second press within the double-click time (and a few
/// pixels of the first) while the target is in front starts the 100 ms timer that runs LocateClickedPhrase.
void CountClick(App& app, Point pos);

/// Finds the phrase of the double-clicked word, selects exactly it in the target editor and opens the alternates
/// window on it, or shows frmWordNotFound when the word was not dictated in this session (the editor's text and
/// the user's clipboard text stay as they were). Does nothing before anything was dictated. When another window
/// comes to the front (or the user holds a modifier) on the way, the remaining keys and the window are dropped.
void LocateClickedPhrase(App& app);

/// Loads frmDicAlternates with stored record phraseNo (unescaped, CR made LF), marks word wordNo of the phrase
/// and shows the window on tab 1. Nothing when the store has no such record.
void OpenStoredPhrase(App& app, int phraseNo, int wordNo);

/// A recognition while a correction is open: its text and alternates go to the correction window's combo instead
/// of the editor.
void FeedDicSubAlternates(App& app, const PhraseRecord& phrase);

/// A correction box's text as Accept uses it: CR LF made LF, each LF doubled, CleanPhraseText with double breaks
/// folded (which halves them again), then FixQuoteSpacing.
QString CleanCorrectionBox(const QString& text);

/// The record stored for a phrase corrected to box index (0 to 4) of the five boxes: that box's text, and the
/// alternates boxes 2 to 5 with the accepted box's slot taken by box 1. An empty accepted box stores the
/// deleted-phrase marker in all five fields.
PhraseRecord CorrectedRecord(const std::array<QString, 5>& boxes, int index);

/// Accept's work in the editor: brings the target forward (or returns false, nothing typed, and the Dictation Tool's
/// Stop runs from the event loop once the calling handler has returned: it unloads the alternates window), selects the
/// located phrase again, cuts it, joins newText by the replacement spacing rules and pastes it. When another window
/// comes to the front (or the user holds a modifier) on the way, the rest of the keys are dropped and it ends as for
/// a closed target; the editor keeps what it got until then. After the cut, a message shows the new text, which
/// the editor never got.
bool ReplaceClickedPhrase(App& app, const QString& newText);

/// The key procedures' context for this program (desktop, trace, clock, CopyInProgress).
PhraseKeyContext phraseKeyContext(App& app);

/// Locks the editor against the user's typing again (the pad's text box, or the keyboard lock) while dictating.
void LockDictationEditor(App& app);
/// Lets Sayo's own keys reach the editor (pad: unlocks its text box; otherwise the keyboard lock passes keys).
void UnlockDictationEditor(App& app);

} // namespace sayo
