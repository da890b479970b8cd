#pragma once
// The one line shown instead of the grid while the terminal is too small. Pure.

inline constexpr int SIZE_MESSAGE_BYTES = 64;

struct SizeMessage {
  char text[SIZE_MESSAGE_BYTES] = {};
  int length = 0;
  int row = 0;  // 0-based position on the terminal, centred
  int col = 0;
};

// True when a terminal of cols x rows can show the whole grid.
bool terminal_fits_grid(int cols, int rows);
// The message for a terminal of cols x rows: the longest wording that fits on one
// line ("Terminal is 40x10, needs at least 80x25", shorter on narrow terminals),
// centred; cut to the width when even the shortest does not fit.
SizeMessage size_message(int cols, int rows);
