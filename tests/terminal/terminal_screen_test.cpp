/*
 * Checks the display decisions that can be made without a live terminal: whether a size holds the
 * 80 by 25 grid, which message to show if not, which glyph stands for a code page 437 byte, and
 * whether the locale variables name UTF-8. Each function is called with plain values and judged by
 * its result alone, so the tests need no set-up or order. Most use tables of rows, while two sweep
 * a whole range of inputs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "text/cp437.hpp"
#include "terminal/terminal_glyphs.hpp"
#include "terminal/terminal_locale.hpp"
#include "terminal/terminal_size.hpp"

TEST(TerminalSize, FitsOnlyAtEightyByTwentyFiveOrMore) {
  EXPECT_TRUE(terminal_fits_grid(80, 25));
  EXPECT_TRUE(terminal_fits_grid(200, 60));
  EXPECT_FALSE(terminal_fits_grid(79, 25));
  EXPECT_FALSE(terminal_fits_grid(80, 24));
}

TEST(TerminalSize, MessageSaysBothSizesAndIsCentred) {
  struct Row {
    const char* name;
    int cols, rows;
    const char* text;
    int row, col;
  };
  // The wording shrinks until it fits the width, and at 6 columns even the shortest form is cut.
  // The position is half the spare space, rounded down: at 79x25 the text has 39 characters, so
  // the column is (79 - 39) / 2 = 20 and the row (25 - 1) / 2 = 12.
  const Row rows[] = {
      {"40x10", 40, 10, "Terminal is 40x10, needs at least 80x25", 4, 0},
      {"79x25", 79, 25, "Terminal is 79x25, needs at least 80x25", 12, 20},
      {"30x5", 30, 5, "Terminal 30x5, needs 80x25", 2, 2},
      {"20x3", 20, 3, "20x3, need 80x25", 1, 2},
      {"10x1", 10, 1, "10x1<80x25", 0, 0},
      {"cut to 6 columns", 6, 2, "6x2<80", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SizeMessage m = size_message(row.cols, row.rows);
    EXPECT_STREQ(m.text, row.text);
    EXPECT_EQ(m.length, static_cast<int>(std::strlen(row.text)));
    EXPECT_EQ(m.row, row.row);
    EXPECT_EQ(m.col, row.col);
  }
}

TEST(TerminalSize, MessageNeverLeavesTheTerminal) {
  // Starts at zero columns and rows, and also covers sizes large enough for the grid. With no
  // columns the message must be empty to pass.
  for (int cols = 0; cols < 120; ++cols) {
    for (int rows = 0; rows < 30; ++rows) {
      const SizeMessage m = size_message(cols, rows);
      ASSERT_LE(m.col + m.length, cols) << cols << "x" << rows;
      ASSERT_GE(m.col, 0);
      // Row 0 is accepted separately because with zero rows no row number is below rows.
      ASSERT_TRUE(m.row == 0 || m.row < rows) << cols << "x" << rows;
    }
  }
}

TEST(TerminalGlyphs, Utf8ShowsEveryByteAsItsGlyph) {
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte) {
    const GlyphChoice g = choose_glyph(static_cast<std::uint8_t>(byte), true, true);
    ASSERT_EQ(g.code_point, cp437_to_unicode(static_cast<std::uint8_t>(byte))) << byte;
    ASSERT_EQ(g.line, LineSymbol::NONE) << byte;
  }
  EXPECT_EQ(choose_glyph(0x00, true, true).code_point, U' ');
}

TEST(TerminalGlyphs, OtherLocalesFallBackToLineDrawingThenQuestionMark) {
  struct Row {
    const char* name;
    std::uint8_t byte;
    bool locale_shows;
    GlyphChoice glyph;
  };
  const Row rows[] = {
      {"light shade", 0xB0, false, {U'\u2591', LineSymbol::CKBOARD}},
      {"horizontal", 0xC4, false, {U'\u2500', LineSymbol::HLINE}},
      {"vertical", 0xB3, false, {U'\u2502', LineSymbol::VLINE}},
      {"top left", 0xDA, false, {U'\u250C', LineSymbol::ULCORNER}},
      {"top right", 0xBF, false, {U'\u2510', LineSymbol::URCORNER}},
      {"bottom left", 0xC0, false, {U'\u2514', LineSymbol::LLCORNER}},
      {"bottom right", 0xD9, false, {U'\u2518', LineSymbol::LRCORNER}},
      {"left tee", 0xC3, false, {U'\u251C', LineSymbol::LTEE}},
      {"right tee", 0xB4, false, {U'\u2524', LineSymbol::RTEE}},
      {"top tee", 0xC2, false, {U'\u252C', LineSymbol::TTEE}},
      {"bottom tee", 0xC1, false, {U'\u2534', LineSymbol::BTEE}},
      {"cross", 0xC5, false, {U'\u253C', LineSymbol::PLUS}},
      {"double line as single", 0xCD, false, {U'\u2550', LineSymbol::HLINE}},
      {"ascii letter", 'A', false, {U'A', LineSymbol::NONE}},
      {"byte zero", 0x00, false, {U' ', LineSymbol::NONE}},
      {"accent the locale has", 0x82, true, {U'\u00E9', LineSymbol::NONE}},
      {"accent the locale lacks", 0x82, false, {U'?', LineSymbol::NONE}},
      {"smiley", 0x01, false, {U'?', LineSymbol::NONE}},
      {"half block", 0xDC, false, {U'?', LineSymbol::NONE}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(choose_glyph(row.byte, false, row.locale_shows), row.glyph);
  }
}

TEST(TerminalLocale, OnlyAUtf8CodeSetInTheChosenNameSkipsLoadingTheLocale) {
  struct Row {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // Only the code set after the dot counts, whatever its case, with or without the hyphen, and
  // with any @ suffix ignored. A bare en_US is false because the name does not state a code set.
  const Row rows[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_GB.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "en_US.Utf-8", true},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US.UTF-16", false},
      {nullptr, nullptr, nullptr, false},
      // The first variable set and non-empty decides.
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      {nullptr, "en_US.ISO-8859-1", "C.UTF-8", false},
      {"", "", "C.UTF-8", true},
  };
  for (const Row& row : rows) {
    // Null pointers are shown as a dash, since a std::string must not be built from null. This
    // also keeps unset apart from set but empty in the trace.
    SCOPED_TRACE(std::string(row.lc_all ? row.lc_all : "-") + " " +
                 (row.lc_ctype ? row.lc_ctype : "-") + " " + (row.lang ? row.lang : "-"));
    EXPECT_EQ(locale_name_says_utf8(row.lc_all, row.lc_ctype, row.lang), row.utf8);
  }
}
