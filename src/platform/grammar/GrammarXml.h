#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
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
/// Tag and attribute names are matched in any case; rule names exactly. A DOCTYPE is refused (its entities could
/// make a small file expand to gigabytes), and so is a NUL byte (only UTF-8 and other ASCII-based text is read).
/// Pure functions without state: any thread.
namespace sayo::grammar {

/// Largest grammar file accepted; anything bigger is refused unread. 100,000 voice shortcuts as the shortcut
/// splice writes them take about 10 MB.
constexpr qint64 MaxGrammarBytes = 16 * 1024 * 1024;
/// Most elements (GRAMMAR, RULE, P, O, L and RULEREF together) a grammar may hold: five for each rule of a
/// 100,000-rule grammar. With MaxWords it bounds the memory any file can claim.
constexpr int MaxElements = 500000;
/// Most words a grammar may hold, counted as written (ten for each rule of a 100,000-rule grammar).
constexpr int MaxWords = 1000000;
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
    /// In file order. Read freely; add only through addRule, which keeps the lookups below in step.
    std::vector<Rule> rules;
    /// The rule called name (case-sensitive), or null. Constant time.
    const Rule* find(const QString& name) const;
    /// The rule with a non-zero id, or null. Constant time.
    const Rule* findId(int id) const;
    /// Appends rule. False, and nothing added, when its name or its non-zero id is already taken.
    bool addRule(Rule rule);

private:
    QHash<QString, int> m_byName; // index into rules
    QHash<int, int> m_byId;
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

/// Parses and checks a grammar held in memory: the reader's one entry point for bytes from anywhere (files,
/// spliced shortcut grammars, the fuzzer). Never throws; running out of memory is a load error.
LoadResult parseGrammar(const QByteArray& xml);
/// Reads path (a regular file of at most MaxGrammarBytes) and parses it.
/// The error does not repeat the path; callers add it where they show it.
LoadResult loadGrammarFile(const QString& path);

/// The distinct words rule can say, following RULEREFs, in first-seen order.
QStringList ruleWords(const Grammar& grammar, const Rule& rule);

/// The words of many rules of one grammar: every rule reachable from them is walked once over all calls, so
/// thousands of rules sharing sub-rules cost time linear in the grammar. grammar must outlive it; one thread.
class WordCollector {
public:
    explicit WordCollector(const Grammar& grammar);
    /// The words rule can say (following RULEREFs) that no earlier call returned, in first-seen order.
    QStringList add(const Rule& rule);

private:
    void walk(const Element& e, int refDepth);

    const Grammar& m_grammar;
    QSet<QString> m_words;
    QSet<QString> m_rules;
    QStringList m_out;
};
/// Up to limit distinct phrases rule matches (words joined by one blank),
/// shorter choices first: an O's absence before its presence, an L's
/// alternatives in file order. rule must belong to grammar.
QStringList expandPhrases(const Grammar& grammar, const Rule& rule, int limit);

} // namespace sayo::grammar
