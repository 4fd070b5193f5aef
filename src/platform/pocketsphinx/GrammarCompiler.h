#pragma once

#include "platform/grammar/GrammarXml.h"
#include "platform/pocketsphinx/Pronunciations.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

/// Compiles the active top-level rules of XML command grammars into one finite-state grammar for pocketsphinx.
/// Every word of top-level rule number i is spelled "word(Ri)" (alternate pronunciations "word(Ri_2)", ...), a
/// dictionary word of its own, so the decoder's word segments tell which rule matched.
/// Pure apart from the dictionary guesser (espeak-ng) for missing words: any one thread.
namespace sayo::sphinx {

/// Largest number of FSG transitions a compile may produce.
constexpr int MaxFsgTransitions = 400000;

struct CompiledGrammar {
    /// The FSG in pocketsphinx's text format; start state 0, final state 1.
    QString fsg;
    /// Tag ("R3") → top-level rule name.
    std::map<QString, QString> tagToRule;
    /// Words the dictionary file lacks, with the pronunciation they were given (base form, added before tagWords).
    std::vector<std::pair<QString, QString>> extraWords;
    /// Every tagged word the FSG uses, with its phones.
    std::vector<std::pair<QString, QString>> taggedWords;
    /// Rules that are one long word, spotted as keywords instead of searched in the FSG: word → rule name.
    std::map<QString, QString> keywords;
    /// True when the FSG holds at least one rule (false when every active rule is a keyword).
    bool hasFsg = false;
};

/// A rule that is exactly one word with at least this many phones is spotted as a keyword.
constexpr int MinKeywordPhones = 6;

struct CompileResult {
    std::optional<CompiledGrammar> grammar;
    QString error;
    bool ok() const { return grammar.has_value(); }
};

/// One grammar and the names of its top-level rules to search.
using ActiveRules = std::pair<const grammar::Grammar*, QStringList>;

/// Compiles the named rules of all grammars into one search. Words missing from dictionary are given guessed
/// pronunciations (stored in dictionary). Fails with a message naming the rule or word at fault when a rule is
/// unknown or not top-level, a word has no pronunciation, or the result is too large.
CompileResult compileRules(const std::vector<ActiveRules>& grammars, Pronunciations& dictionary);

/// Splits a decoder word "open(R3_2)" into its plain word and tag ("open", "R3"); the tag is empty for words
/// without one.
std::pair<QString, QString> splitTaggedWord(const QString& word);

} // namespace sayo::sphinx
