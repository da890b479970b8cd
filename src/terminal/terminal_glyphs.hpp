#pragma once
// What a code page 437 byte falls back to where the locale cannot show its
// Unicode glyph: the terminal's line-drawing set, or nothing ('?'). Pure.

#include <cstdint>

// The line-drawing symbols a terminal offers (curses' alternate character set).
enum class LineSymbol : std::uint8_t {
  NONE,
  HLINE, VLINE,
  ULCORNER, URCORNER, LLCORNER, LRCORNER,
  LTEE, RTEE, TTEE, BTEE, PLUS,
  CKBOARD, BLOCK,
  DEGREE, PLMINUS, BULLET, DIAMOND,
  LARROW, RARROW, UARROW, DARROW,
  PI, LEQUAL, GEQUAL, STERLING,
};

// How one byte is drawn: a code point in the locale, else a line-drawing symbol.
struct GlyphChoice {
  char32_t code_point = U'?';
  LineSymbol line = LineSymbol::NONE;  // when not NONE, drawn instead of code_point
  friend bool operator==(const GlyphChoice&, const GlyphChoice&) = default;
};

// The line-drawing symbol for a byte: single and double box lines alike, the
// shades as the checkerboard; NONE where there is no fair equivalent.
LineSymbol line_symbol_of(std::uint8_t byte);
// How a byte is drawn: its Unicode glyph in a UTF-8 locale; elsewhere ASCII as
// itself, then the line-drawing set, then the glyph if the locale can show it
// (locale_shows), else '?'.
GlyphChoice choose_glyph(std::uint8_t byte, bool utf8, bool locale_shows);

// The symbol's letter in the VT100 line-drawing set, as a terminal's acsc string
// maps it; and the ASCII stand-in for a terminal without that set.
char line_symbol_vt100(LineSymbol symbol);
char line_symbol_ascii(LineSymbol symbol);
