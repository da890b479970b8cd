#pragma once
// What the calendar command needs to know about where its output goes: whether
// standard output is a terminal and how wide, and the two variables a user sets
// for it. Taken once at the edge, so that everything below gets plain values.

#include <string>

#include "notes_tool/tool_options.hpp"

struct OutputTerminal {
  bool is_terminal = false;      // standard output is a terminal
  int columns = 0;               // the terminal's width, 0 when it does not say
  std::string columns_variable;  // COLUMNS as set; empty when unset
  bool no_color = false;         // NO_COLOR is set to something
};

// Standard output and the environment as they are now.
OutputTerminal probe_output_terminal();

// COLUMNS when it holds a positive number, else the terminal's width, else 80.
int output_width(const OutputTerminal& terminal);

// Escapes only for always, or for auto on a terminal without NO_COLOR.
bool output_in_colour(ColorChoice choice, const OutputTerminal& terminal);
