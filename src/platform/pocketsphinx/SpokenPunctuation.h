#pragma once

#include <QString>

#include <vector>

/// Spoken punctuation for dictation: the words a user says for a mark, and the function that turns recognised
/// words into display text. Pure text functions, usable from any thread.
namespace sayo::sphinx {

/// How a mark joins its neighbours in display text.
enum class MarkJoin {
    Closing, ///< attaches to the word before it: "hello," and "word)"
    Opening, ///< attaches to the word after it: "(word" and "\"word"
    Break,   ///< a line break: no blank on either side
};

/// One row of the spoken-punctuation table.
struct SpokenMark {
    const char* spoken; ///< the words, lower case, one blank between them
    const char* mark;   ///< what replaces them
    MarkJoin join;
};

/// The spoken-punctuation table, in the order the help page lists it.
const std::vector<SpokenMark>& spokenPunctuation();

/// Replaces spoken punctuation in recognised words with the marks, matching whole words in any letter case (the
/// longest phrase wins) and attaching each mark to its neighbour: "hello comma world period" → "hello, world.";
/// "open quote hi close quote" → "\"hi\""; "new line" → "\n"; "new paragraph" → "\n\n". Other words keep their
/// spelling; runs of blanks become one blank.
QString applySpokenPunctuation(const QString& words);

} // namespace sayo::sphinx
