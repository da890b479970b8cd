#pragma once
// The quotation in large 7x7 letters, eight to a page, each page held until a key.

#include "console/console.hpp"

// Shows text (zero-terminated) from index start; returns 28 unless the key that
// closed the last page was Esc (then 0).
int show_quotation_banner(Console& console, const char* text, int start);

// Builds glyph row glyph_row (0-6) of the 8 characters of page_text from start
// into line (80 bytes) and writes its first 76 cells at (row, col); row += 1.
int render_banner_row(Console& console, char* line, int glyph_row, int& row, int& col, int start,
                      const char* page_text);
