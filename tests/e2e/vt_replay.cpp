// Replays what a program wrote to its terminal (standard input) on the emulated
// 80x25 xterm and prints the picture it leaves: each row's text, then each row's
// looks (colours and flags per cell), then the cursor. Two outputs that leave
// the same picture print the same.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "support/vt_screen.hpp"

int main() {
  const std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  VtScreen screen(80, 25);
  screen.feed(bytes);
  for (int row = 0; row < screen.rows(); ++row) std::printf("%s\n", screen.row_text(row).c_str());
  for (int row = 0; row < screen.rows(); ++row) {
    for (int col = 0; col < screen.cols(); ++col) {
      const VtCell& cell = screen.cell(row, col);
      std::printf("%d/%d%s%s%s%s ", cell.fg, cell.bg, cell.bold ? "b" : "", cell.blink ? "k" : "",
                  cell.reverse ? "r" : "", cell.line_drawing ? "g" : "");
    }
    std::printf("\n");
  }
  std::printf("cursor %d,%d %s\n", screen.cursor_row(), screen.cursor_col(),
              screen.cursor_visible() ? "shown" : "hidden");
  return 0;
}
