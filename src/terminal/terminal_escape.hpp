#pragma once
// Escape sequences from a terminal's keys (VT220, xterm, rxvt, the Linux console)
// to PC keys; part of the key decoding of terminal_keys.hpp.

#include <cstddef>
#include <cstdint>

#include "terminal/terminal_keys.hpp"

inline DecodedInput key_result(KeyEvent key, std::size_t consumed) {
  return {DecodeStatus::KEY, consumed, key};
}
inline DecodedInput ignored(std::size_t consumed) { return {DecodeStatus::IGNORED, consumed, {}}; }
// Bytes that could still become a key: wait for more, or drop them when no more come.
inline DecodedInput incomplete_or_ignored(std::size_t len, bool input_ended) {
  if (input_ended) return ignored(len);
  return {DecodeStatus::INCOMPLETE, 0, {}};
}

// Decodes input that starts with Esc (bytes[0] == 0x1B).
DecodedInput decode_escape(const std::uint8_t* bytes, std::size_t len, bool input_ended);
