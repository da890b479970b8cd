#pragma once
// Code page 437, the character set of the grid, to and from Unicode.

#include <cstdint>

// The Unicode code point of a code page 437 byte; byte 0 maps to a blank.
char32_t cp437_to_unicode(std::uint8_t byte);
// The code page 437 byte of a code point, or -1 when it has none.
int unicode_to_cp437(char32_t code_point);
// Writes the UTF-8 form of a code point into out (at least 4 bytes); returns its length.
int encode_utf8(char32_t code_point, char* out);
