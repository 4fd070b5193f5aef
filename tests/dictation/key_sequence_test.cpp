/*
 * Checks parseKeySequence, which turns a key string into a flat list of key events using the US
 * layout's scan and character lookups: ^, + and % hold Ctrl, Shift and Alt over the next element
 * or parenthesised group, ~ is Enter, and braces name keys or escape special characters, with an
 * optional repeat count. render turns events into short text for comparison, and expectBalanced
 * checks that each key goes down and up in pairs. Valid, reordered, nested, malformed, bounded and
 * empty-layout inputs are covered, and every failure must yield no events and an error.
 */
#include "dictation/KeySequence.h"
#include "platform/VirtualKeys.h"
#include "platform/sim/UsKeyboardLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace sayo {
namespace {

KeyParseResult parseUs(const QString& keys)
{
    return parseKeySequence(keys, uslayout::keyScan, uslayout::keyChar);
}

// Names for the keys the cases use; any other code falls back to a decimal number, which is why
// some expected strings hold bare numbers.
QString keyName(int code)
{
    static const std::map<int, QString> names{
        {vk::Shift, "Shift"},
        {vk::Control, "Ctrl"},
        {vk::Menu, "Alt"},
        {vk::Space, "Space"},
        {vk::Return, "Enter"},
        {vk::Back, "Back"},
        {vk::End, "End"},
        {vk::Home, "Home"},
        {vk::Left, "Left"},
        {vk::Right, "Right"},
        {vk::Delete, "Del"},
        {vk::Tab, "Tab"},
    };
    if (auto it = names.find(code); it != names.end())
        return it->second;
    // Letter and digit codes equal their characters, so code 65 prints as "A".
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9'))
        return QString(QChar(code));
    // F keys are numbered from F1, so F1 + 3 prints as F4.
    if (code >= vk::F1 && code <= vk::F16)
        return QStringLiteral("F%1").arg(code - vk::F1 + 1);
    return QString::number(code);
}

/// "Ctrl+ xEnd+ xEnd- Ctrl-": + down, - up, x marks an extended key.
std::string render(const std::vector<KeyEvent>& events)
{
    QStringList parts;
    for (const auto& e : events)
        parts << (e.extended ? "x" : "") + keyName(e.vk) + (e.down ? "+" : "-");
    return parts.join(' ').toStdString();
}

/// Every key that goes down comes up again, and none goes down twice without an up between.
void expectBalanced(const QString& keys, const std::vector<KeyEvent>& events)
{
    std::map<int, int> down;
    for (const auto& e : events) {
        // Down adds one and up takes one away, so a second press without release reaches 2 and a
        // release before any press reaches -1.
        down[e.vk] += e.down ? 1 : -1;
        EXPECT_TRUE(down[e.vk] == 0 || down[e.vk] == 1) << keys.toStdString() << " vk " << e.vk;
    }
    // At the end every key must be back at 0, none left held.
    for (const auto& [code, n] : down)
        EXPECT_EQ(n, 0) << keys.toStdString() << " leaves vk " << code << " held";
}

struct Case {
    const char* keys;
    const char* events;
};

TEST(KeySequence, ProducesTheKeysOfEachElement)
{
    // Uppercase letters get Shift added, "^()" produces nothing at all, a count of 0 sends nothing
    // while a leading zero still counts, braces escape special characters, and a line break sends
    // Ctrl+Enter.
    const Case cases[] = {
        {"^c", "Ctrl+ C+ C- Ctrl-"},
        {"A", "Shift+ A+ A- Shift-"},
        {". ", "190+ 190- Space+ Space-"},
        {"^{END}", "Ctrl+ xEnd+ xEnd- Ctrl-"},
        {"+^{HOME}", "Ctrl+ Shift+ xHome+ xHome- Shift- Ctrl-"},
        {"%{F4}", "Alt+ xF4+ xF4- Alt-"},
        {"{F16}", "xF16+ xF16-"},
        {"%F", "Alt+ Shift+ F+ F- Shift- Alt-"},
        {"%( x)", "Alt+ Space+ Space- X+ X- Alt-"},
        {"+(ab)", "Shift+ A+ A- B+ B- Shift-"},
        {"+(A)", "Shift+ A+ A- Shift-"},
        {"^(+(a)b)", "Ctrl+ Shift+ A+ A- Shift- B+ B- Ctrl-"},
        {"(a)", "A+ A-"},
        {"^()", ""},
        {"{LEFT 3}", "xLeft+ xLeft- xLeft+ xLeft- xLeft+ xLeft-"},
        {"+{RIGHT 2}", "Shift+ xRight+ xRight- xRight+ xRight- Shift-"},
        {"{LEFT 0}", ""},
        {"+{RIGHT 0}", ""},
        {"{LEFT 03}", "xLeft+ xLeft- xLeft+ xLeft- xLeft+ xLeft-"},
        {"{a 2}", "A+ A- A+ A-"},
        {"{BACKSPACE}{BS}{BKSP}", "Back+ Back- Back+ Back- Back+ Back-"},
        {"{DEL}{DELETE}", "xDel+ xDel- xDel+ xDel-"},
        {"{left}{End}", "xLeft+ xLeft- xEnd+ xEnd-"},
        {"~{ENTER}", "Enter+ Enter- Enter+ Enter-"},
        {"^~", "Ctrl+ Enter+ Enter- Ctrl-"},
        {"{TAB}{SPACE}{ }", "Tab+ Tab- Space+ Space- Space+ Space-"},
        {"{+}{^}{%}", "Shift+ 187+ 187- Shift- Shift+ 6+ 6- Shift- Shift+ 5+ 5- Shift-"},
        {"{(}{)}", "Shift+ 9+ 9- Shift- Shift+ 0+ 0- Shift-"},
        {"{{}{}}{~}", "Shift+ 219+ 219- Shift- Shift+ 221+ 221- Shift- Shift+ 192+ 192- Shift-"},
        {"\n", "Ctrl+ Enter+ Enter- Ctrl-"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto r = parseUs(QString::fromUtf8(c.keys));
        ASSERT_TRUE(r.ok) << c.keys << ": " << r.error.toStdString();
        EXPECT_EQ(render(r.events), c.events) << c.keys;
        expectBalanced(QString::fromUtf8(c.keys), r.events);
    }
}

TEST(KeySequence, ModifierOrderDoesNotDependOnHowTheyAreWritten)
{
    // Ctrl is always pressed before Shift and released after it, however the modifiers are written
    // or nested.
    const auto reference = parseUs("^+{END}");
    ASSERT_TRUE(reference.ok);
    for (const char* keys : {"^(+{END})", "+^{END}", "^(+({END}))"}) {
        const auto r = parseUs(keys);
        ASSERT_TRUE(r.ok) << keys;
        EXPECT_EQ(r.events, reference.events) << keys;
    }
}

TEST(KeySequence, ModifiersHeldByEnclosingGroupsAreNotPressedAgain)
{
    // The inner ^ and ^(c) find Ctrl already held by the outer group, so only Shift is pressed,
    // around B alone.
    const auto r = parseUs("^(^a+B^(c))");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(render(r.events), "Ctrl+ A+ A- Shift+ B+ B- Shift- C+ C- Ctrl-");
}

TEST(KeySequence, MalformedSequencesGiveNoEvents)
{
    // Each of these must fail as a whole: unknown or out-of-range key names, unbalanced braces or
    // parentheses, modifiers with nothing to act on, badly written counts, a count over the bound,
    // and a character the layout has no key for.
    const char* cases[] = {
        "{NOPE}",
        "{F0}",
        "{F17}",
        "{LEFT",
        "{",
        "{}",
        "LEFT}",
        "}",
        "(a",
        "a)",
        "^",
        "a+",
        "^)",
        "+(^)",
        "+^",
        "{LEFT -1}",
        "{LEFT +1}",
        "{LEFT 1x}",
        "{LEFT }",
        "{LEFT  1}",
        "{LEFT 100001}",
        "é",
        "^c{HOME 5",
        "((a)",
    };
    for (const char* keys : cases) {
        const auto r = parseUs(QString::fromUtf8(keys));
        EXPECT_FALSE(r.ok) << keys;
        EXPECT_TRUE(r.events.empty()) << keys;
        EXPECT_FALSE(r.error.isEmpty()) << keys;
    }
}

TEST(KeySequence, CountsAreBoundedPerKeyAndPerSequence)
{
    // A count of exactly MaxKeyCount is allowed and gives one down and one up per press.
    const auto largest = parseUs(QStringLiteral("{LEFT %1}").arg(MaxKeyCount));
    ASSERT_TRUE(largest.ok);
    EXPECT_EQ(largest.events.size(), static_cast<std::size_t>(2 * MaxKeyCount));

    // Each element gives 2 x MaxKeyCount events, and one element more than fit in MaxKeyEvents
    // pushes the total past it; were the limits 10 events and 3 per key, two elements would give
    // 12.
    const QString flood = QStringLiteral("{LEFT %1}").arg(MaxKeyCount).repeated(MaxKeyEvents / (2 * MaxKeyCount) + 1);
    const auto r = parseUs(flood);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.events.empty());
}

TEST(KeySequence, ALayoutWithoutAnswersFailsCleanly)
{
    // Empty lookups give no scan codes or characters, so the parse fails with no events.
    const auto r = parseKeySequence("a{LEFT}", {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.events.empty());
}

} // namespace
} // namespace sayo
