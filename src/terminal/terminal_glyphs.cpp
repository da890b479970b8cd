#include "terminal/terminal_glyphs.hpp"

#include <cstddef>

#include "text/cp437.hpp"

LineSymbol line_symbol_of(std::uint8_t byte) {
  using S = LineSymbol;
  switch (byte) {
    case 0xC4: case 0xCD: return S::HLINE;
    case 0xB3: case 0xBA: return S::VLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return S::ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return S::URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return S::LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return S::LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return S::LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return S::RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return S::TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return S::BTEE;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return S::PLUS;
    // The three shades share one symbol, so their difference in density is lost.
    case 0xB0: case 0xB1: case 0xB2: return S::CKBOARD;
    case 0xDB: return S::BLOCK;
    case 0xF8: return S::DEGREE;
    case 0xF1: return S::PLMINUS;
    case 0x07: case 0xF9: case 0xFA: return S::BULLET;
    case 0x04: return S::DIAMOND;
    case 0x1B: case 0x11: return S::LARROW;
    case 0x1A: case 0x10: return S::RARROW;
    case 0x18: case 0x1E: return S::UARROW;
    case 0x19: case 0x1F: return S::DARROW;
    case 0xE3: return S::PI;
    case 0xF3: return S::LEQUAL;
    case 0xF2: return S::GEQUAL;
    case 0x9C: return S::STERLING;
    default: return S::NONE;
  }
}

namespace {

struct LineLetters {
  // Zero for NONE, which has no letter in the set.
  char vt100;
  char ascii;
};

// Indexed by LineSymbol; the stand-ins are the ones curses uses.
constexpr LineLetters LINE_LETTERS[] = {
    {0, '?'},
    {'q', '-'}, {'x', '|'},
    {'l', '+'}, {'k', '+'}, {'m', '+'}, {'j', '+'},
    {'t', '+'}, {'u', '+'}, {'w', '+'}, {'v', '+'}, {'n', '+'},
    {'a', ':'}, {'0', '#'},
    {'f', '\''}, {'g', '#'}, {'~', 'o'}, {'`', '+'},
    {',', '<'}, {'+', '>'}, {'-', '^'}, {'.', 'v'},
    {'{', '*'}, {'y', '<'}, {'z', '>'}, {'}', 'f'},
};
// Checks the length only: entries swapped within the table still compile, so their order must
// follow the enum by hand.
static_assert(sizeof LINE_LETTERS / sizeof LINE_LETTERS[0] ==
              static_cast<std::size_t>(LineSymbol::STERLING) + 1);

}  // namespace

char line_symbol_vt100(LineSymbol symbol) {
  return LINE_LETTERS[static_cast<std::size_t>(symbol)].vt100;
}

char line_symbol_ascii(LineSymbol symbol) {
  return LINE_LETTERS[static_cast<std::size_t>(symbol)].ascii;
}

GlyphChoice choose_glyph(std::uint8_t byte, bool utf8, bool locale_shows) {
  const char32_t code_point = cp437_to_unicode(byte);
  if (utf8 || code_point < 0x80) return {code_point, LineSymbol::NONE};
  const LineSymbol line = line_symbol_of(byte);
  // Tested before locale_shows, so a symbol wins even where the locale has the glyph. Outside
  // UTF-8, byte 0xC4 gives HLINE, whose letters are 'q' and '-'.
  if (line != LineSymbol::NONE) return {code_point, line};
  if (locale_shows) return {code_point, LineSymbol::NONE};
  return {U'?', LineSymbol::NONE};
}
