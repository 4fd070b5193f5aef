/*
 * Turns a key-sequence string into a flat list of key-down and key-up events, without sending
 * anything. Parser walks the string once. It collects modifier prefixes, resolves plain characters
 * through keyScan and braced names through NamedKeys, and appends events in sendKey. One frame per
 * open parenthesis records the modifiers that group adds; they go down lazily with the group's
 * first key and come up when it closes, while m_down tracks what is held so nothing is pressed
 * twice. parseKeySequence uses a fresh Parser per call, so no state carries between sequences.
 */
#include "KeySequence.h"

#include "platform/VirtualKeys.h"

#include <QStringView>

#include <array>
#include <optional>

namespace sayo {
namespace {

// The one press order for modifiers, so "^+{END}", "+^{END}" and "^(+{END})" give the same events.
constexpr std::array<vk::ScanModifier, 3> CanonicalOrder{{
    {vk::ScanControl, vk::Control},
    {vk::ScanAlt, vk::Menu},
    {vk::ScanShift, vk::Shift},
}};
// The modifier bits of a keyScan result; its low byte is the virtual key.
constexpr int AllModifiers = vk::ScanShift | vk::ScanControl | vk::ScanAlt;

// One braced-name entry, compared against the upper-cased name; F1 to F16 are not listed and are
// handled in namedKey.
struct NamedKey {
    const char* name;
    int vk;
};

constexpr std::array<NamedKey, 27> NamedKeys{{
    {"LEFT", vk::Left},
    {"RIGHT", vk::Right},
    {"UP", vk::Up},
    {"DOWN", vk::Down},
    {"HOME", vk::Home},
    {"END", vk::End},
    {"PGUP", vk::Prior},
    {"PGDN", vk::Next},
    {"DEL", vk::Delete},
    {"DELETE", vk::Delete},
    {"INS", vk::Insert},
    {"INSERT", vk::Insert},
    {"BACKSPACE", vk::Back},
    {"BS", vk::Back},
    {"BKSP", vk::Back},
    {"ENTER", vk::Return},
    {"TAB", vk::Tab},
    {"ESC", vk::Escape},
    {"SPACE", vk::Space},
    {"CAPSLOCK", vk::Capital},
    {"NUMLOCK", vk::NumLock},
    {"SCROLLLOCK", vk::Scroll},
    {"PRTSC", vk::Snapshot},
    {"ADD", vk::Add},
    {"SUBTRACT", vk::Subtract},
    {"MULTIPLY", vk::Multiply},
    {"DIVIDE", vk::Divide},
}};

/// A decimal integer of digits only (no sign, no blanks) not above max.
std::optional<int> parseDecimal(QStringView text, int max)
{
    if (text.isEmpty())
        return std::nullopt;
    long long value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Checked after each digit, so a long digit string stops before it can overflow: with max
        // 100000, "1000000" fails on its seventh digit.
        if (value > max)
            return std::nullopt;
    }
    return static_cast<int>(value);
}

/// The virtual key of a key name, any case; 0 when unknown.
int namedKey(const QString& name)
{
    const QString upper = name.toUpper();
    for (const auto& k : NamedKeys) {
        if (upper == QLatin1String(k.name))
            return k.vk;
    }
    // "F5" gives vk::F1 + 4; "F0", "F17" and a lone "F" fall through to 0.
    if (upper.size() >= 2 && upper.front() == u'F') {
        if (auto n = parseDecimal(QStringView(upper).mid(1), 16); n && *n >= 1)
            return vk::F1 + *n - 1;
    }
    return 0;
}

struct Key {
    int vk = 0;
    int modifiers = 0; // modifiers the key itself needs (Shift for "A")
    // Set when keyChar maps the key to character 0, or when there is no keyChar.
    bool extended = false;
};

class Parser {
public:
    Parser(const std::function<int(QChar)>& keyScan, const std::function<QChar(int)>& keyChar)
        : m_keyScan(keyScan)
        , m_keyChar(keyChar)
    {
    }

    // On failure the result carries no events, only the error, even when some events were built
    // before the failing element.
    KeyParseResult run(const QString& keys)
    {
        KeyParseResult result;
        if (parseAll(keys)) {
            result.ok = true;
            result.events = std::move(m_events);
        } else {
            result.error = m_error;
        }
        return result;
    }

private:
    // A group's modifiers are pressed on its first key and released when it closes.
    struct Frame {
        int held = 0;             // every modifier held inside, including outer groups'
        int own = 0;              // the modifiers this group adds
        std::vector<int> pressed; // indices into CanonicalOrder, in press order
    };

    // Stores the message and returns false, so each check can return fail(...) directly.
    bool fail(const QString& error)
    {
        m_error = error;
        return false;
    }

    bool parseAll(const QString& keys)
    {
        // One base frame with nothing held; each "(" pushes a frame and each ")" pops one, so a
        // single frame at the end means balanced parentheses.
        m_frames.assign(1, Frame{});
        int prefix = 0;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QChar c = keys[i];
            switch (c.unicode()) {
            // continue skips the reset at the loop's end, so prefixes accumulate: in "^+a" the key
            // a gets Ctrl|Shift.
            case u'+': prefix |= vk::ScanShift; continue;
            case u'^': prefix |= vk::ScanControl; continue;
            case u'%': prefix |= vk::ScanAlt; continue;
            case u'(': openGroup(prefix); break;
            case u')':
                // A prefix directly before ")", as in "(a^)", has no key to apply to.
                if (prefix)
                    return fail(QStringLiteral("prefix without a key"));
                if (m_frames.size() == 1)
                    return fail(QStringLiteral("unbalanced parentheses"));
                closeGroup();
                break;
            case u'{':
                if (!parseBraces(keys, i, prefix))
                    return false;
                break;
            case u'}': return fail(QStringLiteral("unbalanced braces"));
            case u'~':
                // Enter with no modifiers of its own beyond the prefix.
                if (!sendKey(specialKey(vk::Return), prefix, 1))
                    return false;
                break;
            default: {
                Key key;
                if (!characterKey(c, key) || !sendKey(key, prefix, 1))
                    return false;
            }
            }
            prefix = 0;
        }
        if (prefix)
            return fail(QStringLiteral("prefix without a key"));
        if (m_frames.size() != 1)
            return fail(QStringLiteral("unbalanced parentheses"));
        return true;
    }

    /// i is at "{"; on success it is left at the closing "}".
    bool parseBraces(const QString& keys, qsizetype& i, int prefix)
    {
        // start is the name's first character; a "{" at the very end of the string fails here.
        const qsizetype start = i + 1;
        if (start >= keys.size())
            return fail(QStringLiteral("unbalanced braces"));
        // The first character always belongs to the name, so "{}}" and "{ }" are literal keys.
        qsizetype end = start + 1;
        while (end < keys.size() && keys[end] != u'}' && keys[end] != u' ')
            ++end;
        if (end >= keys.size())
            return fail(QStringLiteral("unbalanced braces"));
        const QString name = keys.mid(start, end - start);
        int count = 1;
        // For "{LEFT 3}" the name is "LEFT", the count text "3" runs from after the space to the
        // next "}", and i ends on that brace. An empty count, a signed count or one above
        // MaxKeyCount fails.
        if (keys[end] == u' ') {
            const qsizetype countStart = end + 1;
            end = keys.indexOf(u'}', countStart);
            if (end < 0)
                return fail(QStringLiteral("unbalanced braces"));
            const auto n = parseDecimal(QStringView(keys).mid(countStart, end - countStart), MaxKeyCount);
            if (!n)
                return fail(QStringLiteral("bad count in {%1}").arg(keys.mid(start, end - start)));
            count = *n;
        }
        i = end;
        Key key;
        // A one-character name is typed as that character, with any modifiers keyScan says it
        // needs.
        if (name.size() == 1) {
            if (!characterKey(name.front(), key))
                return false;
        } else {
            // A longer name goes through namedKey regardless of case; an unknown name fails with
            // the name in the message.
            const int code = namedKey(name);
            if (!code)
                return fail(QStringLiteral("unknown key name {%1}").arg(name));
            key = specialKey(code);
        }
        return sendKey(key, prefix, count);
    }

    bool characterKey(QChar c, Key& key)
    {
        const int scan = m_keyScan ? m_keyScan(c) : 0;
        const int code = scan & 0xff;
        // No keyScan, a result of 0 or less, or a low byte of 0 or 0xff all mean no key types c.
        if (scan <= 0 || code == 0 || code == 0xff)
            return fail(QStringLiteral("no key types \"%1\"").arg(c));
        key.vk = code;
        key.modifiers = scan & AllModifiers;
        key.extended = isExtended(code);
        return true;
    }

    Key specialKey(int code) const { return Key{code, 0, isExtended(code)}; }

    bool isExtended(int code) const { return !m_keyChar || m_keyChar(code).unicode() == 0; }

    void openGroup(int prefix)
    {
        Frame frame;
        // held accumulates the outer groups' modifiers, and own keeps only the new ones: in
        // "^(^(a))" the inner group owns nothing, so Ctrl is pressed once.
        frame.held = m_frames.back().held | prefix;
        frame.own = prefix & ~m_frames.back().held;
        m_frames.push_back(std::move(frame));
    }

    void closeGroup()
    {
        // Releases in reverse press order only what this group pressed; a group that sent no key
        // pressed nothing and releases nothing.
        const Frame& frame = m_frames.back();
        for (auto it = frame.pressed.rbegin(); it != frame.pressed.rend(); ++it)
            release(static_cast<std::size_t>(*it));
        m_frames.pop_back();
    }

    void press(std::size_t modifier)
    {
        m_events.push_back(KeyEvent{CanonicalOrder[modifier].vk, true, false, 0});
        m_down |= CanonicalOrder[modifier].bit;
    }

    void release(std::size_t modifier)
    {
        m_events.push_back(KeyEvent{CanonicalOrder[modifier].vk, false, false, 0});
        m_down &= ~CanonicalOrder[modifier].bit;
    }

    /// Presses the enclosing groups' modifiers not yet down, outer groups first.
    void pressGroupModifiers()
    {
        // Outer frames first and CanonicalOrder within each. Each press is recorded in the frame
        // that owns it, so that group's ")" releases it.
        for (auto& frame : m_frames) {
            for (std::size_t m = 0; m < CanonicalOrder.size(); ++m) {
                if ((frame.own & CanonicalOrder[m].bit) && !(m_down & CanonicalOrder[m].bit)) {
                    press(m);
                    frame.pressed.push_back(static_cast<int>(m));
                }
            }
        }
    }

    bool sendKey(const Key& key, int prefix, int count)
    {
        if (count == 0)
            return true;
        // Each modifier goes down at most once for the groups and once for the element, and up again.
        const std::size_t worst = 2 * static_cast<std::size_t>(count) + 4 * CanonicalOrder.size();
        if (m_events.size() + worst > static_cast<std::size_t>(MaxKeyEvents))
            return fail(QStringLiteral("sequence too long"));
        pressGroupModifiers();
        // Only modifiers not already down are pressed: in "^(^a)" Ctrl is down from the group, so
        // a gets no second Ctrl press.
        const int needed = (prefix | key.modifiers) & ~m_down;
        std::vector<std::size_t> pressed;
        for (std::size_t m = 0; m < CanonicalOrder.size(); ++m) {
            if (needed & CanonicalOrder[m].bit) {
                press(m);
                pressed.push_back(m);
            }
        }
        for (int n = 0; n < count; ++n) {
            m_events.push_back(KeyEvent{key.vk, true, key.extended, 0});
            m_events.push_back(KeyEvent{key.vk, false, key.extended, 0});
        }
        // The element's own modifiers come up in reverse right after it; the group's stay down
        // until its ")".
        for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
            release(*it);
        return true;
    }

    // Held by reference, so a Parser must not outlive the functions it was given; parseKeySequence
    // uses it only as a temporary.
    const std::function<int(QChar)>& m_keyScan;
    const std::function<QChar(int)>& m_keyChar;
    std::vector<Frame> m_frames;
    std::vector<KeyEvent> m_events;
    // The modifier bits currently held, updated by every press and release.
    int m_down = 0;
    QString m_error;
};

} // namespace

KeyParseResult parseKeySequence(
    const QString& keys, const std::function<int(QChar)>& keyScan, const std::function<QChar(int)>& keyChar)
{
    return Parser(keyScan, keyChar).run(keys);
}

} // namespace sayo
