#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/// Reader for the XML command-grammar format the speech engines share:
///
///   <GRAMMAR>
///     <RULE NAME="Open_File" ID="3" TOPLEVEL="ACTIVE">
///       <O>please</O> open <L><P>the file</P><P>a document</P></L> <RULEREF NAME="now"/>
///     </RULE>
///   </GRAMMAR>
///
/// Tag and attribute names are matched in any case; rule names exactly.
/// Pure functions without state: any thread.
namespace sayo::grammar {

/// Largest grammar file accepted; anything bigger is refused unread.
constexpr qint64 MaxGrammarBytes = 4 * 1024 * 1024;
/// Deepest nesting of P, O and L accepted inside a rule.
constexpr int MaxNesting = 64;

struct Element {
    enum class Kind {
        Words,    ///< words, in order
        Sequence, ///< every child, in order (a RULE body or a P)
        Optional, ///< the children in order, or nothing (an O)
        List,     ///< exactly one of the children (an L; a run of text in it is one child)
        RuleRef,  ///< the rule named ref
    };
    Kind kind = Kind::Sequence;
    QStringList words;
    QString ref;
    std::vector<Element> children;
    int line = 0;
};

struct Rule {
    QString name;
    int id = 0;
    bool topLevel = false;
    bool initiallyActive = false;
    Element body; ///< always a Sequence
    int line = 0;
};

struct Grammar {
    std::vector<Rule> rules; ///< in file order
    /// The rule called name (case-sensitive), or null.
    const Rule* find(const QString& name) const;
    /// The rule with a non-zero id, or null.
    const Rule* findId(int id) const;
};

/// Either grammar is set, or error says what is wrong at line (1-based; 0
/// when the fault has no place in the text, such as a missing file).
struct LoadResult {
    std::optional<Grammar> grammar;
    QString error;
    int line = 0;

    bool ok() const { return grammar.has_value(); }
    /// "line N: message", or the bare message when there is no line.
    QString describe() const;
};

/// Parses and checks a grammar held in memory.
LoadResult parseGrammar(const QByteArray& xml);
/// Reads path (a regular file of at most MaxGrammarBytes) and parses it.
/// The error does not repeat the path; callers add it where they show it.
LoadResult loadGrammarFile(const QString& path);

/// The distinct words rule can say, following RULEREFs, in first-seen order.
QStringList ruleWords(const Grammar& grammar, const Rule& rule);
/// Up to limit distinct phrases rule matches (words joined by one blank),
/// shorter choices first: an O's absence before its presence, an L's
/// alternatives in file order. rule must belong to grammar.
QStringList expandPhrases(const Grammar& grammar, const Rule& rule, int limit);

} // namespace sayo::grammar
