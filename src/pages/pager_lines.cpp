/*
 * Lays out the pager's 80-character text lines by blanking them and copying three names or headers
 * to the given columns.
 */
#include "pages/pager_lines.hpp"

void build_month_name_line(const PagerLineColumns& columns, const char* names, PagerLine& line) {
  line.fill(' ');
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < PAGER_NAME_LENGTH; ++i)
      line[columns[k] + i] = names[PAGER_NAME_LENGTH * k + i];
}

void build_weekday_line(const PagerLineColumns& columns, const char* header, PagerLine& line) {
  line.fill(' ');
  // A column of 6 fills indexes 5 to 25.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < PAGER_HEADER_LENGTH; ++i) line[columns[k] - 1 + i] = header[i];
}
