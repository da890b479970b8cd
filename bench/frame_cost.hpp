#pragma once
// What a full redraw of a grid costs a terminal: every cell from the top-left
// corner, from an unknown pen, with absolute addresses only, the colour changes
// and the glyphs in UTF-8; then the cursor moved to the grid's cursor cell.
// Capability strings come from the terminfo entry, so the figure is in the same
// terminal's bytes. No frame may cost more.

#include <cstddef>

#include "console/console.hpp"

struct GridFrame {
  ScreenBuffer cells{};
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_shown = true;
};

// Loads the terminfo entry (e.g. "xterm-256color"); false when it is unknown.
bool load_frame_costs(const char* term);

// Every cell of after written from the top-left corner: a full redraw.
std::size_t full_redraw_bytes(const GridFrame& after);
