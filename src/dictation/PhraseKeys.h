#pragma once

#include "SavedClipboard.h"
#include "SendKeys.h"

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/KeyOutput.h"
#include "platform/Trace.h"
#include "text/GhostDocument.h"

#include <QString>

#include <optional>

namespace sayo {

// Key procedures that drive the target editor's caret and selection around a dictated phrase. The editor's text is
// only ever read by selecting and copying it; every procedure measures what it selected by copying, so line
// breaks and the start or end of the document cannot make it select the wrong text. Keys go to the foreground
// window: the caller brings the target forward and unlocks the keyboard first. GUI thread only; nothing throws.

/// What the key procedures use: the keys and the clipboard, the trace for sent keys, the clock, the
/// program-wide flag that tells the key monitor that a copy keystroke is Sayo's own, and the guard of the operation
/// the keys belong to (null: keys to whatever window is in front). Once the guard's operation is aborted every
/// procedure sends nothing more and reads nothing but "".
struct PhraseKeyContext {
    KeyOutput& keys;
    Clipboard& clipboard;
    Trace& trace;
    Clock& clock;
    bool& CopyInProgress;
    KeyGuard* guard = nullptr;
};

/// The text as the key procedures compare it: CR LF and lone CR made LF, so one line break is one caret step.
QString CaretText(const QString& text);

/// Sends keys with waiting (SendKeySequence, with the context's guard); false when the sequence was refused or
/// aborted.
bool SendPhraseKeys(const PhraseKeyContext& ctx, const QString& keys);

/// Clears the clipboard, sends "^c" with `CopyInProgress` raised and returns what was copied ("" when nothing is
/// selected). Sends nothing and returns "" when the editor stays busy with earlier keys (waitForIdleEditor). The
/// caller keeps the user's clipboard text.
QString CopySelection(const PhraseKeyContext& ctx);

/// The editor's text as CopyFromClickedWord copied it.
struct CopiedEditorText {
    QString text;           ///< the whole text in CaretText form; "" when the editor never copied
    int wordStart = 0;      ///< where the clicked blank-separated word starts ("(two" for a click on "two")
    int selectionStart = 0; ///< the selection left in the editor runs from here to the text's end
    QString tail() const { return text.mid(wordStart); }
};

/// After a double-click selected a word in the editor: copies the text from the selection's right end to the
/// document's start and to its end, and finds the clicked word's start in it. Keys: "{RIGHT}" (the selection's
/// right end, wherever the editor left the caret), "^{LEFT}^{RIGHT}", "+^{HOME}", "^c", "{RIGHT}", "+^{END}",
/// "^c" (when that copy is empty: "^{END}+^{HOME}", "^c", "{RIGHT}", to tell the document's end from a copy that
/// never came); no plain arrow key walks over text. The clipboard is left cleared.
CopiedEditorText CopyFromClickedWord(const PhraseKeyContext& ctx);

/// Selects the located phrase, right after CopyFromClickedWord (whose selection it starts from). The phrase's
/// start is taken where the copied text holds the phrase nearest the computed one (StartShift keeps how far left
/// of it); EditorText and PhraseStart keep what Reselect needs. The selection is made by word steps (Ctrl+Shift+
/// arrows) planned for the editor's word rules, checked by copying after each move and finished by at most a few
/// character steps: first its end, then, from there, its start. Keeps the user's clipboard text. True when the
/// last copy showed exactly the phrase selected.
bool SelectLocatedPhrase(const PhraseKeyContext& ctx, ClickedPhrasePosition& position, const CopiedEditorText& copied);

/// Selects the located phrase again: nothing moves while the selection still is the phrase (one copy checks);
/// otherwise finds the caret by copying to the document's start and selects the phrase from there as
/// SelectLocatedPhrase does. The document must not have changed since. Keeps the user's clipboard text.
void ReselectPhrase(const PhraseKeyContext& ctx, const ClickedPhrasePosition& position);

/// The counted move of a signed count: "{RIGHT n}" for n > 0, "{LEFT -n}" for n < 0, "" for 0; with shift the
/// "+" form, which moves the selection's end.
QString CountedMove(int right, bool shift);

} // namespace sayo
