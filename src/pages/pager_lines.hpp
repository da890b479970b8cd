#pragma once
// The text lines above each band of the pager: month names and weekday headers.

#include <array>
#include <cstdint>

inline constexpr int PAGER_LINE_LENGTH = 80;
inline constexpr int PAGER_NAME_LENGTH = 9;
inline constexpr int PAGER_HEADER_LENGTH = 21;  // the header with its zero byte

using PagerLine = std::array<char, PAGER_LINE_LENGTH>;
using PagerLineColumns = std::array<std::int16_t, 3>;

// Nine characters and a zero byte each; the nine are shown. " FEBUARY " is this
// page's long-standing spelling, kept on purpose; the one-month view spells it in full.
inline constexpr char PAGER_MONTH_NAMES[12][PAGER_NAME_LENGTH + 1] = {
    " JANUARY ", " FEBUARY ", "  MARCH  ", "  APRIL  ", "   MAY   ", "   JUNE  ",
    "  JULY   ", " AUGUST  ", "SEPTEMBER", " OCTOBER ", "NOVEMBER ", "DECEMBER ",
};

// Copied whole, zero byte included: it shows as a blank after the last S.
inline constexpr char PAGER_WEEKDAY_HEADER[PAGER_HEADER_LENGTH] = " S  M  T  W  T  F  S";

// Per slot k (left, middle, right): entry 2k is the month name's column, entry
// 2k + 1 one more than the weekday header's column.
inline constexpr std::array<std::int16_t, 6> PAGER_LINE_COLUMNS = {12, 6, 36, 31, 61, 56};

// Blanks the line, then puts the three 9-character names (27 bytes, one after
// another) at columns[0], columns[1] and columns[2].
void build_month_name_line(const PagerLineColumns& columns, const char* names, PagerLine& line);

// Blanks the line, then puts all 21 header bytes at columns[k] - 1 for each k.
void build_weekday_line(const PagerLineColumns& columns, const char* header, PagerLine& line);
