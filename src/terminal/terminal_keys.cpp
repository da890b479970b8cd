/*
 * Decodes the first key in a run of terminal bytes by its leading byte. An escape goes to the
 * sequence decoder, other ASCII maps straight to a key, and a high byte is read as UTF-8 or
 * through the charset's table. No state is kept between calls, so an incomplete character must be
 * passed again from its lead byte.
 */
#include "terminal/terminal_keys.hpp"

#include "text/cp437.hpp"
#include "console/keys.hpp"
#include "terminal/terminal_escape.hpp"

namespace {

constexpr std::uint8_t ESC_BYTE = 0x1B;

// One UTF-8 character: its code page 437 byte, or dropped when it has none.
DecodedInput decode_utf8(const std::uint8_t* bytes, std::size_t len, bool input_ended) {
  const std::uint8_t lead = bytes[0];
  std::size_t need;
  char32_t cp;
  std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms, and 80 to BF only continue a character, so none of
  // them is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return ignored(1);
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= len) return incomplete_or_ignored(len, input_ended);
    const std::uint8_t b = bytes[i];
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xBF;
    // Only the bytes before the bad one are consumed, so that one is decoded afresh: C3 41 drops
    // C3 and leaves 41 to be read as A.
    if (b < lo || b > hi) return ignored(i);
    // Each continuation byte adds six bits: C3 A9 starts at 3 and ends at 3 * 64 + 0x29 = 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  const int byte = unicode_to_cp437(cp);
  if (byte < 0) return ignored(need);
  return key_result({TEXT_CHAR_SCAN, static_cast<std::uint8_t>(byte)}, need);
}

}  // namespace

KeyEvent key_of_byte(std::uint8_t byte) {
  switch (byte) {
    case 0x00: return {3, 0};  // Ctrl+2 / Ctrl+Space
    case 0x08: case 0x7F: return {scan::BACKSPACE, 8};
    case 0x09: return {scan::TAB, 9};
    case 0x0A: return {scan::ENTER, 10};  // Ctrl+Enter, or a pasted line end
    case 0x0D: return {scan::ENTER, 13};
    case ESC_BYTE: return {scan::ESC, 27};
    case 0x1C: return {43, 0x1C};  // Ctrl+backslash
    case 0x1D: return {27, 0x1D};  // Ctrl+]
    case 0x1E: return {7, 0x1E};   // Ctrl+6
    case 0x1F: return {12, 0x1F};  // Ctrl+-
    default: break;
  }
  if (byte < 0x20) {  // Ctrl+letter: the letter's key, the control code
    // Byte 0x03 becomes 'c' here, so Ctrl+C carries that letter's scan code with ASCII code 3.
    return {scan_of_us_char(static_cast<std::uint8_t>('a' + byte - 1)), byte};
  }
  return {scan_of_us_char(byte), byte};
}

DecodedInput decode_input(const std::uint8_t* bytes, std::size_t len, bool input_ended,
                          const InputCharset& charset) {
  const std::uint8_t first = bytes[0];
  if (first == ESC_BYTE) return decode_escape(bytes, len, input_ended);
  if (first < 0x80) return key_result(key_of_byte(first), 1);
  if (charset.utf8) return decode_utf8(bytes, len, input_ended);
  const int byte = charset.high_bytes[first - 0x80];
  if (byte < 0) return ignored(1);
  return key_result({TEXT_CHAR_SCAN, static_cast<std::uint8_t>(byte)}, 1);
}

int completion_delay_ms(const std::uint8_t* bytes, std::size_t len) {
  return len == 1 && bytes[0] == ESC_BYTE ? ESC_DELAY_MS : SEQUENCE_DELAY_MS;
}
