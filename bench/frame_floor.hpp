#pragma once
// The floor for a frame's bytes: an encoder of its own that writes the cells
// that changed since the terminal's last picture with the shortest sequences
// the terminfo entry offers, from the pen and cursor the previous frame left:
// for each run of changed cells the cheapest of a cursor address, a column
// address, steps forward, backspaces, a carriage return (and a step forward)
// or the unchanged cells in between written again; each pen change as one SGR
// (with a reset only where an attribute goes off), a run of one ASCII cell by
// the terminal's repeat, glyphs in UTF-8; then the cursor to its cell, and the
// cursor's visibility. It is fed every frame of a session in order.

#include <cstddef>

#include "frame_cost.hpp"

class FrameFloor {
 public:
  // Loads the terminfo entry (e.g. "xterm-256color"); false when it is unknown
  // or lacks what any full-screen program needs (an address, colours).
  bool load(const char* term);
  // The fewest bytes from the picture the last frame left to after; after is
  // then the picture. The first frame writes every cell.
  std::size_t next(const GridFrame& after, bool cursor_shown);
};
