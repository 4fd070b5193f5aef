/*
 * Tests the translation between the program's virtual keys and X11 keysyms, between keysyms and
 * characters, and X11KeyMap. X11KeyMap is built from keycode, plain keysym and shifted keysym
 * entries. It answers which virtual key plus Shift or control flag types a character, which
 * character a virtual key gives, and which keycode presses it. A US map is compared with the
 * simulated US layout. A German- and French-like map checks that the answers follow the keys in
 * the map, not fixed positions.
 */
#include "platform/VirtualKeys.h"
#include "platform/sim/UsKeyboardLayout.h"
#include "platform/x11/X11KeyMap.h"

#include <gtest/gtest.h>

using namespace sayo;
using x11keys::KeySym;

namespace {

// F1 to F24 are taken as consecutive codes, and their keysyms are too: 0xffbe + 23 = 0xffd5.
constexpr int F24 = vk::F1 + 23;

// Keysym values of the keys used below (X11/keysymdef.h).
constexpr KeySym XkReturn = 0xff0d, XkTab = 0xff09, XkBackSpace = 0xff08, XkEscape = 0xff1b, XkLeft = 0xff51,
                 XkShiftL = 0xffe1, XkShiftR = 0xffe2, XkControlL = 0xffe3, XkAltL = 0xffe9, XkAltR = 0xffea,
                 XkF1 = 0xffbe, XkF24 = 0xffd5, XkKp1 = 0xffb1, XkKpAdd = 0xffab, XkDelete = 0xffff, XkPrior = 0xff55;

// A US keyboard as an X server reports it (keycodes as with evdev).
X11KeyMap usKeyMap()
{
    // Each entry holds the keycode, the keysym without Shift and the keysym with Shift.
    std::vector<X11KeyMap::Key> keys;
    const char* digits = "1234567890";
    const char* shiftedDigits = "!@#$%^&*()";
    for (int i = 0; i < 10; ++i)
        keys.push_back({10 + i, KeySym(digits[i]), KeySym(shiftedDigits[i])});
    const char* letters = "qwertyuiopasdfghjklzxcvbnm";
    // The letter keycodes follow the QWERTY rows: q–p are 24–33, a–l are 38–46 and z–m are 52–58.
    const int letterCodes[]
        = {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 38, 39, 40, 41, 42, 43, 44, 45, 46, 52, 53, 54, 55, 56, 57, 58};
    for (int i = 0; i < 26; ++i)
        keys.push_back({letterCodes[i], KeySym(letters[i]), KeySym(letters[i] - 'a' + 'A')});
    const struct {
        int code;
        char plain, shifted;
    } punctuation[] = {{20, '-', '_'}, {21, '=', '+'}, {34, '[', '{'}, {35, ']', '}'}, {47, ';', ':'}, {48, '\'', '"'},
        {49, '`', '~'}, {51, '\\', '|'}, {59, ',', '<'}, {60, '.', '>'}, {61, '/', '?'}, {65, ' ', ' '}};
    for (const auto& p : punctuation)
        keys.push_back({p.code, KeySym(p.plain), KeySym(p.shifted)});
    keys.push_back({9, XkEscape, XkEscape});
    keys.push_back({22, XkBackSpace, XkBackSpace});
    keys.push_back({23, XkTab, 0xfe20}); // ISO_Left_Tab
    keys.push_back({36, XkReturn, XkReturn});
    keys.push_back({50, XkShiftL, XkShiftL});
    keys.push_back({37, XkControlL, XkControlL});
    keys.push_back({64, XkAltL, 0xffe7}); // Meta_L
    keys.push_back({62, XkShiftR, XkShiftR});
    // Keypad 1 gives KP_End plain and KP_1 shifted. Numpad1 is still expected to find keycode 87
    // through KP_1.
    keys.push_back({87, 0xff9c, XkKp1}); // KP_End / KP_1
    keys.push_back({86, XkKpAdd, XkKpAdd});
    keys.push_back({113, XkLeft, XkLeft});
    keys.push_back({119, XkDelete, XkDelete});
    keys.push_back({67, XkF1, XkF1});
    return X11KeyMap(std::move(keys));
}

TEST(X11KeyTable, VirtualKeysTranslateToKeysymsAndBack)
{
    const struct {
        int vk;
        KeySym keysym;
    } cases[] = {{'A', 'a'}, {'Z', 'z'}, {'0', '0'}, {'9', '9'}, {vk::Oem1, ';'}, {vk::OemPlus, '='},
        {vk::OemComma, ','}, {vk::OemMinus, '-'}, {vk::OemPeriod, '.'}, {vk::Oem2, '/'}, {vk::Oem3, '`'},
        {vk::Oem4, '['}, {vk::Oem5, '\\'}, {vk::Oem6, ']'}, {vk::Oem7, '\''}, {vk::Space, ' '}, {vk::Return, XkReturn},
        {vk::Back, XkBackSpace}, {vk::Tab, XkTab}, {vk::Escape, XkEscape}, {vk::Left, XkLeft}, {vk::Delete, XkDelete},
        {vk::Prior, XkPrior}, {vk::F1, XkF1}, {F24, XkF24}, {vk::Numpad0 + 1, XkKp1}, {vk::Add, XkKpAdd},
        {vk::Shift, XkShiftL}, {vk::Control, XkControlL}, {vk::Menu, XkAltL}};
    // Each pair is checked in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(x11keys::keysymForVk(c.vk), c.keysym) << "vk " << c.vk;
        EXPECT_EQ(x11keys::vkForKeysym(c.keysym), c.vk) << "vk " << c.vk;
    }
    // Left-hand modifier codes press the same keys; right-hand keysyms read as the plain modifier.
    EXPECT_EQ(x11keys::keysymForVk(160), XkShiftL);
    EXPECT_EQ(x11keys::vkForKeysym(XkShiftR), vk::Shift);
    EXPECT_EQ(x11keys::vkForKeysym(XkAltR), vk::Menu);
    // An upper-case letter keysym reads as the same virtual key as its lower-case form.
    EXPECT_EQ(x11keys::vkForKeysym('Q'), 'Q');
    // Codes with no table entry, including negative codes and codes above 255, give keysym 0.
    for (int none : {0, 1, 7, 255, 256, -1})
        EXPECT_EQ(x11keys::keysymForVk(none), 0u) << none;
    EXPECT_EQ(x11keys::vkForKeysym(0x1000142), 0); // a letter with no key of its own in the numbering
}

TEST(X11KeyTable, CharactersAndKeysyms)
{
    const struct {
        char32_t c;
        KeySym keysym;
    } cases[] = {{U'a', 0x61}, {U'~', 0x7e}, {U'\u00e9', 0xe9}, {U'\u20ac', 0x20ac}, {U'\u0142', 0x1000142}};
    for (const auto& c : cases) {
        EXPECT_EQ(x11keys::charToKeysym(c.c), c.keysym);
        EXPECT_EQ(x11keys::keysymToChar(c.keysym), c.c);
    }
    // Control characters and DEL have no keysym. Keysyms of Return and of keypad 1 give no
    // character.
    EXPECT_EQ(x11keys::charToKeysym(U'\x01'), 0u);
    EXPECT_EQ(x11keys::charToKeysym(U'\x7f'), 0u);
    EXPECT_EQ(x11keys::keysymToChar(XkReturn), 0u);
    EXPECT_EQ(x11keys::keysymToChar(XkKp1), 0u);
}

TEST(X11KeyMapTest, UsMapScansLikeTheSimulatedUsLayout)
{
    const X11KeyMap map = usKeyMap();
    // Every printable ASCII character must scan the same as in the simulated US layout.
    for (char16_t u = 0x20; u < 0x7f; ++u)
        EXPECT_EQ(map.keyScan(QChar(u)), uslayout::keyScan(QChar(u))) << "char " << char(u);
    for (char16_t u : {u'\t', u'\r', u'\n', u'\b', char16_t(0x1b)})
        EXPECT_EQ(map.keyScan(QChar(u)), uslayout::keyScan(QChar(u))) << "control " << int(u);
    EXPECT_EQ(map.keyScan(QChar(0xe9)), 0);   // no key types it
    EXPECT_EQ(map.keyScan(QChar(0x01)), 0);   // control character without a key
    EXPECT_EQ(map.keyScan(QChar(0x2028)), 0); // nor this
}

TEST(X11KeyMapTest, KeyCharsAndKeycodes)
{
    const X11KeyMap map = usKeyMap();
    const struct {
        int vk;
        char16_t c;
        int keycode;
    } cases[] = {{'A', 'A', 38}, {'1', '1', 10}, {vk::Oem1, ';', 47}, {vk::Oem7, '\'', 48}, {vk::Space, ' ', 65},
        {vk::Return, 13, 36}, {vk::Back, 8, 22}, {vk::Tab, 9, 23}, {vk::Escape, 27, 9}, {vk::Left, 0, 113},
        {vk::F1, 0, 67}, {vk::Shift, 0, 50}, {vk::Menu, 0, 64}, {vk::Numpad0 + 1, 0, 87}, {vk::F12, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(map.keyChar(c.vk), QChar(c.c)) << "vk " << c.vk;
        EXPECT_EQ(map.keycodeForVk(c.vk), c.keycode) << "vk " << c.vk;
    }
    // An empty map answers 0 to every question.
    EXPECT_EQ(X11KeyMap().keycodeForVk('A'), 0);
    EXPECT_EQ(X11KeyMap().keyScan(QChar('a')), 0);
}

TEST(X11KeyMapTest, OtherLayoutsFollowTheKeysOfTheMap)
{
    // A German-like map: z and y swapped, a u-umlaut key, '<' on a key of its own;
    // a French-like digit key: '&' plain, '1' with Shift.
    const X11KeyMap map({{29, 'z', 'Z'}, {52, 'y', 'Y'}, {34, 0xfc, 0xdc}, {94, '<', '>'}, {59, ',', ';'},
        {10, '&', '1'}, {36, XkReturn, XkReturn}});
    EXPECT_EQ(map.keycodeForVk('Z'), 29);
    // 'Z' is the shifted keysym on keycode 29, so it scans as the 'Z' virtual key plus the Shift
    // flag.
    EXPECT_EQ(map.keyScan(QChar('Z')), 'Z' | vk::ScanShift);
    EXPECT_EQ(map.keyScan(QChar(0xfc)), 0); // its key has no virtual key
    EXPECT_EQ(map.keyScan(QChar('<')), 0);  // only on a key without a virtual key
    // ';' is shifted on the key whose plain ',' names it OemComma.
    EXPECT_EQ(map.keyScan(QChar(';')), vk::OemComma | vk::ScanShift);
    EXPECT_EQ(map.keyScan(QChar('1')), '1' | vk::ScanShift);
    // The '1' virtual key is found through the shifted '1' on keycode 10, so its plain character
    // is '&'.
    EXPECT_EQ(map.keyScan(QChar('&')), '1');
    EXPECT_EQ(map.keycodeForVk('1'), 10);
    EXPECT_EQ(map.keyChar('1'), QChar('&'));
    // A newline is typed as Return and flagged as a control character.
    EXPECT_EQ(map.keyScan(QChar('\n')), vk::Return | vk::ScanControl);
    EXPECT_EQ(map.keyScan(QChar('\t')), 0); // the map has no Tab key
}

} // namespace
