/*
 * Turns the active top-level rules of one or more grammars into a finite-state grammar text plus a
 * set of keyword rules. compileRulesImpl first gathers and normalises every word and asks the
 * dictionary to fill in missing pronunciations. It then sends each rule either to keywordOf, when
 * the rule is one long-enough word, or to a shared FsgBuilder. The builder appends that rule's
 * states and transitions between the common start state 0 and final state 1. Each word transition
 * is labelled with the word and its rule's tag, and splitTaggedWord recovers both from a
 * recognised label.
 */
#include "platform/pocketsphinx/GrammarCompiler.h"

#include <QRegularExpression>

#include <set>

namespace sayo::sphinx {

namespace {

using grammar::Element;
using grammar::Grammar;
using grammar::Rule;

// Builds the FSG text for one tagged top-level rule at a time.
class FsgBuilder {
public:
    explicit FsgBuilder(const Pronunciations& dictionary)
        : m_dictionary(dictionary)
    {
    }

    // Adds rule (of g) between the start and the final state under tag. False when it fails (see error()).
    bool addRule(const Grammar& g, const Rule& rule, const QString& tag)
    {
        m_grammar = &g;
        m_tag = tag;
        // Each rule gets its own entry state, joined to state 0 by an empty transition, so rules
        // added one after another become alternatives.
        const int start = newState();
        if (!addTransition(0, start, {}))
            return false;
        const int end = build(rule.body, start, 0);
        return end >= 0 && addTransition(end, 1, {});
    }

    QString text() const
    {
        return QStringLiteral("FSG_BEGIN sayo\nNUM_STATES %1\nSTART_STATE 0\nFINAL_STATE 1\n").arg(m_states)
            + m_lines.join('\n') + QStringLiteral("\nFSG_END\n");
    }
    const QString& error() const { return m_error; }
    std::vector<std::pair<QString, QString>> taggedWords() const { return {m_tagged.begin(), m_tagged.end()}; }

private:
    // States are numbered in creation order from 2, and the final count becomes NUM_STATES in
    // text().
    int newState() { return m_states++; }

    bool addTransition(int from, int to, const QString& word)
    {
        // The count is never reset, so the limit covers all the rules added to one builder
        // together.
        if (++m_transitions > MaxFsgTransitions) {
            m_error = QStringLiteral("the grammar is too large (more than %1 transitions)").arg(MaxFsgTransitions);
            return false;
        }
        m_lines += word.isEmpty() ? QStringLiteral("TRANSITION %1 %2 1.0").arg(from).arg(to)
                                  : QStringLiteral("TRANSITION %1 %2 1.0 %3").arg(from).arg(to).arg(word);
        return true;
    }

    int build(const Element& e, int from, int depth)
    {
        if (depth > 1024) { // the reader refuses cycles; this bounds long reference chains
            m_error = QStringLiteral("rule references nest too deeply");
            return -1;
        }
        switch (e.kind) {
        case Element::Kind::Words: return buildWords(e.words, from);
        case Element::Kind::Sequence: return buildSequence(e.children, from, depth);
        case Element::Kind::Optional: {
            const int end = buildSequence(e.children, from, depth);
            // An empty transition from entry to exit makes the part skippable. It is left out when
            // the part added no state (end equals from), since it would then be a loop on one
            // state.
            if (end >= 0 && end != from && !addTransition(from, end, {}))
                return -1;
            return end;
        }
        case Element::Kind::List: return buildList(e.children, from, depth);
        case Element::Kind::RuleRef: {
            const Rule* target = m_grammar->find(e.ref);
            if (!target) {
                m_error = QStringLiteral("rule \"%1\" is not defined").arg(e.ref);
                return -1;
            }
            return build(target->body, from, depth + 1);
        }
        }
        return -1;
    }

    int buildSequence(const std::vector<Element>& children, int from, int depth)
    {
        for (const Element& child : children) {
            from = build(child, from, depth + 1);
            if (from < 0)
                return -1;
        }
        return from;
    }

    int buildList(const std::vector<Element>& children, int from, int depth)
    {
        // An empty list adds nothing and passes straight through. Otherwise every alternative
        // starts from the same state and joins a new shared end state by an empty transition.
        if (children.empty())
            return from;
        const int end = newState();
        for (const Element& child : children) {
            const int last = build(child, from, depth + 1);
            if (last < 0 || !addTransition(last, end, {}))
                return -1;
        }
        return end;
    }

    int buildWords(const QStringList& words, int from)
    {
        for (const QString& raw : words) {
            const QString word = Pronunciations::normalizeWord(raw);
            const QStringList variants = m_dictionary.lookup(word);
            if (variants.isEmpty()) {
                m_error = QStringLiteral("no pronunciation for the word \"%1\"").arg(raw);
                return -1;
            }
            // Each word gets one new state, reached by one parallel transition per pronunciation.
            const int to = newState();
            for (int v = 0; v < variants.size(); ++v) {
                // The first variant is labelled word(tag), and later ones add the variant number,
                // so a second pronunciation of hello in rule R0 gives hello(R0_2). The map keeps
                // the first phones stored under each label.
                const QString tagged = v == 0 ? QStringLiteral("%1(%2)").arg(word, m_tag)
                                              : QStringLiteral("%1(%2_%3)").arg(word, m_tag).arg(v + 1);
                m_tagged.emplace(tagged, variants[v]);
                if (!addTransition(from, to, tagged))
                    return -1;
            }
            from = to;
        }
        return from;
    }

    const Pronunciations& m_dictionary;
    const Grammar* m_grammar = nullptr;
    QString m_tag;
    QStringList m_lines;
    std::map<QString, QString> m_tagged;
    QString m_error;
    int m_states = 2; // 0 start, 1 final
    int m_transitions = 0;
};

// The words of the rules to compile, normalised; an error names the first unusable word.
bool collectWords(const std::vector<ActiveRules>& grammars, QStringList& words, QString& error)
{
    // seen removes duplicates across all grammars, while words keeps the order in which words were
    // first seen.
    std::set<QString> seen;
    for (const auto& [g, names] : grammars) {
        // One collector per grammar walks each shared sub-rule once, however many rules refer to it.
        std::optional<grammar::WordCollector> collector;
        if (g)
            collector.emplace(*g);
        for (const QString& name : names) {
            const Rule* rule = g ? g->find(name) : nullptr;
            if (!rule) {
                error = QStringLiteral("rule \"%1\" is not defined").arg(name);
                return false;
            }
            if (!rule->topLevel) {
                error = QStringLiteral("rule \"%1\" is not a top-level rule").arg(name);
                return false;
            }
            // collector is empty only when g is null, and in that case the rule lookup above has
            // already failed.
            for (const QString& w : collector->add(*rule)) {
                const QString n = Pronunciations::normalizeWord(w);
                if (n.isEmpty()) {
                    error = QStringLiteral("the word \"%1\" in rule \"%2\" cannot be spoken").arg(w, name);
                    return false;
                }
                if (seen.insert(n).second)
                    words += n;
            }
        }
    }
    return true;
}

// The one word rule consists of, when it is long enough to be spotted as a keyword; empty otherwise.
// A grammar that is only one word gives a phone loop nothing to tell it from: any speech scores close to it.
QString keywordOf(const Grammar& g, const Rule& rule, const Pronunciations& dictionary)
{
    const Element* e = &rule.body;
    // Sequences with a single child are unwrapped, so a rule whose body is a nest of one-element
    // sequences around one word still counts as that word.
    while (e->kind == Element::Kind::Sequence && e->children.size() == 1)
        e = &e->children.front();
    // ruleWords must also agree that the whole rule contains exactly one word.
    if (e->kind != Element::Kind::Words || e->words.size() != 1 || grammar::ruleWords(g, rule).size() != 1)
        return {};
    const QString word = Pronunciations::normalizeWord(e->words.front());
    const QStringList variants = dictionary.lookup(word);
    // Only the phone count of the first pronunciation is checked against MinKeywordPhones.
    if (variants.isEmpty() || variants.front().split(' ', Qt::SkipEmptyParts).size() < MinKeywordPhones)
        return {};
    return word;
}

CompileResult compileRulesImpl(const std::vector<ActiveRules>& grammars, Pronunciations& dictionary)
{
    CompileResult result;
    QStringList words;
    if (!collectWords(grammars, words, result.error))
        return result;
    QString guessError;
    // Only the first word still missing is named, together with the guesser's reason when one was
    // given.
    const QStringList missing = dictionary.resolveMissing(words, &guessError);
    if (!missing.isEmpty()) {
        result.error = QStringLiteral("no pronunciation for the word \"%1\"").arg(missing.first());
        if (!guessError.isEmpty())
            result.error += QStringLiteral(" (%1)").arg(guessError);
        return result;
    }
    CompiledGrammar compiled;
    FsgBuilder builder(dictionary);
    for (const auto& [g, names] : grammars) {
        for (const QString& name : names) {
            // find cannot fail here, because collectWords already refused any missing rule and
            // stopped on the first error.
            const Rule& rule = *g->find(name);
            if (const QString keyword = keywordOf(*g, rule, dictionary); !keyword.isEmpty()) {
                compiled.keywords.emplace(keyword, name);
                continue;
            }
            // Tags are numbered by the rules already in tagToRule, so keyword rules take no tag
            // and FSG rules get R0, R1 and so on, in order.
            const QString tag = QStringLiteral("R%1").arg(compiled.tagToRule.size());
            compiled.tagToRule[tag] = name;
            if (!builder.addRule(*g, rule, tag)) {
                result.error = QStringLiteral("rule \"%1\": %2").arg(name, builder.error());
                return result;
            }
        }
    }
    // Every rule may have become a keyword, leaving no FSG; it is an error only when neither kind
    // remains.
    compiled.hasFsg = !compiled.tagToRule.empty();
    if (!compiled.hasFsg && compiled.keywords.empty()) {
        result.error = QStringLiteral("no rule is active");
        return result;
    }
    for (const QString& w : words) {
        // Words the dictionary marks as extra are listed with their first pronunciation.
        if (dictionary.isExtra(w))
            compiled.extraWords.emplace_back(w, dictionary.lookup(w).first());
    }
    compiled.fsg = builder.text();
    compiled.taggedWords = builder.taggedWords();
    result.grammar = std::move(compiled);
    return result;
}

} // namespace

CompileResult compileRules(const std::vector<ActiveRules>& grammars, Pronunciations& dictionary)
{
    CompileResult result;
    // Any std::exception thrown while compiling becomes an error message instead of leaving the
    // function.
    try {
        return compileRulesImpl(grammars, dictionary);
    } catch (const std::exception& e) {
        result.error = QStringLiteral("cannot compile the grammar: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return result;
}

std::pair<QString, QString> splitTaggedWord(const QString& word)
{
    // The tag must be R followed by digits, with an optional _number variant suffix that is
    // dropped, so hello(R0_2) gives hello and R0. A word without such a tag comes back whole with
    // an empty tag.
    static const QRegularExpression tagged(QStringLiteral("^(.+)\\((R\\d+)(?:_\\d+)?\\)$"));
    const QRegularExpressionMatch m = tagged.match(word);
    if (!m.hasMatch())
        return {word, {}};
    return {m.captured(1), m.captured(2)};
}

} // namespace sayo::sphinx
