#pragma once

#include "text/GhostDocument.h"

#include <QString>
#include <QStringList>

namespace sayo {

/// Line-break class of a replacement text: 0 plain, 1 only line breaks, 2 starts with one, 3 ends with one,
/// 4 both, 5 empty.
int ClassifyLineBreaks(const QString& text);

/// Line-break context of the replaced phrase: 0 plain, 1 only line breaks (or empty), 2 starts with one, 3 ends
/// with one, 4 both.
int ReplacedPhraseContext(const PhraseBoundaryFlags& flags);

/// What replaces a cut-out phrase: keys to send first (in the key notation; " " is a typed space), then the
/// text to paste ("" pastes nothing).
struct ReplacementSpacing {
    QStringList keys;
    QString text;
    bool operator==(const ReplacementSpacing&) const = default;
};

/// Joins a corrected phrase to the text around the place its old phrase was cut from, by the old phrase's
/// line-break context and the new text's class. The typed separating space is left out for the first phrase of
/// the dictation (firstPhrase), which has nothing in front of it. text is trimmed first. Pure; never throws.
ReplacementSpacing AdjustReplacementSpacing(
    const QString& text, const PhraseBoundaryFlags& oldPhrase, bool firstPhrase);

/// Tidies the blanks (space or LF) around double quotes and apostrophes of a corrected text: a mark with a blank
/// on both sides loses the blank before it, a leading mark loses the blank after it, a trailing mark the blank
/// before it; the result is trimmed. Pure; never throws.
QString FixQuoteSpacing(const QString& text);

} // namespace sayo
