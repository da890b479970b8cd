#include "terminal/terminal_colour.hpp"

namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey)
// against the terminal's (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int PC_TO_TERMINAL[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Backgrounds that read as light on a monochrome terminal: green, cyan, brown and
// light grey. A cell on one of them is a highlight and is drawn reversed; the
// foreground's brightness cannot be shown there anyway.
constexpr bool LIGHT_BACKGROUND[8] = {false, false, true, true, false, false, true, true};

}  // namespace

int terminal_colour(int pc_colour) {
  const int base = PC_TO_TERMINAL[pc_colour & 7];
  return pc_colour & 8 ? base + 8 : base;
}

ColourDepth choose_colour_depth(bool sets_colours, int colours) {
  if (!sets_colours) return ColourDepth::NONE;
  if (colours >= 16) return ColourDepth::SIXTEEN;
  if (colours >= 8) return ColourDepth::EIGHT;
  return ColourDepth::NONE;
}

TerminalStyle style_of_attribute(std::uint8_t attribute, ColourDepth depth) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  TerminalStyle style;
  style.blink = (attribute & 0x80) != 0;
  switch (depth) {
    case ColourDepth::SIXTEEN:
      style.foreground = terminal_colour(fg);
      style.background = terminal_colour(bg);
      break;
    case ColourDepth::EIGHT:
      style.foreground = terminal_colour(fg & 7);
      style.background = terminal_colour(bg);
      style.bold = fg >= 8;
      break;
    case ColourDepth::NONE:
      style.bold = fg >= 8;
      style.reverse = LIGHT_BACKGROUND[bg];
      break;
  }
  return style;
}
