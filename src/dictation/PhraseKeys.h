#pragma once

#include "SavedClipboard.h"

#include "dictation/GhostDocument.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/KeyOutput.h"
#include "platform/Trace.h"

#include <QString>

#include <optional>

namespace sayo {

// Key procedures that drive the target editor's caret and selection around a dictated phrase. The editor's text is
// only ever read by selecting and copying it; every procedure measures what it selected by copying, so line
// breaks and the start or end of the document cannot make it select the wrong text. Keys go to the foreground
// window: the caller brings the target forward and unlocks the keyboard first. GUI thread only; nothing throws.

/// What the key procedures use: the keys and the clipboard, the trace for sent keys, the clock, and the
/// program-wide flag that tells the key monitor that a copy keystroke is Sayo's own.
struct PhraseKeyContext {
    KeyOutput& keys;
    Clipboard& clipboard;
    Trace& trace;
    Clock& clock;
    bool& CopyInProgress;
};

/// The text as the key procedures compare it: CR LF and lone CR made LF, so one line break is one caret step.
QString CaretText(const QString& text);

/// Sends keys with waiting (SendKeySequence); false when the sequence was refused.
bool SendPhraseKeys(const PhraseKeyContext& ctx, const QString& keys);

/// Clears the clipboard, sends "^c" with `CopyInProgress` raised and returns what was copied ("" when nothing is
/// selected). Sends nothing and returns "" when the editor stays busy with earlier keys (waitForIdleEditor). The
/// caller keeps the user's clipboard text.
QString CopySelection(const PhraseKeyContext& ctx);

/// After a double-click selected a word in the editor: puts the caret at the start of that word (its blank-
/// separated word: "(two" for a click on "two") and returns the editor text from there to the document's end,
/// which is left selected. Keys: "{RIGHT}" (the selection's right end, wherever the editor left the caret),
/// "^{LEFT}^{RIGHT}", "+^{HOME}", "^c", "{RIGHT}", "{LEFT n}" (n the word's length), "+^{END}", "^c". The
/// clipboard is left cleared.
QString CopyFromClickedWord(const PhraseKeyContext& ctx);

/// With the caret where the phrase should start (no selection): checks by copying that the text right of the
/// caret begins with the phrase (its first line, at most a few dozen characters, or its leading line break). If
/// not, looks for that beginning among the characters around the caret (one copied window; shorter at either end
/// of the document) and moves the caret there. Returns the characters moved left (negative: right); 0 when the
/// caret was right or no such place is near. Keeps the user's clipboard text and releases Ctrl.
int MoveToPhraseStart(const PhraseKeyContext& ctx, const QString& phrase);

/// With the phrase selected from its start rightwards: checks by copying that the selection is exactly the phrase
/// (line breaks compared as one character each) and grows or shrinks its end one character at a time, at most 5,
/// until it is. Returns the characters added (negative: removed). Keeps the user's clipboard text.
int ExtendToPhraseEnd(const PhraseKeyContext& ctx, const QString& phrase);

/// Selects the located phrase, right after CopyFromClickedWord (whose selection it starts from): "{LEFT}" (to the
/// clicked word), "{LEFT WordOffset}", then "+{RIGHT PhraseLen}"; when a copy shows that this is not exactly the
/// phrase, "{LEFT}" back and MoveToPhraseStart, "+{RIGHT PhraseLen}" and ExtendToPhraseEnd, whose results are kept
/// in StartShift and EndShift (both 0 when the first selection was right).
void SelectLocatedPhrase(const PhraseKeyContext& ctx, ClickedPhrasePosition& position);

/// Selects the located phrase again: nothing moves while the selection still is the phrase (one copy checks, the
/// user's clipboard kept); otherwise from the document's end by replaying ClickedTailLen, WordOffset and the
/// counts found by SelectLocatedPhrase. The document must not have changed since.
void ReselectPhrase(const PhraseKeyContext& ctx, const ClickedPhrasePosition& position);

/// The counted move of a signed count: "{RIGHT n}" for n > 0, "{LEFT -n}" for n < 0, "" for 0; with shift the
/// "+" form, which moves the selection's end.
QString CountedMove(int right, bool shift);

} // namespace sayo
