#include "X11KeyMap.h"

#include "platform/VirtualKeys.h"

#include <utility>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace sayo {
namespace x11keys {
namespace {

struct VkKeysym {
    int vk;
    KeySym keysym;
};

// Keys that are not letters, digits or F-keys. The OEM keys are those of a
// US keyboard; the extended flag plays no part, so modifiers are the left ones.
constexpr VkKeysym Table[] = {
    {vk::Back, XK_BackSpace},
    {vk::Tab, XK_Tab},
    {12, XK_Clear},
    {vk::Return, XK_Return},
    {vk::Shift, XK_Shift_L},
    {vk::Control, XK_Control_L},
    {vk::Menu, XK_Alt_L},
    {vk::Pause, XK_Pause},
    {vk::Capital, XK_Caps_Lock},
    {vk::Escape, XK_Escape},
    {vk::Space, XK_space},
    {vk::Prior, XK_Prior},
    {vk::Next, XK_Next},
    {vk::End, XK_End},
    {vk::Home, XK_Home},
    {vk::Left, XK_Left},
    {vk::Up, XK_Up},
    {vk::Right, XK_Right},
    {vk::Down, XK_Down},
    {vk::Snapshot, XK_Print},
    {vk::Insert, XK_Insert},
    {vk::Delete, XK_Delete},
    {vk::LWin, XK_Super_L},
    {92, XK_Super_R},
    {vk::Apps, XK_Menu},
    {vk::Multiply, XK_KP_Multiply},
    {vk::Add, XK_KP_Add},
    {108, XK_KP_Separator},
    {vk::Subtract, XK_KP_Subtract},
    {vk::Decimal, XK_KP_Decimal},
    {vk::Divide, XK_KP_Divide},
    {vk::NumLock, XK_Num_Lock},
    {vk::Scroll, XK_Scroll_Lock},
    {160, XK_Shift_L},
    {162, XK_Control_L},
    {164, XK_Alt_L},
    {vk::Oem1, XK_semicolon},
    {vk::OemPlus, XK_equal},
    {vk::OemComma, XK_comma},
    {vk::OemMinus, XK_minus},
    {vk::OemPeriod, XK_period},
    {vk::Oem2, XK_slash},
    {vk::Oem3, XK_grave},
    {vk::Oem4, XK_bracketleft},
    {vk::Oem5, XK_backslash},
    {vk::Oem6, XK_bracketright},
    {vk::Oem7, XK_apostrophe},
};

// Keysyms that name the same key as a table entry.
constexpr VkKeysym Aliases[] = {
    {vk::Shift, XK_Shift_R},
    {vk::Control, XK_Control_R},
    {vk::Menu, XK_Alt_R},
    {vk::Menu, XK_Meta_L},
    {vk::Return, XK_KP_Enter},
};

constexpr int F24 = vk::F1 + 23;

} // namespace

KeySym keysymForVk(int code)
{
    if (code >= 'A' && code <= 'Z')
        return XK_a + static_cast<KeySym>(code - 'A');
    if (code >= '0' && code <= '9')
        return XK_0 + static_cast<KeySym>(code - '0');
    if (code >= vk::F1 && code <= F24)
        return XK_F1 + static_cast<KeySym>(code - vk::F1);
    if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9)
        return XK_KP_0 + static_cast<KeySym>(code - vk::Numpad0);
    for (const auto& entry : Table) {
        if (entry.vk == code)
            return entry.keysym;
    }
    return 0;
}

int vkForKeysym(KeySym keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<int>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<int>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<int>('0' + (keysym - XK_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return vk::F1 + static_cast<int>(keysym - XK_F1);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return vk::Numpad0 + static_cast<int>(keysym - XK_KP_0);
    for (const auto& entry : Table) {
        // The generic modifier codes win over the left-hand ones (160..164).
        if (entry.keysym == keysym && (entry.vk < 160 || entry.vk > 165))
            return entry.vk;
    }
    for (const auto& entry : Aliases) {
        if (entry.keysym == keysym)
            return entry.vk;
    }
    return 0;
}

char32_t keysymToChar(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return static_cast<char32_t>(keysym);
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        return static_cast<char32_t>(keysym - 0x01000000);
    if (keysym == XK_EuroSign)
        return U'\u20ac';
    return 0;
}

KeySym charToKeysym(char32_t c)
{
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return c;
    if (c == U'\u20ac')
        return XK_EuroSign;
    if (c >= 0x100 && c <= 0x10ffff)
        return 0x01000000 + c;
    return 0;
}

} // namespace x11keys

using x11keys::KeySym;

X11KeyMap::X11KeyMap(std::vector<Key> keys)
    : m_keys(std::move(keys))
{
}

X11KeyMap X11KeyMap::load(_XDisplay* display)
{
    int minCode = 0, maxCode = 0, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    const int count = maxCode - minCode + 1;
    if (count <= 0)
        return {};
    ::KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), count, &perCode);
    if (!syms || perCode <= 0)
        return {};
    std::vector<Key> keys;
    for (int i = 0; i < count; ++i) {
        ::KeySym plain = syms[i * perCode];
        ::KeySym shifted = perCode > 1 ? syms[i * perCode + 1] : NoSymbol;
        if (plain == NoSymbol)
            continue;
        if (shifted == NoSymbol) {
            // Xlib's rule for a key with one keysym: both cases of a letter, else the same keysym twice.
            ::KeySym lower = plain, upper = plain;
            XConvertCase(plain, &lower, &upper);
            plain = lower;
            shifted = upper;
        }
        keys.push_back({minCode + i, plain, shifted});
    }
    XFree(syms);
    return X11KeyMap(std::move(keys));
}

int X11KeyMap::keycodeForKeysym(KeySym keysym) const
{
    if (keysym == 0)
        return 0;
    for (const Key& key : m_keys) {
        if (key.plain == keysym)
            return key.keycode;
    }
    for (const Key& key : m_keys) {
        if (key.shifted == keysym)
            return key.keycode;
    }
    return 0;
}

int X11KeyMap::keycodeForVk(int vk) const
{
    return keycodeForKeysym(x11keys::keysymForVk(vk));
}

int X11KeyMap::vkOfKey(const Key& key)
{
    if (const int code = x11keys::vkForKeysym(key.plain))
        return code;
    // Keys such as the French digit row carry their digit with Shift.
    const KeySym s = key.shifted;
    return (s >= XK_0 && s <= XK_9) || (s >= XK_A && s <= XK_Z) ? x11keys::vkForKeysym(s) : 0;
}

int X11KeyMap::keyScan(QChar c) const
{
    const char16_t u = c.unicode();
    int special = 0;
    switch (u) {
    case '\t': special = vk::Tab; break;
    case '\r': special = vk::Return; break;
    case '\n': special = vk::Return | vk::ScanControl; break;
    case '\b': special = vk::Back; break;
    case 0x1b: special = vk::Escape; break;
    default: break;
    }
    if (special != 0)
        return keycodeForVk(special & 0xff) != 0 ? special : 0;
    if (x11keys::charToKeysym(u) == 0)
        return 0;
    const KeySym candidates[] = {x11keys::charToKeysym(u), 0x01000000UL + u};
    for (int level = 0; level < 2; ++level) {
        for (KeySym wanted : candidates) {
            for (const Key& key : m_keys) {
                if ((level == 0 ? key.plain : key.shifted) != wanted)
                    continue;
                if (const int code = vkOfKey(key))
                    return level == 0 ? code : code | vk::ScanShift;
            }
        }
    }
    return 0;
}

QChar X11KeyMap::keyChar(int vk) const
{
    if (vk >= 'A' && vk <= 'Z')
        return QChar(vk);
    switch (vk) {
    case vk::Back:
    case vk::Tab:
    case vk::Return: return QChar(vk);
    case vk::Escape: return QChar(27);
    default: break;
    }
    const KeySym keysym = x11keys::keysymForVk(vk);
    if (keysym == 0)
        return QChar(0);
    const int keycode = keycodeForKeysym(keysym);
    KeySym plain = keysym;
    for (const Key& key : m_keys) {
        if (key.keycode == keycode)
            plain = key.plain;
    }
    const char32_t c = x11keys::keysymToChar(plain);
    return c <= 0xffff ? QChar(static_cast<char16_t>(c)) : QChar(0);
}

} // namespace sayo
