#pragma once

#include <QString>

namespace sayo {

/// The text box that dictation writes into when the Dictation Pad is the dictation window. The pad implements it
/// and registers it in DictationSession::padTextBox while it is loaded. Text uses LF line breaks. GUI thread only;
/// no method throws.
class DictationTextBox {
public:
    virtual ~DictationTextBox() = default;
    /// The box's whole text as plain text.
    virtual QString plainText() const = 0;
    /// Removes blanks at the end of the text.
    virtual void removeTrailingBlanks() = 0;
    /// Puts the caret at the end of the text, without a selection.
    virtual void moveCaretToEnd() = 0;
    /// Inserts text at the caret (replacing a selection) and leaves the caret after it.
    virtual void insertAtCaret(const QString& text) = 0;
    /// Gives the box the keyboard focus.
    virtual void focusBox() = 0;
    /// Locked: the user's typing is kept out of the box while dictating with manual editing not allowed.
    virtual void setTypingLocked(bool locked) = 0;
};

} // namespace sayo
