#pragma once
// The banner's big letters: 48 glyphs of 7 rows by 7 columns, each drawn with the
// glyph's own character where the letter has ink and blanks elsewhere.

#include <array>

inline constexpr int GLYPH_SIZE = 7;  // rows and columns of a glyph
inline constexpr int GLYPH_BYTES = GLYPH_SIZE * GLYPH_SIZE;
inline constexpr int BIG_FONT_GLYPHS = 48;
// The characters that have a glyph, in glyph order; the last one is a blank.
inline constexpr char BIG_FONT_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789=-+)(*^#!$/ ";
// The glyph shown for every character without one of its own.
inline constexpr int BLANK_GLYPH = 47;

static_assert(sizeof BIG_FONT_CHARS - 1 == BIG_FONT_GLYPHS);

// One glyph: 7 rows of 7 bytes, row after row, left to right.
using Glyph = std::array<char, GLYPH_BYTES>;

// The glyphs in the order of BIG_FONT_CHARS.
extern const std::array<Glyph, BIG_FONT_GLYPHS> BIG_FONT;

// The glyph index of c: its first place in BIG_FONT_CHARS, lower case taken as
// upper case; BLANK_GLYPH for a character without a glyph, 0 included.
int glyph_index(char c);
