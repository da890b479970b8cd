#pragma once
// Tests on eight or sixteen stored bytes at once, for the loops that turn every
// byte of every note into output: most notes are plain ASCII text, and a word
// of bytes can be judged in about the time one byte takes.
//
// A "mask" below has the high bit of byte k set exactly when byte k passes the
// test, and no other bit set; an "any" test only says whether some byte does.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr std::uint64_t BYTE_ONES = 0x0101010101010101ULL;
inline constexpr std::uint64_t BYTE_HIGHS = 0x8080808080808080ULL;

inline std::uint64_t load_word(const void* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// Bytes that are not 0. The low seven bits of each byte are added apart from
// the high one, so no carry passes into the next byte.
inline std::uint64_t nonzero_byte_mask(std::uint64_t word) {
  const std::uint64_t low = word & ~BYTE_HIGHS;
  return ((low + ~BYTE_HIGHS) | word) & BYTE_HIGHS;
}

// Bytes that are neither 0 nor a blank: those show something.
inline std::uint64_t shown_byte_mask(std::uint64_t word) {
  return nonzero_byte_mask(word & ~(BYTE_ONES * 0x20));
}

// Whether all eight bytes lie in 0x20-0x7E: a byte below 0x20, at 0x7F or above
// sets its high bit in one of the three terms.
inline bool printable_ascii(std::uint64_t word) {
  return (((word - BYTE_ONES * 0x20) | (word + BYTE_ONES) | word) & BYTE_HIGHS) == 0;
}

// Whether any byte of word is c: the classic test for a zero byte in word ^ c.
inline bool holds_byte(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (BYTE_ONES * c);
  return ((x - BYTE_ONES) & ~x & BYTE_HIGHS) != 0;
}

// The index of the last byte whose high bit is set in mask (not 0), counting
// bytes in memory order.
inline int last_masked_byte(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) {
    return (63 - std::countl_zero(mask)) / 8;
  } else {
    return std::countr_zero(mask) / 8 ^ 7;
  }
}

// Sixteen bytes as one value, for the same kind of test on a vector register
// where the processor has them (the compiler splits the work where it has
// none). A comparison gives 0xFF in each byte that passes and 0 elsewhere.
using ByteVector = unsigned char __attribute__((vector_size(16)));

inline ByteVector load_vector(const void* bytes) {
  ByteVector v;
  std::memcpy(&v, bytes, 16);
  return v;
}

using ByteTest = signed char __attribute__((vector_size(16)));  // what a comparison gives
inline ByteVector passing(ByteTest test) { return (ByteVector)test; }

// Each 0 byte turned into a blank, as a never-typed position shows.
inline ByteVector zeros_as_blanks(ByteVector v) { return v | (passing(v == 0) & 0x20); }

// Bytes outside 0x20-0x7E: those that are not their own glyph in UTF-8. Taken
// as signed, every byte from 0x80 up is below 0x20 too.
inline ByteVector not_ascii_glyphs(ByteVector v) {
  const ByteTest s = (ByteTest)v;
  return passing(s < 0x20) | passing(s == 0x7F);
}

// Bytes in 0x20-0x7E, their own glyphs in UTF-8 (the bytes not_ascii_glyphs
// leaves out).
inline ByteVector ascii_glyphs(ByteVector v) {
  const ByteTest s = (ByteTest)v;
  return passing(s > 0x1F) & ~passing(s == 0x7F);
}

// One bit a byte of v, bit k for byte k (in memory order), set where the byte's
// high bit is: a comparison's result as a number, to count and find with.
inline unsigned byte_bits(ByteVector v) {
#if defined(__SSE2__)
  __m128i x;
  std::memcpy(&x, &v, sizeof x);
  return static_cast<unsigned>(_mm_movemask_epi8(x));
#else
  unsigned bits = 0;
  for (int k = 0; k < 16; ++k) bits |= static_cast<unsigned>(v[k] >> 7) << k;
  return bits;
#endif
}

inline bool any_passing(ByteVector v) { return byte_bits(v) != 0; }

// The bytes of a 40-byte stored line that show something (neither 0 nor a
// blank), bit k for byte k, from three overlapping pieces of sixteen.
inline std::uint64_t shown_line_bits(const char* line) {
  const auto shown = [](ByteVector v) { return byte_bits(~(passing(v == 0) | passing(v == ' '))); };
  return static_cast<std::uint64_t>(shown(load_vector(line))) |
         static_cast<std::uint64_t>(shown(load_vector(line + 16))) << 16 |
         static_cast<std::uint64_t>(shown(load_vector(line + 24))) << 24;
}
