/*
 * Turns grammar XML, already upper-cased and byte-checked, into a Grammar in two passes: a
 * streaming walk over the XML reader, then checks that need every rule. Parser::run reads the
 * GRAMMAR root, its RULEs and their nested P, O, L and RULEREF elements into Element trees,
 * counting elements, words and nesting depth against the limits as it reads. Once the document
 * ends, check turns REFID references into names, orders the rules so each follows those it refers
 * to (refusing a cycle or an over-long chain), and refuses any rule that cannot match a phrase
 * with words. Only the first failure is kept, with its line; a grammar is returned only when none
 * was recorded.
 */
#include "GrammarReader.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>

namespace sayo::grammar::detail {

namespace {

enum class Tag { Grammar, Rule, Phrase, Optional, List, RuleRef, Unknown };

// Names are compared in any case, so "opt" maps like "OPT"; any other name is Unknown, which the
// callers refuse where an element is read.
Tag tagOf(QStringView name)
{
    auto is = [&](QLatin1String want) { return name.compare(want, Qt::CaseInsensitive) == 0; };
    if (is(QLatin1String("GRAMMAR")))
        return Tag::Grammar;
    if (is(QLatin1String("RULE")))
        return Tag::Rule;
    // The long forms PHRASE, OPT and LIST are the same elements spelt out.
    if (is(QLatin1String("P")) || is(QLatin1String("PHRASE")))
        return Tag::Phrase;
    if (is(QLatin1String("O")) || is(QLatin1String("OPT")))
        return Tag::Optional;
    if (is(QLatin1String("L")) || is(QLatin1String("LIST")))
        return Tag::List;
    if (is(QLatin1String("RULEREF")))
        return Tag::RuleRef;
    return Tag::Unknown;
}

// Returns the first attribute whose name matches in any case; an attribute written with an empty
// value gives an empty string, not nullopt, so absent and blank can be told apart.
std::optional<QString> attribute(const QXmlStreamAttributes& attrs, QLatin1String name)
{
    for (const auto& a : attrs) {
        if (a.name().compare(name, Qt::CaseInsensitive) == 0)
            return a.value().toString();
    }
    return std::nullopt;
}

// simplified() folds every run of blanks and newlines into one blank, so "  open\n  the file "
// gives ["open", "the", "file"]; text of blanks only gives an empty list.
QStringList splitWords(QStringView text)
{
    return text.toString().simplified().split(u' ', Qt::SkipEmptyParts);
}

class Parser {
public:
    explicit Parser(const QByteArray& xml)
        : m_reader(xml)
    {
    }

    // check runs only when the XML walk succeeded, since resolving references in a half-read
    // grammar would report rules that were simply never reached.
    LoadResult run()
    {
        Grammar g;
        if (readRoot(g) && readToEnd())
            check(g);
        LoadResult result;
        if (m_error.isEmpty())
            result.grammar = std::move(g);
        result.error = m_error;
        result.line = m_errorLine;
        return result;
    }

private:
    // The first failure wins: later ones, often consequences of it, change neither message nor
    // line. A negative line means the reader's current line. It always returns false so callers
    // can write return fail(...).
    bool fail(const QString& message, int line = -1)
    {
        if (m_error.isEmpty()) {
            m_error = message;
            m_errorLine = line >= 0 ? line : currentLine();
        }
        return false;
    }
    bool failXml() { return fail(m_reader.errorString()); }

    // Every element, the GRAMMAR root included, counts once as it is met, so an oversized file is
    // stopped while being read rather than after its tree is built.
    bool countElement()
    {
        if (++m_elements > MaxElements)
            return fail(QStringLiteral("the grammar has more than %1 elements").arg(MaxElements));
        return true;
    }
    int currentLine() const { return static_cast<int>(m_reader.lineNumber()); }

    // The XML declaration, comments and blanks before the first start element are skipped; that
    // element must be GRAMMAR.
    bool readRoot(Grammar& g)
    {
        while (!m_reader.atEnd()) {
            const auto token = m_reader.readNext();
            if (token == QXmlStreamReader::Invalid)
                return failXml();
            // Behind the byte check, a second guard: the DTD is refused before any of its entities is used.
            if (token == QXmlStreamReader::DTD)
                return fail(doctypeRefused());
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (tagOf(m_reader.name()) != Tag::Grammar)
                return fail(QStringLiteral("the root element must be GRAMMAR, not <%1>").arg(m_reader.name()));
            return countElement() && readGrammarBody(g);
        }
        if (m_reader.hasError())
            return failXml();
        // Reached for an empty document or one holding only comments and processing instructions.
        return fail(QStringLiteral("no GRAMMAR element"));
    }

    // After the root only comments and processing instructions may follow;
    // the reader itself reports a second root or stray text.
    bool readToEnd()
    {
        while (!m_reader.atEnd()) {
            if (m_reader.readNext() == QXmlStreamReader::Invalid)
                return failXml();
        }
        return true;
    }

    // Returns true at GRAMMAR's own end tag, since each RULE's end tag is consumed by readRule.
    bool readGrammarBody(Grammar& g)
    {
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (tagOf(m_reader.name()) != Tag::Rule)
                    return fail(QStringLiteral("<%1> is not allowed directly in GRAMMAR").arg(m_reader.name()));
                if (!readRule(g))
                    return false;
                break;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    return fail(QStringLiteral("text outside a RULE"));
                break;
            case QXmlStreamReader::EndElement: return true;
            case QXmlStreamReader::Invalid: return failXml();
            default: break;
            }
        }
        // Running out of input before GRAMMAR's end tag leaves the reader in error (premature end
        // of document), whose message is reported.
        return failXml();
    }

    bool readRule(Grammar& g)
    {
        if (!countElement())
            return false;
        Rule rule;
        rule.line = currentLine();
        const auto attrs = m_reader.attributes();
        rule.name = attribute(attrs, QLatin1String("NAME")).value_or(QString()).trimmed();
        if (rule.name.isEmpty())
            return fail(QStringLiteral("RULE without NAME"));
        // Checked before the ID is parsed, so a repeated name is reported as such rather than as
        // an ID problem.
        if (g.find(rule.name))
            return fail(QStringLiteral("duplicate rule name \"%1\"").arg(rule.name));
        if (auto id = attribute(attrs, QLatin1String("ID"))) {
            bool ok = false;
            // Base 0 accepts decimal, "0x10" as 16 and "010" as 8. ID="0" is accepted and means no
            // ID: findId never returns such a rule and several rules may share it.
            rule.id = id->trimmed().toInt(&ok, 0);
            if (!ok || rule.id < 0)
                return fail(QStringLiteral("rule \"%1\": ID \"%2\" is not a number").arg(rule.name, *id));
            if (rule.id != 0 && g.findId(rule.id))
                return fail(QStringLiteral("rule \"%1\": duplicate ID %2").arg(rule.name).arg(rule.id));
        }
        // Any accepted TOPLEVEL value makes the rule top-level; " active " in any case counts as
        // ACTIVE, and only INACTIVE leaves the rule initially inactive.
        if (auto top = attribute(attrs, QLatin1String("TOPLEVEL"))) {
            const QString value = top->trimmed().toUpper();
            if (value != QLatin1String("ACTIVE") && value != QLatin1String("INACTIVE"))
                return fail(QStringLiteral("rule \"%1\": TOPLEVEL must be ACTIVE or INACTIVE").arg(rule.name));
            rule.topLevel = true;
            rule.initiallyActive = value == QLatin1String("ACTIVE");
        }
        // The body acts as an implicit P, so text and elements written directly in the RULE follow
        // one another in order.
        rule.body.kind = Element::Kind::Sequence;
        rule.body.line = rule.line;
        // Depth 0 is the RULE itself; only P, O and L levels count toward MaxNesting.
        if (!readContent(rule.body, 0))
            return false;
        // The name is copied because rule is moved into the grammar on the next line.
        const QString name = rule.name;
        if (!g.addRule(std::move(rule)))
            return fail(QStringLiteral("duplicate rule \"%1\"").arg(name));
        return true;
    }

    // Reads children of into up to its end tag.
    bool readContent(Element& into, int depth)
    {
        // Deeper end tags are consumed by the nested readContent calls, so the first EndElement
        // seen here is into's own; comments and processing instructions fall to default and are
        // skipped.
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!readChild(into, depth))
                    return false;
                break;
            case QXmlStreamReader::Characters:
                if (!addText(into, m_reader.text()))
                    return false;
                break;
            case QXmlStreamReader::EndElement: return true;
            case QXmlStreamReader::Invalid: return failXml();
            default: break;
            }
        }
        return failXml();
    }

    // Words are counted before any merging, so MaxWords bounds the words as written across the
    // whole grammar.
    bool addText(Element& into, QStringView text)
    {
        QStringList words = splitWords(text);
        if (words.isEmpty())
            return true;
        m_words += words.size();
        if (m_words > MaxWords)
            return fail(QStringLiteral("the grammar has more than %1 words").arg(MaxWords));
        // Inside an L each piece of text is one alternative.
        if (into.kind != Element::Kind::List && !into.children.empty()
            && into.children.back().kind == Element::Kind::Words) {
            // Text split by a comment, as in "open <!-- x --> file", becomes one Words child
            // ["open", "file"] instead of two.
            into.children.back().words += words;
            return true;
        }
        Element e;
        e.kind = Element::Kind::Words;
        e.words = std::move(words);
        e.line = currentLine();
        into.children.push_back(std::move(e));
        return true;
    }

    // The element is counted before its tag is judged, so refused elements count too.
    bool readChild(Element& into, int depth)
    {
        if (!countElement())
            return false;
        const Tag tag = tagOf(m_reader.name());
        Element e;
        e.line = currentLine();
        switch (tag) {
        case Tag::Phrase: e.kind = Element::Kind::Sequence; break;
        case Tag::Optional: e.kind = Element::Kind::Optional; break;
        case Tag::List: e.kind = Element::Kind::List; break;
        // A RULEREF has no children, so it skips the nesting check.
        case Tag::RuleRef:
            if (!readRuleRef(e))
                return false;
            into.children.push_back(std::move(e));
            return true;
        case Tag::Rule: return fail(QStringLiteral("RULE cannot stand inside another RULE"));
        default: return fail(QStringLiteral("unknown element <%1>").arg(m_reader.name()));
        }
        // The body's direct P, O or L is at depth 1; the 64th nested level passes and the 65th
        // fails.
        if (depth + 1 > MaxNesting)
            return fail(QStringLiteral("elements nested more than %1 deep").arg(MaxNesting));
        if (!readContent(e, depth + 1))
            return false;
        into.children.push_back(std::move(e));
        return true;
    }

    // NAME wins when NAME and REFID are both given.
    bool readRuleRef(Element& e)
    {
        e.kind = Element::Kind::RuleRef;
        const auto attrs = m_reader.attributes();
        if (attribute(attrs, QLatin1String("URL")) || attribute(attrs, QLatin1String("OBJECT")))
            return fail(QStringLiteral("RULEREF to another grammar is not supported"));
        e.ref = attribute(attrs, QLatin1String("NAME")).value_or(QString()).trimmed();
        if (e.ref.isEmpty()) {
            // REFID names the rule by its ID; resolved once every rule is read.
            bool ok = false;
            // REFID is parsed with base 0 like ID; zero or a negative value is refused, since 0
            // means a rule has no ID.
            const int id = attribute(attrs, QLatin1String("REFID")).value_or(QString()).trimmed().toInt(&ok, 0);
            if (!ok || id <= 0)
                return fail(QStringLiteral("RULEREF without NAME"));
            // A placeholder such as "#3" for REFID="0x3", replaced by the rule's name in
            // resolveRefs once every ID is known.
            e.ref = QStringLiteral("#%1").arg(id);
        }
        // A self-closing <RULEREF/> yields its EndElement at once; anything but blanks between
        // start and end tag is refused.
        while (!m_reader.atEnd()) {
            switch (m_reader.readNext()) {
            case QXmlStreamReader::EndElement: return true;
            case QXmlStreamReader::Characters:
                if (!m_reader.isWhitespace())
                    return fail(QStringLiteral("RULEREF must be empty"));
                break;
            case QXmlStreamReader::StartElement: return fail(QStringLiteral("RULEREF must be empty"));
            case QXmlStreamReader::Invalid: return failXml();
            default: break;
            }
        }
        return failXml();
    }

    // --- checks once every rule is known ---------------------------------

    void check(Grammar& g)
    {
        // Every reference is resolved before ordering, because orderByRefs, reportCycle and
        // matchesOf look targets up through indexOf, which requires the rule to exist.
        for (auto& rule : g.rules) {
            if (!resolveRefs(g, rule.body))
                return;
        }
        std::vector<int> order;
        if (!orderByRefs(g, order))
            return;
        checkMatches(g, order);
    }

    // The RULEREF's own line is passed, since the reader is past the end of the document by now.
    bool resolveRefs(const Grammar& g, Element& e)
    {
        if (e.kind == Element::Kind::RuleRef) {
            if (e.ref.startsWith(u'#')) {
                // The placeholder holds a decimal number, so plain toInt reads it back.
                const Rule* target = g.findId(e.ref.mid(1).toInt());
                if (!target)
                    return fail(QStringLiteral("RULEREF to missing rule ID %1").arg(e.ref.mid(1)), e.line);
                e.ref = target->name;
            }
            if (!g.find(e.ref))
                return fail(QStringLiteral("RULEREF to missing rule \"%1\"").arg(e.ref), e.line);
        }
        for (auto& c : e.children) {
            if (!resolveRefs(g, c))
                return false;
        }
        return true;
    }

    // Where the rule named name (which exists: references are resolved first) stands in the file.
    static int indexOf(const Grammar& g, const QString& name)
    {
        // find returns a pointer into rules, so its distance from the start is the rule's index.
        return static_cast<int>(g.find(name) - g.rules.data());
    }

    static void collectRefs(const Element& e, std::vector<const Element*>& out)
    {
        if (e.kind == Element::Kind::RuleRef)
            out.push_back(&e);
        for (const auto& c : e.children)
            collectRefs(c, out);
    }

    // Orders rules so that every rule comes after the rules it refers to,
    // without recursion across rules (a file may chain thousands of them).
    bool orderByRefs(const Grammar& g, std::vector<int>& order)
    {
        // Kahn's ordering: pending[i] counts the distinct rules rule i refers to, and users[t]
        // lists each rule referring to t once, so two RULEREFs to one rule release their user
        // once. A rule referring to itself never reaches zero.
        const int n = static_cast<int>(g.rules.size());
        std::vector<std::vector<const Element*>> refs(n);
        std::vector<std::vector<int>> users(n);
        std::vector<int> pending(n, 0), depth(n, 0);
        std::deque<int> ready;
        for (int i = 0; i < n; ++i) {
            collectRefs(g.rules[i].body, refs[i]);
            QSet<int> targets;
            for (const Element* r : refs[i])
                targets.insert(indexOf(g, r->ref));
            pending[i] = static_cast<int>(targets.size());
            for (int t : targets)
                users[t].push_back(i);
            if (pending[i] == 0)
                ready.push_back(i);
        }
        while (!ready.empty()) {
            const int done = ready.front();
            ready.pop_front();
            order.push_back(done);
            for (int user : users[done]) {
                // depth is the longest chain of references below a rule: with A referring to B and
                // B to C, C is 0, B is 1 and A is 2; a rule fails when it reaches 33.
                depth[user] = std::max(depth[user], depth[done] + 1);
                if (depth[user] > MaxRefDepth)
                    return fail(QStringLiteral("rule \"%1\": RULEREFs chained more than %2 deep")
                                    .arg(g.rules[user].name)
                                    .arg(MaxRefDepth),
                        g.rules[user].line);
                if (--pending[user] == 0)
                    ready.push_back(user);
            }
        }
        // Rules never made ready sit on a cycle or refer into one.
        if (static_cast<int>(order.size()) == n)
            return true;
        reportCycle(g, refs, pending);
        return false;
    }

    // Every rule left pending refers to another pending rule, so walking
    // those references must come back to a rule already seen: a cycle.
    void reportCycle(
        const Grammar& g, const std::vector<std::vector<const Element*>>& refs, const std::vector<int>& pending)
    {
        // The first pending rule may only lead into a cycle, so the walk goes on until some rule
        // repeats; that repeated rule is on the cycle.
        int at = static_cast<int>(
            std::find_if(pending.begin(), pending.end(), [](int p) { return p > 0; }) - pending.begin());
        std::vector<bool> seen(pending.size(), false);
        const Element* via = nullptr;
        while (!seen[at]) {
            seen[at] = true;
            for (const Element* r : refs[at]) {
                const int t = indexOf(g, r->ref);
                if (pending[t] > 0) {
                    via = r;
                    at = t;
                    break;
                }
            }
        }
        // at now lies on the cycle, and its reference to a pending rule names the step reported.
        const Rule& rule = g.rules[at];
        for (const Element* r : refs[at]) {
            if (pending[indexOf(g, r->ref)] > 0) {
                via = r;
                break;
            }
        }
        fail(QStringLiteral("rule \"%1\" refers to itself through RULEREF \"%2\"")
                 .arg(rule.name, via ? via->ref : rule.name),
            via ? via->line : rule.line);
    }

    struct Matches {
        bool possible = false; // matches at least one phrase, maybe the empty one
        bool nonEmpty = false; // matches at least one phrase with words
    };

    // rules holds results for rules earlier in the order, so a RULEREF's target is already
    // computed. Words children are never empty, since addText adds none.
    static Matches matchesOf(const Grammar& g, const Element& e, const std::vector<Matches>& rules)
    {
        switch (e.kind) {
        case Element::Kind::Words: return {true, !e.words.isEmpty()};
        case Element::Kind::RuleRef: return rules[indexOf(g, e.ref)];
        // An L matches when any alternative does; an empty <L/> matches nothing at all.
        case Element::Kind::List: {
            Matches m;
            for (const auto& c : e.children) {
                const Matches cm = matchesOf(g, c, rules);
                m.possible = m.possible || cm.possible;
                m.nonEmpty = m.nonEmpty || cm.nonEmpty;
            }
            return m;
        }
        case Element::Kind::Sequence:
        case Element::Kind::Optional: break;
        }
        // A P matches only if every child does, and has words when some child has words and the
        // whole can match: "open <L/>" matches nothing. An O can always match by absence, but
        // keeps nonEmpty from its children, so <O>please</O> alone can say "please".
        Matches m{true, false};
        for (const auto& c : e.children) {
            const Matches cm = matchesOf(g, c, rules);
            m.possible = m.possible && cm.possible;
            m.nonEmpty = m.nonEmpty || cm.nonEmpty;
        }
        m.nonEmpty = m.nonEmpty && m.possible;
        if (e.kind == Element::Kind::Optional)
            m.possible = true;
        return m;
    }

    // Rules are judged in dependency order; the first without a worded phrase fails, such as a
    // RULE holding only <O/> or an empty <L/>.
    void checkMatches(const Grammar& g, const std::vector<int>& order)
    {
        std::vector<Matches> rules(g.rules.size());
        for (int i : order) {
            const Rule& rule = g.rules[i];
            const Matches m = matchesOf(g, rule.body, rules);
            if (!m.nonEmpty) {
                fail(QStringLiteral("rule \"%1\" can match nothing").arg(rule.name), rule.line);
                return;
            }
            rules[i] = m;
        }
    }

    QXmlStreamReader m_reader;
    QString m_error;
    int m_errorLine = 0;
    // Counters across the whole grammar, not per rule.
    int m_elements = 0;
    qint64 m_words = 0;
};

} // namespace

// Shared by the byte check in GrammarXml.cpp and the reader's own DTD guard so both report one
// message.
QString doctypeRefused()
{
    return QStringLiteral("a grammar may not have a DOCTYPE");
}

// Each call builds a fresh Parser, so nothing carries over between grammars.
LoadResult readGrammar(const QByteArray& xml)
{
    return Parser(xml).run();
}

} // namespace sayo::grammar::detail
