#pragma once
// The US keyboard layout: which PC key carries each printable ASCII character.
// Shared by the terminal's key decoding and the scripted console's key helpers.

#include <cstdint>

// Scan code given to a typed character that has no key of its own on the US
// layout (é, ß ...); no screen reads it as Esc or as a command key.
inline constexpr std::uint8_t TEXT_CHAR_SCAN = 0x80;

// The scan code of the key that types c, shifted or not; TEXT_CHAR_SCAN for a
// character no key carries (0 and every byte outside printable ASCII included).
std::uint8_t scan_of_us_char(std::uint8_t c);
