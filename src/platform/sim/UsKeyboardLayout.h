#pragma once

#include <QChar>

namespace sayo::uslayout {

/// The US keyboard layout in the program's virtual-key numbering, for the
/// simulated desktop: what VkKeyScan and MapVirtualKey answer there.

/// Low byte: the virtual key; 0x100 when Shift is needed. 0: no key.
int keyScan(QChar c);
/// The character of vk without modifiers; 0 for non-character keys.
QChar keyChar(int vk);
/// The character vk types with or without Shift; 0 for non-character keys.
QChar typedChar(int vk, bool shift);
/// A plausible set-1 scan code for vk (0 when unknown).
int scanCode(int vk);

} // namespace sayo::uslayout
