/*
 * Gives the screens and the key helpers one set of names for keys, as one-byte scan codes that
 * identify a key and not the character it types. No constant is 0, which leaves that value free
 * for prompt_and_wait to return for Esc.
 */
#pragma once
// Scan codes the screens act on (PC keyboard, US layout).

#include <cstdint>

namespace scan {
inline constexpr std::uint8_t ESC = 1;
// A digit key is its digit plus one, so 7 is 8; 0 breaks the rule and follows 9.
inline constexpr std::uint8_t DIGIT_1 = 2;  // main-row 1..9 are 2..10
inline constexpr std::uint8_t DIGIT_0 = 11;
inline constexpr std::uint8_t BACKSPACE = 14;
inline constexpr std::uint8_t TAB = 15;
inline constexpr std::uint8_t Q = 16;
inline constexpr std::uint8_t E = 18;
inline constexpr std::uint8_t U = 22;
inline constexpr std::uint8_t P = 25;
inline constexpr std::uint8_t ENTER = 28;
inline constexpr std::uint8_t A = 30;
inline constexpr std::uint8_t D = 32;
inline constexpr std::uint8_t F = 33;
inline constexpr std::uint8_t X = 45;
inline constexpr std::uint8_t C = 46;
inline constexpr std::uint8_t B = 48;
inline constexpr std::uint8_t M = 50;
inline constexpr std::uint8_t SPACE = 57;
inline constexpr std::uint8_t F1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t F3 = 61;
inline constexpr std::uint8_t F4 = 62;
inline constexpr std::uint8_t F10 = 68;
inline constexpr std::uint8_t HOME = 71;
inline constexpr std::uint8_t UP = 72;
inline constexpr std::uint8_t PGUP = 73;
inline constexpr std::uint8_t LEFT = 75;
inline constexpr std::uint8_t KEYPAD_5 = 76;
inline constexpr std::uint8_t RIGHT = 77;
inline constexpr std::uint8_t END = 79;
inline constexpr std::uint8_t DOWN = 80;
inline constexpr std::uint8_t PGDN = 81;
inline constexpr std::uint8_t INS = 82;
inline constexpr std::uint8_t DEL = 83;
// The shifted range starts right after DEL, so Shift+F9 is 84 + 8 = 92.
inline constexpr std::uint8_t SHIFT_F1 = 84;  // Shift+F1..F10 are 84..93
inline constexpr std::uint8_t SHIFT_F9 = 92;
inline constexpr std::uint8_t SHIFT_F10 = 93;
// F11 and F12 do not continue from F10, so a range test over F1..F10 misses them.
inline constexpr std::uint8_t F11 = 133;
inline constexpr std::uint8_t F12 = 134;
}  // namespace scan
