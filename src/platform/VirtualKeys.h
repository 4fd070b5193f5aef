#pragma once

namespace sayo::vk {

// The program speaks in the classic virtual-key numbering everywhere;
// each desktop backend translates these codes to its own key symbols.
// Letters are 'A'..'Z' (65..90) and digits '0'..'9' (48..57).
enum : int {
    Back = 8,
    Tab = 9,
    Return = 13,
    Shift = 16,
    Control = 17,
    Menu = 18, // Alt
    Pause = 19,
    Capital = 20, // Caps Lock
    Escape = 27,
    Space = 32,
    Prior = 33, // Page Up
    Next = 34,  // Page Down
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
    Snapshot = 44,
    Insert = 45,
    Delete = 46,
    LWin = 91,
    Apps = 93,
    Numpad0 = 96,
    Multiply = 106,
    Add = 107,
    Subtract = 109,
    Decimal = 110,
    Divide = 111,
    F1 = 112,
    F12 = 123,
    F16 = 127,
    NumLock = 144,
    Scroll = 145,
    Oem1 = 186,      // ;:
    OemPlus = 187,   // =+
    OemComma = 188,  // ,<
    OemMinus = 189,  // -_
    OemPeriod = 190, // .>
    Oem2 = 191,      // /?
    Oem3 = 192,      // `~
    Oem4 = 219,      // [{
    Oem5 = 220,      // \|
    Oem6 = 221,      // ]}
    Oem7 = 222,      // '"
};

/// Shift-state bits of a key-scan result (high byte), as VkKeyScan gives them.
enum : int { ScanShift = 0x100, ScanControl = 0x200, ScanAlt = 0x400 };

/// Hot-key modifier bits.
enum : int { ModAlt = 1, ModControl = 2, ModShift = 4, ModWin = 8 };

} // namespace sayo::vk
