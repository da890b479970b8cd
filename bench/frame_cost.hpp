#pragma once
// The fewest bytes a terminal needs to go from one grid to the next: for each
// run of changed cells, a cursor address (or the unchanged cells between two
// runs rewritten, when that is shorter), the colour changes, and the glyphs in
// UTF-8; then the cursor moved to the grid's cursor cell. Capability strings
// come from the terminfo entry, so the figure is in the same terminal's bytes.

#include <cstddef>

#include "console/console.hpp"

struct GridFrame {
  ScreenBuffer cells{};
  int cursor_row = 0;
  int cursor_col = 0;
};

// Loads the terminfo entry (e.g. "xterm-256color"); false when it is unknown.
bool load_frame_costs(const char* term);

// The minimum for the cells that differ between before and after.
std::size_t changed_cells_bytes(const GridFrame& before, const GridFrame& after);

// Every cell of after written from the top-left corner: a full redraw.
std::size_t full_redraw_bytes(const GridFrame& after);
