/*
 * Predicts where editor word steps land and plans caret moves built from them. classOf sorts a
 * character into word, punctuation, blank or LF, and classIn adjusts that class to what each style
 * sees. qtStop and runStop walk runs of one class with runEnd to find a single step's landing
 * point. WordStop clamps the position, answers at once at the edges and dispatches by style.
 * PlanCaretMove simulates steps towards the target and back to pick the cheapest plan, and
 * PlannedPosition replays a plan with the same WordStop.
 */
#include "WordSteps.h"

#include <algorithm>
#include <cstdlib>

namespace sayo {

namespace {

enum class CharClass { Word, Punctuation, Blank, LineBreak };

CharClass classOf(QChar c)
{
    // LF is tested before isSpace, which would also count it; CR and tabs fall to Blank.
    if (c == u'\n')
        return CharClass::LineBreak;
    if (c.isSpace())
        return CharClass::Blank;
    // Combining marks and the underscore join words, so a_b is one run.
    if (c.isLetterOrNumber() || c.isMark() || c == u'_')
        return CharClass::Word;
    return CharClass::Punctuation;
}

/// The class as a style sees it: SourceView has no line breaks of its own, Pango no punctuation.
CharClass classIn(WordStepStyle style, const QString& text, int i)
{
    const CharClass c = classOf(text[i]);
    if (style == WordStepStyle::Qt)
        return c;
    if (c == CharClass::LineBreak)
        return CharClass::Blank;
    if (style == WordStepStyle::Pango && c == CharClass::Punctuation) {
        // An apostrophe between letters belongs to the word ("it's"), as Pango's word boundaries have it.
        const bool inside = text[i] == u'\'' && i > 0 && i + 1 < text.size() && classOf(text[i - 1]) == CharClass::Word
            && classOf(text[i + 1]) == CharClass::Word;
        // In it's the apostrophe has letters on both sides and joins the word. Any other
        // punctuation is treated as a blank.
        return inside ? CharClass::Word : CharClass::Blank;
    }
    return c;
}

// Walks over one run of a single class, starting at pos when going forward or ending just before
// pos when going back, and returns the run's far edge. Callers keep pos below n going forward and
// above 0 going back, so the first classIn is in range.
int runEnd(WordStepStyle style, const QString& text, int pos, bool forward)
{
    const int n = static_cast<int>(text.size());
    if (forward) {
        const CharClass run = classIn(style, text, pos);
        while (pos < n && classIn(style, text, pos) == run)
            ++pos;
    } else {
        const CharClass run = classIn(style, text, pos - 1);
        while (pos > 0 && classIn(style, text, pos - 1) == run)
            --pos;
    }
    return pos;
}

int qtStop(const QString& text, int pos, bool forward)
{
    const int n = static_cast<int>(text.size());
    if (forward) {
        // Going forward from a line break stops just past it, because the break is a stop of its
        // own.
        if (text[pos] == u'\n')
            return pos + 1;
        pos = runEnd(WordStepStyle::Qt, text, pos, true);
        // The blank skip uses classOf and so stops at LF. Example: ab  cd from 0 runs to 2 and
        // then to 4.
        while (pos < n && classOf(text[pos]) == CharClass::Blank)
            ++pos;
        return pos;
    }
    // Going backward with a break just before the caret stops in front of that break.
    if (text[pos - 1] == u'\n')
        return pos - 1;
    while (pos > 0 && classOf(text[pos - 1]) == CharClass::Blank)
        --pos;
    // After the blanks are skipped, a line start is itself a stop.
    if (pos == 0 || text[pos - 1] == u'\n')
        return pos;
    return runEnd(WordStepStyle::Qt, text, pos, false);
}

/// SourceView and Pango: blanks first, then one run of the class found there.
int runStop(WordStepStyle style, const QString& text, int pos, bool forward)
{
    const int n = static_cast<int>(text.size());
    if (forward) {
        while (pos < n && classIn(style, text, pos) == CharClass::Blank)
            ++pos;
        // Example: SourceView, ab, cd from 2 covers the comma run and stops at 3.
        return pos == n ? n : runEnd(style, text, pos, true);
    }
    while (pos > 0 && classIn(style, text, pos - 1) == CharClass::Blank)
        --pos;
    return pos == 0 ? 0 : runEnd(style, text, pos, false);
}

} // namespace

int WordStop(WordStepStyle style, const QString& text, int pos, bool forward)
{
    const int n = static_cast<int>(text.size());
    pos = std::clamp(pos, 0, n);
    // Positions at the edges come back unchanged, which also keeps the helpers' text[pos] and
    // text[pos - 1] in range.
    if ((forward && pos == n) || (!forward && pos == 0))
        return pos;
    return style == WordStepStyle::Qt ? qtStop(text, pos, forward) : runStop(style, text, pos, forward);
}

CaretPlan PlanCaretMove(WordStepStyle style, const QString& text, int from, int to)
{
    // Plain character steps are the baseline. A word plan replaces the best plan only with fewer
    // character steps, or with as many and fewer word-step keys.
    CaretPlan best{0, 0, to - from};
    const auto consider = [&](const CaretPlan& p) {
        const auto keys = [](const CaretPlan& c) { return std::abs(c.words) + std::abs(c.back); };
        if (std::abs(p.chars) < std::abs(best.chars)
            || (std::abs(p.chars) == std::abs(best.chars) && keys(p) < keys(best)))
            best = p;
    };
    const bool forward = to > from;
    const int dir = forward ? 1 : -1;
    const auto before = [&](int pos) { return forward ? pos < to : pos > to; };
    // Word steps towards the target until it is reached or passed, then back while past it.
    int pos = from;
    int steps = 0;
    // Example: Qt, ab cd, from 0 to 4. One step lands on 3 with plan {1,0,1}. A second lands on 5
    // with {2,0,-1}, which ties on characters but costs more keys. Stepping back then reaches 3,
    // which is past the target again, so {1,0,1} wins.
    while (before(pos)) {
        const int next = WordStop(style, text, pos, forward);
        // A step that does not move means no further stop lies this way, so the best plan so far
        // stands.
        if (next == pos)
            return best;
        pos = next;
        ++steps;
        consider({dir * steps, 0, to - pos});
    }
    int back = 0;
    while (pos != to) {
        const int next = WordStop(style, text, pos, !forward);
        if (next == pos)
            break;
        pos = next;
        ++back;
        consider({dir * steps, -dir * back, to - pos});
        if (before(pos))
            break; // passed it again
    }
    return best;
}

int PlannedPosition(WordStepStyle style, const QString& text, int from, const CaretPlan& plan)
{
    int pos = from;
    for (int i = 0; i < std::abs(plan.words); ++i)
        pos = WordStop(style, text, pos, plan.words > 0);
    for (int i = 0; i < std::abs(plan.back); ++i)
        pos = WordStop(style, text, pos, plan.back > 0);
    // Character steps are added as a plain offset, and the result is clamped to the text.
    return std::clamp(pos + plan.chars, 0, static_cast<int>(text.size()));
}

} // namespace sayo
