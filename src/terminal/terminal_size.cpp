/*
 * Checks a terminal's size against the grid and builds the notice for one too small, trying
 * shorter wordings until one fits the width.
 */
#include "terminal/terminal_size.hpp"

#include <cstdio>

#include "console/console.hpp"

bool terminal_fits_grid(int cols, int rows) {
  return cols >= SCREEN_COLS && rows >= SCREEN_ROWS;
}

SizeMessage size_message(int cols, int rows) {
  if (cols < 0) cols = 0;
  if (rows < 0) rows = 0;
  static constexpr const char* WORDINGS[] = {
      "Terminal is %dx%d, needs at least %dx%d",
      "Terminal %dx%d, needs %dx%d",
      "%dx%d, need %dx%d",
      "%dx%d<%dx%d",
  };
  SizeMessage message;
  for (const char* wording : WORDINGS) {
    const int n = std::snprintf(message.text, sizeof message.text, wording, cols, rows,
                                SCREEN_COLS, SCREEN_ROWS);
    // snprintf returns the untruncated length, so it is capped to what the buffer holds.
    message.length = n < SIZE_MESSAGE_BYTES ? n : SIZE_MESSAGE_BYTES - 1;
    if (message.length <= cols) break;
  }
  if (message.length > cols) {
    message.length = cols;
    message.text[cols] = '\0';
  }
  message.col = (cols - message.length) / 2;
  // With 10 rows this gives row 4, the upper of the middle two.
  message.row = rows > 0 ? (rows - 1) / 2 : 0;
  return message;
}
