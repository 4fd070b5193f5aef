/*
 * Answers the US layout's key questions for the simulated desktop from one table of non-letter
 * keys plus arithmetic on letters. keyScan maps a character to a virtual key with Shift or Control
 * flags, typedChar and keyChar map keys back to characters, and scanCode looks keys up in a
 * 256-entry table built on first use. The letter branches rely on a letter's virtual key being its
 * upper-case ASCII code.
 */
#include "UsKeyboardLayout.h"

#include "platform/VirtualKeys.h"

#include <array>

namespace sayo::uslayout {
namespace {

// One entry of Keys: a virtual key with the character it types alone and with Shift.
struct KeyChars {
    int vk;
    char plain;
    char shifted;
};

// Keys other than letters whose characters depend on Shift.
constexpr std::array<KeyChars, 22> Keys{{
    {'0', '0', ')'},
    {'1', '1', '!'},
    {'2', '2', '@'},
    {'3', '3', '#'},
    {'4', '4', '$'},
    {'5', '5', '%'},
    {'6', '6', '^'},
    {'7', '7', '&'},
    {'8', '8', '*'},
    {'9', '9', '('},
    {vk::Oem1, ';', ':'},
    {vk::OemPlus, '=', '+'},
    {vk::OemComma, ',', '<'},
    {vk::OemMinus, '-', '_'},
    {vk::OemPeriod, '.', '>'},
    {vk::Oem2, '/', '?'},
    {vk::Oem3, '`', '~'},
    {vk::Oem4, '[', '{'},
    {vk::Oem5, '\\', '|'},
    {vk::Oem6, ']', '}'},
    {vk::Oem7, '\'', '"'},
    {vk::Space, ' ', ' '},
}};

} // namespace

int keyScan(QChar c)
{
    const char16_t u = c.unicode();
    // Letters come first: 'a' gives vk 'A' with no flag and 'A' gives 'A' | vk::ScanShift, so only
    // capitals ask for Shift.
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 'A';
    if (u >= 'A' && u <= 'Z')
        return u | vk::ScanShift;
    // Control characters map straight to their keys; '\n' asks for Control with Return, which sets
    // it apart from '\r'.
    switch (u) {
    case '\t': return vk::Tab;
    case '\r': return vk::Return;
    case '\n': return vk::Return | vk::ScanControl;
    case '\b': return vk::Back;
    case 0x1b: return vk::Escape;
    default: break;
    }
    // Each entry is tried plain first: '!' matches the shifted side of '1' and gives '1' |
    // vk::ScanShift, while space matches its plain side and never asks for Shift.
    for (const auto& k : Keys) {
        if (k.plain == u)
            return k.vk;
        if (k.shifted == u)
            return k.vk | vk::ScanShift;
    }
    // Any other character, such as an accented letter, has no key here.
    return 0;
}

QChar typedChar(int code, bool shift)
{
    // 'G' gives 'G' with Shift and 'g' without.
    if (code >= 'A' && code <= 'Z')
        return QChar(shift ? code : code - 'A' + 'a');
    for (const auto& k : Keys) {
        if (k.vk == code)
            return QChar(shift ? k.shifted : k.plain);
    }
    // Keys outside the table, Return among them, give 0 here; keyChar answers those control keys
    // itself.
    return QChar(0);
}

QChar keyChar(int code)
{
    if (code >= 'A' && code <= 'Z')
        return QChar(code); // MapVirtualKey answers the upper-case letter
    // Back, Tab, Return and Escape give their control characters, for which typedChar would answer
    // 0; every other key gives its unshifted character.
    switch (code) {
    case vk::Back: return QChar(8);
    case vk::Tab: return QChar(9);
    case vk::Return: return QChar(13);
    case vk::Escape: return QChar(27);
    default: return typedChar(code, false);
    }
}

int scanCode(int code)
{
    // Built once on the first call; entries left unset stay 0 from t{}, the answer for an unknown
    // key.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        const char* row1 = "1234567890";
        // Digits in keyboard order take 2 to 11: '1' gives 2 and '0' gives 11.
        for (int i = 0; i < 10; ++i)
            t[static_cast<unsigned char>(row1[i])] = 2 + i;
        const char* letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
        const int letterScans[]
            = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48, 49, 50};
        // letterScans pairs with letters by position: 'Q' gives 16, 'A' gives 30, 'M' gives 50.
        for (int i = 0; i < 26; ++i)
            t[static_cast<unsigned char>(letters[i])] = letterScans[i];
        t[vk::Escape] = 1;
        t[vk::OemMinus] = 12;
        t[vk::OemPlus] = 13;
        t[vk::Back] = 14;
        t[vk::Tab] = 15;
        t[vk::Oem4] = 26;
        t[vk::Oem6] = 27;
        t[vk::Return] = 28;
        t[vk::Control] = 29;
        t[vk::Oem1] = 39;
        t[vk::Oem7] = 40;
        t[vk::Oem3] = 41;
        t[vk::Shift] = 42;
        t[vk::Oem5] = 43;
        t[vk::OemComma] = 51;
        t[vk::OemPeriod] = 52;
        t[vk::Oem2] = 53;
        t[vk::Menu] = 56;
        t[vk::Space] = 57;
        t[vk::Capital] = 58;
        // F1 to F10 take 59 to 68; F11 and F12 are set apart below.
        for (int i = 0; i < 10; ++i)
            t[vk::F1 + i] = 59 + i;
        t[vk::F1 + 10] = 87;
        t[vk::F12] = 88;
        t[vk::NumLock] = 69;
        t[vk::Scroll] = 70;
        t[vk::Home] = 71;
        t[vk::Up] = 72;
        t[vk::Prior] = 73;
        t[vk::Left] = 75;
        t[vk::Right] = 77;
        t[vk::End] = 79;
        t[vk::Down] = 80;
        t[vk::Next] = 81;
        t[vk::Insert] = 82;
        t[vk::Delete] = 83;
        return t;
    }();
    // Codes outside 0 to 255, negatives included, give 0 instead of indexing past the table.
    return code >= 0 && code < 256 ? table[static_cast<size_t>(code)] : 0;
}

} // namespace sayo::uslayout
