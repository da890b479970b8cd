#pragma once
// Turns the bytes a terminal sends into PC keys (scan code + ASCII code, US
// layout). Pure: the terminal backend feeds it what it read and decides, from
// the status, whether to wait for more bytes.

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.hpp"
#include "console/us_layout.hpp"
// How long a lone Esc waits for the rest of an escape sequence. A terminal
// writes a key's sequence in one go, so its bytes come in one read but for a
// slow line; a wait this short keeps the Esc key itself prompt.
inline constexpr int ESC_DELAY_MS = 5;
// How long a started sequence or UTF-8 character waits for its next byte.
inline constexpr int SEQUENCE_DELAY_MS = 150;
// A sequence longer than this is junk and is dropped.
inline constexpr std::size_t MAX_SEQUENCE_BYTES = 32;

enum class DecodeStatus : std::uint8_t {
  KEY,         // key holds the first key; consumed bytes make it
  IGNORED,     // the first consumed bytes mean no key (unknown sequence, bad UTF-8)
  INCOMPLETE,  // the bytes so far could still become a key: wait for more
};

struct DecodedInput {
  DecodeStatus status = DecodeStatus::INCOMPLETE;
  std::size_t consumed = 0;
  KeyEvent key{};
};

// How bytes 0x80-0xFF are read: as UTF-8, or (other locales) each byte on its own
// through a table of its code page 437 byte, -1 where it has none.
struct InputCharset {
  bool utf8 = true;
  std::array<std::int16_t, 128> high_bytes{};
};

// Decodes the first key in bytes[0..len), len > 0. With input_ended (no more bytes
// came in time) nothing is INCOMPLETE: a lone Esc is the Esc key, a cut sequence is ignored.
DecodedInput decode_input(const std::uint8_t* bytes, std::size_t len, bool input_ended,
                          const InputCharset& charset);

// How long to wait for more bytes after decode_input said INCOMPLETE.
int completion_delay_ms(const std::uint8_t* bytes, std::size_t len);

// The key of one printable ASCII or control byte (0x00-0x7F except Esc).
KeyEvent key_of_byte(std::uint8_t byte);
