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

// The terminal colour number of a PC colour 0-15 (PC 1 blue is the terminal's 4).
int terminal_colour(int pc_colour);
// The depth to draw with, from the terminal's colour count (and whether it can
// set foreground and background at all).
ColourDepth choose_colour_depth(bool sets_colours, int colours);
// The style of an attribute byte (low nibble foreground, bits 4-6 background, bit 7 blink).
TerminalStyle style_of_attribute(std::uint8_t attribute, ColourDepth depth);
