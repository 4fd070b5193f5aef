#pragma once

#include <QString>

class QPushButton;
class QTextEdit;

namespace sayo {

class App;

/// The Add-word button of the correction windows carries its word in its caption.
inline constexpr const char* NeutralAddWordCaption = "Add: to the dictionary";

/// The caption that offers word: "Add: " + word + " to the dictionary".
QString AddWordCaption(const QString& word);

/// The word at the box's caret, as the Add-word button offers it (delimiters: space, CR, LF and the end of the text).
/// The delimiter right after the word stays in when the caret is not at the box's start, as the caption shows it.
QString WordAtCaretForCaption(const QString& text, int caret);

/// Sets button's caption from the word at box's caret. GUI thread; called 300 ms after a letter key.
void UpdateAddWordCaption(QTextEdit& box, QPushButton& button);

/// The word of button's caption, trimmed ("" for the neutral caption).
QString CaptionWord(const QString& caption);

/// Opens the engine's Add/Remove Word dialog with the caption's word (Form1::Addwords; none when the caption is
/// neutral), then puts the neutral caption back. GUI thread; the dialog is modal.
void AddCaptionWordToDictionary(App& app, QPushButton& button);

} // namespace sayo
