#pragma once

#include "platform/KeyOutput.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace sayo {

/// The outcome of parsing a key sequence: on success the key events to inject, in order; on failure no events
/// and a short error text.
struct KeyParseResult {
    bool ok = false;
    std::vector<KeyEvent> events;
    QString error;
};

/// Longest count accepted in "{NAME N}"; larger counts are malformed.
inline constexpr int MaxKeyCount = 100000;
/// Most key events one sequence may produce, so a hostile sequence cannot exhaust memory.
inline constexpr int MaxKeyEvents = 1000000;

/// Parses keys in the notation; keyScan answers like KeyOutput::keyScan (vk | 0x100 Shift | 0x200 Ctrl | 0x400 Alt,
/// 0 = no key); keyChar like KeyOutput::keyChar (0 marks extended keys, which get KeyEvent::extended).
///
/// Notation: a plain character presses its key with the modifiers it needs; "+", "^", "%" hold Shift, Ctrl, Alt
/// for the next element (any order, any combination); "~" is Enter; "{NAME}" presses a named key and "{NAME N}"
/// presses it N times (N = 0 sends nothing); "{c}" for a single character c types c literally ("{+}", "{{}",
/// "{}}"...); a prefix before "(...)" holds its modifiers across the whole group. Key names are matched without
/// regard to case. Modifiers are pressed Ctrl, Alt, Shift and released in reverse; one already held is not pressed
/// again, and every key pressed is released before the sequence ends. A group's modifiers go down with its first
/// key, so a group that sends nothing presses nothing. Events carry scan code 0.
///
/// Pure function; any thread. Never throws.
KeyParseResult parseKeySequence(
    const QString& keys, const std::function<int(QChar)>& keyScan, const std::function<QChar(int)>& keyChar);

} // namespace sayo
