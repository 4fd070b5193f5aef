#pragma once

#include "platform/SpeechEngine.h"
#include "text/PhraseStore.h"

#include <QString>

namespace sayo {

class App;
class DictationTextBox;

/// Delivery of dictated text: into the target editor through the clipboard, or into the Dictation Pad's text box.
/// Both decide spacing and capitals from the session's delivery state, clear the hypothesis text and record the
/// phrase in the ghost document and the phrase store. GUI thread only; the editor path sends keys with waiting, so
/// other events may run inside it. Nothing throws.
namespace mSendDictationText {

/// CurPhrase from a dictation result: the text, and alternates 1 to 4 (item 0 is the text itself). Alternates the
/// engine did not supply are left empty, so no reading of an earlier phrase is stored with this one.
void FillCurPhrase(PhraseRecord& cur, const RecoResult& result);
/// Each of the five strings made CleanPhraseText of itself, double line breaks folded.
void CleanCurPhrase(PhraseRecord& cur);

/// Delivers text at the end of the target document. When the target cannot be brought to the front (it closed, or
/// refuses) the Dictation Tool's Stop runs and nothing is typed anywhere; returns false then. When the editor does
/// not fetch the paste in time, the Stop runs too and a message box offers the phrase on the clipboard; the user's
/// clipboard text comes back when it closes.
bool SendTextToEditor(App& app, const QString& text);
/// Pastes text (line breaks made CR LF) into the target at its caret through the clipboard and puts the user's
/// clipboard back afterwards, only once the target's own program fetched the paste (a clipboard manager's read
/// does not count; a busy target is waited for up to 10 s). False, with nothing typed, when the target is not in front.
/// When the editor does not fetch the paste, the text is not lost: a message box offers it on the clipboard (the user's
/// text comes back when it closes) and the Dictation Tool's Stop follows from the event loop. False then too.
bool PasteIntoEditor(App& app, const QString& text);
/// The Dictation Tool's Stop, run from the event loop: for callers inside a handler of a window that the Stop
/// unloads (the correction window's Accept).
void StopToolLater(App& app);
/// Delivers text at the end of the pad's text box.
void SendTextToPad(App& app, DictationTextBox& box, const QString& text);

} // namespace mSendDictationText
} // namespace sayo
