#pragma once

#include <QChar>

#include <vector>

struct _XDisplay;

namespace sayo {

/// Virtual keys (VirtualKeys.h) against X keysyms, and the keyboard map of
/// the X server as far as Sayo needs it. Everything but load() is pure.
namespace x11keys {

using KeySym = unsigned long;

/// The keysym Sayo presses for a virtual key: letters and digits, the OEM
/// keys as on a US keyboard, editing and function keys (F1-F24), numeric
/// keypad, and the left-hand modifiers. 0 when the key has none.
KeySym keysymForVk(int vk);
/// The virtual key of a keysym found at level 0 of a key (either case of a
/// letter; right-hand modifiers give the plain modifier); 0 when none.
int vkForKeysym(KeySym keysym);
/// The character a keysym types (Latin-1 and Unicode keysyms); 0 otherwise.
char32_t keysymToChar(KeySym keysym);
/// The keysym that types c; 0 when c is a control character or unknown.
KeySym charToKeysym(char32_t c);

} // namespace x11keys

/// The keys of the current keyboard map: for each keycode the keysyms of
/// levels 0 (plain) and 1 (Shift) of the first group.
class X11KeyMap {
public:
    struct Key {
        int keycode = 0;
        x11keys::KeySym plain = 0;
        x11keys::KeySym shifted = 0;
    };

    X11KeyMap() = default;
    explicit X11KeyMap(std::vector<Key> keys);
    /// Reads the server's current map (call again on MappingNotify). GUI thread.
    static X11KeyMap load(_XDisplay* display);

    /// The keycode of a keysym, preferring a key that has it at level 0; 0 when none.
    int keycodeForKeysym(x11keys::KeySym keysym) const;
    /// The keycode that Sayo presses for vk; 0 when the map has no such key.
    int keycodeForVk(int vk) const;
    /// The key typing c at level 0 or 1, as its vk plus vk::ScanShift for
    /// level 1 (Return with ScanControl for '\n'); 0 when no key types c or
    /// the key has no virtual key.
    int keyScan(QChar c) const;
    /// The character vk types without modifiers: upper-case for letters,
    /// 8/9/13/27 for Backspace/Tab/Return/Escape, 0 for other keys without one.
    QChar keyChar(int vk) const;
    bool empty() const { return m_keys.empty(); }

private:
    /// The virtual key standing for a key: that of its plain keysym, else a digit or letter on its Shift level.
    static int vkOfKey(const Key& key);

    std::vector<Key> m_keys;
};

} // namespace sayo
