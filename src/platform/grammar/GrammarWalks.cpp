/*
 * Lists the phrases a rule matches and the words rules can say. Expander builds phrase lists
 * bottom-up from an element tree: a sequence combines its children's phrases as a cross product,
 * an L or O merges alternatives, every list is cut at a cap with duplicates dropped, and each
 * rule's phrases are memoised by name. WordCollector walks element trees and the rules they refer
 * to, keeping sets of words and rules seen across calls so each is reported and walked once.
 * ruleWords and expandPhrases wrap these and turn a thrown std::exception into an empty list.
 */
#include "GrammarReader.h"

#include <algorithm>
#include <exception>

namespace sayo::grammar {

using detail::MaxRefDepth;

namespace {

// Expansion never builds more phrases than this, whatever the caller asks.
constexpr int MaxExpansion = 100000;

// Phrases as single strings; "" is the empty phrase. At most cap of them.
class Expander {
public:
    Expander(const Grammar& g, int cap)
        : m_grammar(g)
        , m_cap(cap)
    {
    }

    QStringList expand(const Element& e, int refDepth = 0)
    {
        switch (e.kind) {
        case Element::Kind::Words: return {e.words.join(u' ')};
        case Element::Kind::RuleRef: return expandRule(e.ref, refDepth + 1);
        case Element::Kind::List: {
            QStringList out;
            for (const auto& c : e.children)
                addAll(out, expand(c, refDepth));
            return out;
        }
        // The empty phrase comes first, so an O's absence precedes its presence.
        case Element::Kind::Optional: {
            QStringList out{QString()};
            addAll(out, sequence(e, refDepth));
            return out;
        }
        case Element::Kind::Sequence: break;
        }
        return sequence(e, refDepth);
    }

private:
    // Memoised, so a rule shared by many others is expanded once; the depth
    // bound also protects grammars built by hand that were never checked.
    QStringList expandRule(const QString& name, int refDepth)
    {
        if (auto it = m_done.constFind(name); it != m_done.constEnd())
            return *it;
        const Rule* r = m_grammar.find(name);
        // An unknown rule, or one too deep, gives no phrases, which empties any sequence holding
        // it.
        if (!r || refDepth > MaxRefDepth)
            return {};
        QStringList phrases = expand(r->body, refDepth);
        m_done.insert(name, phrases);
        return phrases;
    }

    // Starts from the one empty phrase: "open" then <O>please</O> gives ["open"], then ["open",
    // "open please"]; a blank joins only two non-empty parts, and a child with no phrases ends the
    // sequence with none.
    QStringList sequence(const Element& e, int refDepth)
    {
        QStringList acc{QString()};
        for (const auto& c : e.children) {
            const QStringList next = expand(c, refDepth);
            QStringList joined;
            QSet<QString> seen;
            for (const auto& a : acc) {
                for (const auto& b : next) {
                    // Breaks only the inner loop; each later pass of the outer loop breaks at once
                    // too.
                    if (joined.size() >= m_cap)
                        break;
                    const QString phrase = a.isEmpty() ? b : (b.isEmpty() ? a : a + u' ' + b);
                    if (!seen.contains(phrase)) {
                        seen.insert(phrase);
                        joined << phrase;
                    }
                }
            }
            acc = std::move(joined);
            if (acc.isEmpty())
                break;
        }
        return acc;
    }

    void addAll(QStringList& out, const QStringList& more) const
    {
        QSet<QString> seen(out.begin(), out.end());
        for (const auto& p : more) {
            if (out.size() >= m_cap)
                return;
            if (!seen.contains(p)) {
                seen.insert(p);
                out << p;
            }
        }
    }

    const Grammar& m_grammar;
    int m_cap;
    QHash<QString, QStringList> m_done;
};

} // namespace

WordCollector::WordCollector(const Grammar& grammar)
    : m_grammar(grammar)
{
}

QStringList WordCollector::add(const Rule& rule)
{
    // A rule already added, directly or through a RULEREF, yields an empty list; std::exchange
    // hands back the words and leaves m_out empty.
    m_out.clear();
    if (!m_rules.contains(rule.name)) {
        m_rules.insert(rule.name);
        walk(rule.body, 0);
    }
    return std::exchange(m_out, {});
}

void WordCollector::walk(const Element& e, int refDepth)
{
    for (const auto& w : e.words) {
        if (!m_words.contains(w)) {
            m_words.insert(w);
            m_out << w;
        }
    }
    // Each rule once: shared sub-rules would otherwise be walked again and again.
    if (e.kind == Element::Kind::RuleRef && !m_rules.contains(e.ref) && refDepth <= MaxRefDepth) {
        m_rules.insert(e.ref);
        if (const Rule* r = m_grammar.find(e.ref))
            walk(r->body, refDepth + 1);
    }
    for (const auto& c : e.children)
        walk(c, refDepth);
}

QStringList ruleWords(const Grammar& grammar, const Rule& rule)
{
    try {
        return WordCollector(grammar).add(rule);
    } catch (const std::exception&) {
        return {};
    }
}

QStringList expandPhrases(const Grammar& grammar, const Rule& rule, int limit)
{
    if (limit <= 0)
        return {};
    limit = std::min(limit, MaxExpansion);
    try {
        // One extra slot: the empty phrase may take a place before it is dropped.
        QStringList phrases = Expander(grammar, limit + 1).expand(rule.body);
        // Dropping the empty phrase may leave limit + 1 phrases, cut back below.
        phrases.removeAll(QString());
        if (phrases.size() > limit)
            phrases = phrases.mid(0, limit);
        return phrases;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace sayo::grammar
