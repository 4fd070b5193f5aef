#pragma once

namespace sayo::vk {

// The program speaks in the classic virtual-key numbering everywhere;
// each desktop backend translates these codes to its own key symbols.
// Letters are 'A'..'Z' (65..90) and digits '0'..'9' (48..57).
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Return = 13;
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18; // Alt
inline constexpr int Pause = 19;
inline constexpr int Capital = 20; // Caps Lock
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Prior = 33; // Page Up
inline constexpr int Next = 34;  // Page Down
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Snapshot = 44;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int LWin = 91;
inline constexpr int Apps = 93;
inline constexpr int Numpad0 = 96;
inline constexpr int Multiply = 106;
inline constexpr int Add = 107;
inline constexpr int Subtract = 109;
inline constexpr int Decimal = 110;
inline constexpr int Divide = 111;
inline constexpr int F1 = 112;
inline constexpr int F12 = 123;
inline constexpr int F16 = 127;
inline constexpr int NumLock = 144;
inline constexpr int Scroll = 145;
inline constexpr int Oem1 = 186;      // ;:
inline constexpr int OemPlus = 187;   // =+
inline constexpr int OemComma = 188;  // ,<
inline constexpr int OemMinus = 189;  // -_
inline constexpr int OemPeriod = 190; // .>
inline constexpr int Oem2 = 191;      // /?
inline constexpr int Oem3 = 192;      // `~
inline constexpr int Oem4 = 219;      // [{
inline constexpr int Oem5 = 220;      // \|
inline constexpr int Oem6 = 221;      // ]}
inline constexpr int Oem7 = 222;      // '"

/// Shift-state bits of a key-scan result (high byte), as VkKeyScan gives them.
inline constexpr int ScanShift = 0x100, ScanControl = 0x200, ScanAlt = 0x400;

/// A shift-state bit of a key-scan result and the modifier key it stands for.
struct ScanModifier {
    int bit;
    int vk;
};

/// Hot-key modifier bits.
inline constexpr int ModAlt = 1, ModControl = 2, ModShift = 4, ModWin = 8;

} // namespace sayo::vk
