#pragma once
// How a cell's attribute byte looks on a terminal: PC colours to the terminal's
// colour numbers, bright foregrounds, blink, and a reverse-video stand-in where
// the terminal has no colour. Pure, so it is tested without a terminal.

#include <cstdint>

enum class ColourDepth : std::uint8_t { NONE, EIGHT, SIXTEEN };

// What the terminal is asked to draw for one attribute byte.
struct TerminalStyle {
  int foreground = 7;  // terminal colour number (unused without colour)
  int background = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const TerminalStyle&, const TerminalStyle&) = default;
};

// Colour pairs needed by each depth (pair 0 included).
inline constexpr int SIXTEEN_COLOUR_PAIRS = 129;
inline constexpr int EIGHT_COLOUR_PAIRS = 64;

// The terminal colour number of a PC colour 0-15 (PC 1 blue is the terminal's 4).
int terminal_colour(int pc_colour);
// The depth to draw with, from what the terminal reports after start-up.
ColourDepth choose_colour_depth(bool has_colours, int colours, int colour_pairs);
// The style of an attribute byte (low nibble foreground, bits 4-6 background, bit 7 blink).
TerminalStyle style_of_attribute(std::uint8_t attribute, ColourDepth depth);
// The colour pair a style is drawn with: 16 colours use 1-128; 8 colours use
// 0-63 with pair 0 (the terminal's own light grey on black) for colour 7 on 0.
int colour_pair_of(const TerminalStyle& style, ColourDepth depth);
