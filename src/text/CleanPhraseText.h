#pragma once

#include <QString>

namespace sayo {

/// Normalises the spacing of one phrase around punctuation, brackets and line breaks: closing marks hug the word
/// before them and are followed by one space, opening marks hug the word after them, spaces are single, no space
/// touches a line break, CR becomes LF, and spaces at both ends go. When keepDoubleBreaks is false each LF LF
/// becomes a single LF (one left-to-right pass). Pure; any thread; never throws.
QString CleanPhraseText(const QString& text, bool keepDoubleBreaks);

} // namespace sayo
