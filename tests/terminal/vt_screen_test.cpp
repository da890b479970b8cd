/*
 * Feeds byte strings to a VtScreen and compares the cells, cursor, pending wrap and scroll count
 * that result. Most tests walk a table and build a fresh screen for each entry, so no entry
 * depends on the one before it, and SCOPED_TRACE tells which one failed. Every test but the last
 * also requires unknown() to stay empty, so a sequence that is merely recorded as unknown fails
 * even when the picture happens to match. The last test checks that record itself.
 */
#include "support/vt_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The rows of the screen joined by '|', for one readable comparison.
std::string picture(const VtScreen& vt) {
  // Trailing blanks stay in, so a 5 by 2 screen holding "abc" gives "abc  |     " and a stray
  // character at the end of a row shows up.
  std::string out;
  for (int r = 0; r < vt.rows(); ++r) out += (r ? "|" : "") + vt.row_text(r);
  return out;
}

VtScreen fed(int cols, int rows, const std::string& bytes) {
  VtScreen vt(cols, rows);
  vt.feed(bytes);
  return vt;
}

}  // namespace

TEST(VtScreen, TextWrapsAsXtermDoes) {
  // row and col are the zero-based cursor after the last byte. pending means the last column was
  // just written and the cursor still stands on it until the next character wraps.
  struct Row {
    const char* name;
    int cols, rows;
    std::string bytes;
    const char* text;
    int row, col;
    bool pending;
    int scrolls;
  };
  // Take "abcdefg" on 3 by 2: c leaves a wrap pending, d performs it, f leaves another at the
  // bottom right without scrolling, and g then scrolls once, giving "def|g  ". LF keeps the
  // column, which is why b and c step to the right. Literals such as "\x1b" "7" are split because
  // a hex escape takes in every hex digit that follows it.
  const Row rows[] = {
      {"plain text", 5, 2, "abc", "abc  |     ", 0, 3, false, 0},
      {"two- and three-byte UTF-8", 5, 2, "\xc3\xa9\xe2\x94\x80x", "é─x  |     ", 0, 3, false, 0},
      {"four-byte UTF-8", 5, 2, "\xf0\x9f\x98\x80", "😀    |     ", 0, 1, false, 0},
      {"bad UTF-8 shows as U+FFFD", 5, 2, "\x80\xc3x\xed\xa0\x80",
       "\uFFFD\uFFFDx\uFFFD |     ", 0, 4, false, 0},
      {"the last column leaves a pending wrap", 5, 2, "abcde", "abcde|     ", 0, 4, true, 0},
      {"the next character wraps first", 5, 2, "abcdef", "abcde|f    ", 1, 1, false, 0},
      {"the bottom-right cell does not scroll", 3, 2, "abcdef", "abc|def", 1, 2, true, 0},
      {"the character after it does", 3, 2, "abcdefg", "def|g  ", 1, 1, false, 1},
      {"CR ends a pending wrap", 3, 2, "abc\rX", "Xbc|   ", 0, 1, false, 0},
      {"CUP ends a pending wrap", 5, 2, "abcde\x1b[1;1HZ", "Zbcde|     ", 0, 1, false, 0},
      {"an erase ends a pending wrap", 3, 2, "abc\x1b[KX", "abX|   ", 0, 2, true, 0},
      {"ESC 7 and ESC 8 keep a pending wrap", 3, 2, "abc\x1b" "7\x1b[2;1H\x1b" "8X", "abc|X  ",
       1, 1, false, 0},
      {"LF goes down, scrolling at the bottom", 3, 2, "a\nb\nc", " b |  c", 1, 2, true, 1},
      {"BS from a pending wrap", 3, 1, "abc\bX", "aXc", 0, 2, false, 0},
      {"BS stops at column 0", 3, 1, "\b\bX", "X  ", 0, 1, false, 0},
      {"without autowrap the last column is overwritten", 5, 2, "\x1b[?7labcdeXY",
       "abcdY|     ", 0, 4, false, 0},
      {"autowrap back on", 5, 2, "\x1b[?7labcdeX\x1b[?7hYZ", "abcdY|Z    ", 1, 1, false, 0},
      {"REP repeats the last character", 6, 1, "x\x1b[3b", "xxxx  ", 0, 4, false, 0},
      {"REP wraps like text", 3, 2, "ab\x1b[2b", "abb|b  ", 1, 1, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const VtScreen vt = fed(row.cols, row.rows, row.bytes);
    EXPECT_EQ(picture(vt), row.text);
    EXPECT_EQ(vt.cursor_row(), row.row);
    EXPECT_EQ(vt.cursor_col(), row.col);
    EXPECT_EQ(vt.pending_wrap(), row.pending);
    EXPECT_EQ(vt.scrolls(), row.scrolls);
    EXPECT_TRUE(vt.unknown().empty());
  }
}

TEST(VtScreen, CursorMovesAreOneBasedAndClamped) {
  struct Row {
    std::string bytes;
    int row, col;
  };
  // Parameters count from 1, row and col from 0, so 3;4H lands on 2, 3. A missing or zero
  // parameter acts as 1: 0C still moves one column. On this 10 by 5 screen 99;99H stops at 4, 9.
  const Row rows[] = {
      {"\x1b[3;4H", 2, 3},        {"\x1b[3;4H\x1b[H", 0, 0},   {"\x1b[;5H", 0, 4},
      {"\x1b[2;2f", 1, 1},        {"\x1b[0;0H", 0, 0},         {"\x1b[99;99H", 4, 9},
      {"\x1b[3;3H\x1b[2A", 0, 2}, {"\x1b[3;3H\x1b[9A", 0, 2},  {"\x1b[B", 1, 0},
      {"\x1b[9B", 4, 0},          {"\x1b[C", 0, 1},            {"\x1b[0C", 0, 1},
      {"\x1b[20C", 0, 9},         {"\x1b[1;6H\x1b[3D", 0, 2},  {"\x1b[1;6H\x1b[9D", 0, 0},
      {"\x1b[2;2H\x1b[7G", 1, 6}, {"\x1b[2;2H\x1b[4d", 3, 1},  {"\x1b" "8", 0, 0},
      {"\x1b[2;3H\x1b" "7\x1b[5;5H\x1b" "8", 1, 2},
  };
  for (const Row& row : rows) {
    // PrintToString escapes the control bytes, so a failure message does not send them raw to the
    // terminal.
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    const VtScreen vt = fed(10, 5, row.bytes);
    EXPECT_EQ(vt.cursor_row(), row.row);
    EXPECT_EQ(vt.cursor_col(), row.col);
    EXPECT_TRUE(vt.unknown().empty());
  }
}

TEST(VtScreen, CharactersTakeThePen) {
  struct Row {
    std::string sgr;
    VtCell cell;
  };
  // 31 gives colour 1, 91 gives 9 (the bright range starts at 8), and 38;5;n gives n itself. An
  // empty parameter counts as 0, so ;32 first resets the pen and then sets colour 2.
  const Row rows[] = {
      {"", {.ch = U'x'}},
      {"\x1b[1m", {.ch = U'x', .bold = true}},
      {"\x1b[1;5;7m", {.ch = U'x', .bold = true, .blink = true, .reverse = true}},
      {"\x1b[1;5;7m\x1b[22;25;27m", {.ch = U'x'}},
      {"\x1b[31;42m", {.ch = U'x', .fg = 1, .bg = 2}},
      {"\x1b[37;40m", {.ch = U'x', .fg = 7, .bg = 0}},
      {"\x1b[91;107m", {.ch = U'x', .fg = 9, .bg = 15}},
      {"\x1b[38;5;200;48;5;17m", {.ch = U'x', .fg = 200, .bg = 17}},
      {"\x1b[38;5;0m\x1b[1m", {.ch = U'x', .fg = 0, .bold = true}},
      {"\x1b[31;44m\x1b[39m", {.ch = U'x', .bg = 4}},
      {"\x1b[31;44m\x1b[49m", {.ch = U'x', .fg = 1}},
      {"\x1b[1;31;44m\x1b[m", {.ch = U'x'}},
      {"\x1b[1;31;44m\x1b[0m", {.ch = U'x'}},
      {"\x1b[1;31;44m\x1b[;32m", {.ch = U'x', .fg = 2}},
      {"\x1b[33m\x1b" "7\x1b[m\x1b" "8", {.ch = U'x', .fg = 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.sgr));
    const VtScreen vt = fed(4, 2, "\x1b[2;3H" + row.sgr + "x");
    EXPECT_EQ(vt.cell(1, 2), row.cell);
    // The neighbour must stay untouched: changing the pen alone alters no cell.
    EXPECT_EQ(vt.cell(1, 1), VtCell{});
    EXPECT_TRUE(vt.unknown().empty());
  }
}

// Every erase leaves spaces in the pen's colours, without its bold, and keeps the cursor.
TEST(VtScreen, ErasesUseThePenColours) {
  struct Row {
    std::string bytes;
    // '#' marks an erased cell in each row; the others keep their letter.
    const char* erased;
    int row, col;
  };
  // Each sequence starts with the cursor on row 1, column 2. 2X clears columns 2 and 3, 9X stops
  // at the end of the row, and 1K includes the cursor's own cell.
  const Row rows[] = {
      {"\x1b[X", "..... ..#.. .....", 1, 2},
      {"\x1b[0X", "..... ..#.. .....", 1, 2},
      {"\x1b[2X", "..... ..##. .....", 1, 2},
      {"\x1b[9X", "..... ..### .....", 1, 2},
      {"\x1b[K", "..... ..### .....", 1, 2},
      {"\x1b[0K", "..... ..### .....", 1, 2},
      {"\x1b[1K", "..... ###.. .....", 1, 2},
      {"\x1b[2K", "..... ##### .....", 1, 2},
      {"\x1b[J", "..... ..### #####", 1, 2},
      {"\x1b[2J", "##### ##### #####", 1, 2},
      {"\x1b[3;1H\n", "..... ..... #####", 2, 0},  // the line a scroll brings in
  };
  const std::string letters = "abcdefghijklmno";
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    VtScreen vt(5, 3);
    // Fifteen letters fill the 5 by 3 screen exactly, leaving a wrap pending but no scroll. They
    // are written before the pen changes, so they keep default attributes.
    vt.feed(letters);
    vt.feed("\x1b[1;33;44m\x1b[2;3H" + row.bytes);
    const int scrolled = vt.scrolls();
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(testing::Message() << "row " << r << " col " << c);
        VtCell want;
        // The stride is 6 because a space separates the groups of five: row 1, column 2 is index
        // 8.
        if (row.erased[r * 6 + c] == '#') {
          want.fg = 3;
          want.bg = 4;
        } else {
          // After one scroll the top left cell holds letter 5, 'f'. The bottom row would then
          // index past the letters, but it is all '#' and never gets here.
          const auto at = static_cast<std::size_t>((r + scrolled) * 5 + c);
          want.ch = static_cast<char32_t>(letters[at]);
        }
        EXPECT_EQ(vt.cell(r, c), want);
      }
    }
    EXPECT_EQ(vt.cursor_row(), row.row);
    EXPECT_EQ(vt.cursor_col(), row.col);
    EXPECT_TRUE(vt.unknown().empty());
  }
}

TEST(VtScreen, LineDrawingFollowsTheCharacterSet) {
  struct Row {
    std::string bytes;
    bool line_drawing;
  };
  // ESC ( 0 and ESC ( B change one set, while 0x0e and 0x0f switch to the other and back without
  // altering either. The other set draws lines from the start, and ESC 7 and ESC 8 carry the
  // choice along.
  const Row rows[] = {
      {"q", false},
      {"\x1b(0q", true},
      {"\x1b(0\x1b(Bq", false},
      {"\x0eq", true},
      {"\x0e\x0fq", false},
      {"\x1b(0\x0e\x0fq", true},
      {"\x1b(0\x1b" "7\x1b(B\x1b" "8q", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    const VtScreen vt = fed(3, 1, row.bytes);
    EXPECT_EQ(vt.cell(0, 0).ch, U'q');
    EXPECT_EQ(vt.cell(0, 0).line_drawing, row.line_drawing);
    EXPECT_TRUE(vt.unknown().empty());
  }
}

TEST(VtScreen, AlternateScreenKeepsTheMainScreen) {
  VtScreen vt(5, 2);
  vt.feed("hello\x1b[2;2H\x1b[44m");
  // The pen is reset only after the switch, so the blue background seen at the end can come only
  // from the state saved on entry.
  vt.feed("\x1b[?1049h\x1b[?1h\x1b[?25l\x1b[m");
  EXPECT_TRUE(vt.alternate_on());
  EXPECT_TRUE(vt.keypad_mode());
  EXPECT_FALSE(vt.cursor_visible());
  EXPECT_EQ(picture(vt), "     |     ");
  EXPECT_EQ(vt.cell(0, 0).bg, 4);  // cleared with the background of the moment
  EXPECT_EQ(vt.cursor_row(), 1);
  EXPECT_EQ(vt.cursor_col(), 1);

  // Leaves the cursor at 1, 4, so finding it at 1, 1 later proves that it was restored.
  vt.feed("\x1b[Halt\x1b[2;5H");
  EXPECT_EQ(picture(vt), "alt  |     ");
  vt.feed("\x1b[?1049l\x1b[?1l\x1b[?25h");
  EXPECT_FALSE(vt.alternate_on());
  EXPECT_FALSE(vt.keypad_mode());
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(picture(vt), "hello|     ");
  EXPECT_EQ(vt.cursor_row(), 1);
  EXPECT_EQ(vt.cursor_col(), 1);
  vt.feed("x");
  EXPECT_EQ(vt.cell(1, 1).bg, 4);  // the pen came back with the cursor
  EXPECT_TRUE(vt.unknown().empty());
}

// Where the bytes are cut between feeds makes no difference to the picture.
TEST(VtScreen, SplitFeedsGiveTheSamePicture) {
  // The literal breaks before "a" because that letter would extend the hex escape. The repeat
  // count of 5 applies to that "a", which is remembered across the cursor move.
  const std::string bytes =
      "a\xc3\xa9\x1b[31;48;5;200m\xe2\x94\x80\x1b(0q\x1b(B\xf0\x9f\x98\x80"
      "a\x1b[2;1H\x1b[5bz";
  const VtScreen whole = fed(6, 2, bytes);
  // An ASSERT, since comparing against a wrong reference would prove nothing.
  ASSERT_EQ(picture(whole), "aé─q😀a|aaaaaz");
  // Tries each cut between two bytes, including those inside a UTF-8 character or an escape
  // sequence, so the parser must keep its state between feeds.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    VtScreen vt(6, 2);
    vt.feed(bytes.substr(0, cut));
    vt.feed(bytes.substr(cut));
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 6; ++c) EXPECT_EQ(vt.cell(r, c), whole.cell(r, c));
    EXPECT_EQ(vt.cursor_row(), whole.cursor_row());
    EXPECT_EQ(vt.cursor_col(), whole.cursor_col());
    EXPECT_TRUE(vt.unknown().empty());
  }
}

TEST(VtScreen, UnknownSequencesAreRecordedWhole) {
  struct Row {
    std::string bytes;
    std::vector<std::string> unknown;
    const char* text;
  };
  const char* const X = "x    |     ";
  // An unknown sequence prints nothing and leaves the cursor alone, so x still lands in the first
  // cell. One unsupported parameter records the whole sequence, and a string keeps its terminator.
  // A line feed inside a sequence cuts it short and still acts, which puts x on the second row. An
  // ESC likewise ends what came before and starts anew.
  const Row rows[] = {
      {"\x1b[22;0;0t\x1b[23;0;0t\x1b=\x1b>x", {}, X},
      {"\x1b[4mx", {"\x1b[4m"}, X},
      {"\x1b[1;4;31mx", {"\x1b[1;4;31m"}, X},
      {"\x1b[38;2;1;2;3mx", {"\x1b[38;2;1;2;3m"}, X},
      {"\x1b[38:5:1mx", {"\x1b[38:5:1m"}, X},
      {"\x1b[?12lx", {"\x1b[?12l"}, X},
      {"\x1b[?25;12lx", {"\x1b[?25;12l"}, X},
      {"\x1b[>cx", {"\x1b[>c"}, X},
      {"\x1b[1Jx", {"\x1b[1J"}, X},
      {"\x1b[5nx", {"\x1b[5n"}, X},
      {"\x1b[22tx", {"\x1b[22t"}, X},
      {"\x1b[!px", {"\x1b[!p"}, X},
      {"\x1b)0x", {"\x1b)0"}, X},
      {"\x1b" "cx", {"\x1b" "c"}, X},
      {"\x1b]0;title\x07x", {"\x1b]0;title\x07"}, X},
      {"\x1b]0;t\x1b\\x", {"\x1b]0;t\x1b\\"}, X},
      {"\x1bPq\x1b[4mx", {"\x1bPq", "\x1b[4m"}, X},
      {"\x07\tx\x7f", {"\x07", "\t", "\x7f"}, X},
      {"\xc2\x9bx", {"\xc2\x9b"}, X},
      {"\x1b[3\nx", {"\x1b[3"}, "     |x    "},
      {"\x1b\x1b[Hx", {"\x1b"}, X},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.bytes));
    const VtScreen vt = fed(5, 2, row.bytes);
    EXPECT_EQ(vt.unknown(), row.unknown);
    EXPECT_EQ(picture(vt), row.text);
  }
}
