/*
 * Tests the banner that shows a quotation in large letters, eight characters to a page, and the
 * font it draws with. The expected picture comes from a glyph table kept here: table_glyph_row
 * turns one glyph row into screen characters, expected_band_row joins eight of them, and
 * expect_page compares the result with a recorded screen. FrameConsole supplies those screens, one
 * for each key wait, so a paging test pushes its keys first, runs the banner, and then looks at
 * the frames. A single rendered row and the golden picture are checked on a plain ScriptedConsole.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "shell/banner.hpp"
#include "shell/big_font.hpp"
#include "support/golden.hpp"
#include "support/grid_recorder.hpp"

namespace {

// The font as a table, one glyph to a line: its character and its seven rows,
// '#' for ink and '.' for a blank, written out separately from the font source.
struct GlyphRows {
  char character;
  const char* rows;  // seven rows of seven, separated by '|'
};

// The order is part of the test: entry g must be the character at BIG_FONT_CHARS[g], and
// glyph_index must return g for it. A glyph added to the font needs its entry at the same position
// here.
const GlyphRows FONT_TABLE[BIG_FONT_GLYPHS] = {
    {'A', ".#####.|#.....#|#.....#|#######|#.....#|#.....#|#.....#"},
    {'B', "######.|#.....#|#.....#|######.|#.....#|#.....#|######."},
    {'C', "#######|#......|#......|#......|#......|#......|#######"},
    {'D', "######.|#.....#|#.....#|#.....#|#.....#|#.....#|######."},
    {'E', "#######|#......|#......|#####..|#......|#......|#######"},
    {'F', "#######|#......|#......|#####..|#......|#......|#......"},
    {'G', ".#####.|#.....#|#......|#......|#....##|#.....#|.#####."},
    {'H', "#.....#|#.....#|#.....#|#######|#.....#|#.....#|#.....#"},
    {'I', "#######|...#...|...#...|...#...|...#...|...#...|#######"},
    {'J', "#######|...#...|...#...|...#...|.#.#...|..##...|..#...."},
    {'K', "#.....#|#....#.|#...#..|####...|#...#..|#....#.|#.....#"},
    {'L', "#......|#......|#......|#......|#......|#......|#######"},
    {'M', "#.....#|##...##|#.#.#.#|#..#..#|#.....#|#.....#|#.....#"},
    {'N', "#.....#|##....#|#.#...#|#..#..#|#...#.#|#....##|#.....#"},
    {'O', ".#####.|#.....#|#.....#|#.....#|#.....#|#.....#|.#####."},
    {'P', "######.|#.....#|#.....#|######.|#......|#......|#......"},
    {'Q', ".#####.|#.....#|#.....#|#..#..#|#...#.#|#....#.|.####.#"},
    {'R', "######.|#.....#|#.....#|######.|#..#...|#...#..|#....#."},
    {'S', ".####..|#....#.|#......|.###...|....##.|#....#.|.####.."},
    {'T', "#######|...#...|...#...|...#...|...#...|...#...|...#..."},
    {'U', "#.....#|#.....#|#.....#|#.....#|#.....#|#.....#|.#####."},
    {'V', "#.....#|.#...#.|.#...#.|..#.#..|...#...|...#...|...#..."},
    {'W', "#.....#|#.....#|#.....#|#.#.#.#|##...##|#.....#|#.....#"},
    {'X', "#.....#|.#...#.|..#.#..|...#...|..#.#..|.#...#.|#.....#"},
    {'Y', "#.....#|.#...#.|..#.#..|...#...|..#....|.#.....|#......"},
    {'Z', "#######|.....#.|....#..|...#...|..#....|.#.....|#######"},
    {'0', ".#####.|#.....#|#.....#|#.....#|#.....#|#.....#|.#####."},
    {'1', "...#...|..##...|.#.#...|...#...|...#...|...#...|#######"},
    {'2', "..####.|.#...#.|....#..|...#...|..#....|.#....#|#######"},
    {'3', "######.|......#|......#|..####.|......#|......#|######."},
    {'4', "#.....#|#.....#|#.....#|#######|......#|......#|......#"},
    {'5', "#######|#......|#......|######.|......#|......#|######."},
    {'6', ".#####.|#....#.|#......|#####..|#....#.|#....#.|.####.."},
    {'7', "#######|.....#.|....#..|...#...|..#....|.#.....|#......"},
    {'8', ".#####.|#.....#|#.....#|.#####.|#.....#|#.....#|.#####."},
    {'9', ".#####.|#.....#|#.....#|.######|......#|.#....#|..####."},
    {'=', ".......|.......|.......|#######|#######|.......|......."},
    {'-', ".......|.......|.......|#######|.......|.......|......."},
    {'+', ".......|...#...|...#...|.#####.|...#...|...#...|......."},
    {')', "..#....|...#...|....#..|.....#.|....#..|...#...|..#...."},
    {'(', "....#..|...#...|..#....|.#.....|..#....|...#...|....#.."},
    {'*', ".......|...#...|..###..|.#####.|..###..|...#...|......."},
    {'^', ".......|...#...|..#.#..|.#...#.|.......|.......|......."},
    {'#', ".......|..#.#..|..#.#..|.#####.|..#.#..|.#####.|..#.#.."},
    {'!', "...#...|..#.#..|...#...|...#...|...#...|.......|...#..."},
    {'$', ".####..|#......|#......|.###...|....#..|....#..|.###..."},
    {'/', "......#|.....#.|....#..|...#...|..#....|.#.....|#......"},
    {' ', ".......|.......|.......|.......|.......|.......|......."},
};

// Row r (0-6) of the glyph of c as the screen shows it; c must be in the table.
std::string table_glyph_row(char c, int r) {
  for (const GlyphRows& g : FONT_TABLE) {
    if (g.character != c) continue;
    // Each row takes eight characters of the string, seven cells and a separator, so row 2 starts
    // at offset 16.
    std::string row(g.rows + r * 8, 7);
    // Ink is drawn with the letter itself, so row 0 of 'A' becomes " AAAAA ". That is how 'O' and
    // '0', which have the same shape, still differ on the screen.
    for (char& cell : row) cell = cell == '#' ? c : ' ';
    return row;
  }
  // ADD_FAILURE does not stop the test, so a row of the usual width is still returned and the
  // comparison that follows shows question marks in its place.
  ADD_FAILURE() << "no glyph for '" << c << "' in the test's table";
  return std::string(7, '?');
}

// The 76 cells of banner row r (columns 1-76) for a page of 8 table characters.
std::string expected_band_row(const std::string& page, int r) {
  // Two blanks, then eight times seven cells and two blanks, then two more: 2 + 72 + 2 = 76. A
  // page of another length gives a row that cannot match the band.
  std::string line = "  ";
  for (char c : page) line += table_glyph_row(c, r) + "  ";
  return line + "  ";
}

// Glyph rows 0 to 6 land on screen rows 15 to 21.
constexpr int BAND_TOP = 15;
constexpr int BAND_COL = 1;
constexpr int BAND_WIDTH = 76;
constexpr ScreenCell START_SCREEN_CELL = {0xB0, 0x1F};
constexpr char PROMPT[] = "To continue press a key";

// Keeps the screen as it stood at every key wait: one frame per banner page.
class FrameConsole : public GridRecorder {
 public:
  // Filling the screen before the banner runs makes each cell it leaves alone recognisable, and
  // each cell it should restore comparable.
  FrameConsole() { fill(START_SCREEN_CELL); }
};

// A frame is one flat array, row after row, so a cell is found at row * SCREEN_COLS + column. The
// caller must keep col + len within the row, or the text runs on into the next one.
std::string frame_chars(const ScreenBuffer& frame, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c)
    out += static_cast<char>(frame[row * SCREEN_COLS + c].character);
  return out;
}

// Checks the band of one frame against the page and its attributes.
void expect_page(const ScreenBuffer& frame, const std::string& page) {
  for (int r = 0; r < 7; ++r) {
    SCOPED_TRACE("glyph row " + std::to_string(r));
    EXPECT_EQ(frame_chars(frame, BAND_TOP + r, BAND_COL, BAND_WIDTH), expected_band_row(page, r));
    // The ASSERT leaves only this function at the first wrong attribute, so one bad band does not
    // report every cell; the calling test goes on.
    for (int c = BAND_COL; c < BAND_COL + BAND_WIDTH; ++c)
      ASSERT_EQ(frame[(BAND_TOP + r) * SCREEN_COLS + c].attribute, 0x7F) << "column " << c;
    // The start screen shows on both sides of the band.
    EXPECT_EQ(frame[(BAND_TOP + r) * SCREEN_COLS + 0], START_SCREEN_CELL);
    // The band covers columns 1 to 76, which makes 0 and 77 its direct neighbours.
    EXPECT_EQ(frame[(BAND_TOP + r) * SCREEN_COLS + 77], START_SCREEN_CELL);
  }
  // sizeof counts the closing null, hence the minus one: 23 characters, in columns 23 to 45.
  EXPECT_EQ(frame_chars(frame, 24, 23, sizeof PROMPT - 1), PROMPT);
  EXPECT_EQ(frame[24 * SCREEN_COLS + 23].attribute, 0x4F);
}

TEST(BigFont, EveryGlyphMatchesTheTable) {
  for (int g = 0; g < BIG_FONT_GLYPHS; ++g) {
    const char c = FONT_TABLE[g].character;
    SCOPED_TRACE(std::string("glyph ") + std::to_string(g) + " '" + c + "'");
    EXPECT_EQ(BIG_FONT_CHARS[g], c);
    EXPECT_EQ(glyph_index(c), g);
    // The font holds a glyph as one flat run of characters that already carry the letter as ink,
    // so each row can be compared directly with the table's converted row.
    for (int r = 0; r < GLYPH_SIZE; ++r)
      EXPECT_EQ(std::string(BIG_FONT[g].data() + r * GLYPH_SIZE, GLYPH_SIZE), table_glyph_row(c, r))
          << "row " << r;
  }
}

TEST(BigFont, CharactersWithoutAGlyphUseTheBlankOne) {
  EXPECT_EQ(glyph_index('a'), glyph_index('A'));
  EXPECT_EQ(glyph_index('z'), glyph_index('Z'));
  // 0x82 is negative where char is signed, so the lookup must cope with values outside ASCII in
  // both directions. The null has to be blank too, because RenderRowMovesTheRowDown passes nulls
  // for unused places.
  for (char c : {'.', ',', '?', '@', '_', '\0', static_cast<char>(0x82)}) {
    SCOPED_TRACE(static_cast<int>(c));
    EXPECT_EQ(glyph_index(c), BLANK_GLYPH);
  }
}

struct PagingCase {
  const char* name;
  const char* quotation;
  std::vector<std::uint8_t> keys;  // one per page
  std::vector<std::string> pages;  // what each page shows, as table characters
  // 0 when the key on the last page is Esc, 28 for the other keys tried here.
  int result;
};

const std::uint8_t ENTER = scan::ENTER, ESC = scan::ESC, SPACE = scan::SPACE;

// Thirty characters give three full pages and a fourth with "S 1234" and two blanks, so four keys
// are needed. Esc on an earlier page only turns the page. Exactly eight characters must not
// produce an empty second page. The pages are written in capitals, and with a blank where a
// character has no glyph, because expect_page looks them up in FONT_TABLE.
const PagingCase PAGING_CASES[] = {
    {"FiveCharactersOnePage", "HELLO", {ENTER}, {"HELLO   "}, 28},
    {"FiveCharactersEscEnds", "HELLO", {ESC}, {"HELLO   "}, 0},
    {"EightCharactersOnePageOnly", "ABCDEFGH", {SPACE}, {"ABCDEFGH"}, 28},
    {"EightCharactersEsc", "ABCDEFGH", {ESC}, {"ABCDEFGH"}, 0},
    {"NineCharactersTwoPages", "ABCDEFGHI", {ENTER, ENTER}, {"ABCDEFGH", "I       "}, 28},
    {"ThirtyCharactersEscEarlyGoesOn",
     "THE QUICK BROWN FOX JUMPS 1234",
     {ESC, ESC, ESC, ENTER},
     {"THE QUIC", "K BROWN ", "FOX JUMP", "S 1234  "},
     28},
    {"ThirtyCharactersLastKeyDecides",
     "THE QUICK BROWN FOX JUMPS 1234",
     {ENTER, ENTER, ENTER, ESC},
     {"THE QUIC", "K BROWN ", "FOX JUMP", "S 1234  "},
     0},
    {"SmallLettersAsCapitals", "abc xyz", {ENTER}, {"ABC XYZ "}, 28},
    {"NoGlyphShowsBlank", "A.B,C?D@", {ENTER}, {"A B C D "}, 28},
    {"DigitsAndSigns", "1#=-+)(*", {ENTER}, {"1#=-+)(*"}, 28},
    {"MoreSigns", "^!$/90", {ENTER}, {"^!$/90  "}, 28},
};

TEST(QuotationBanner, PagesAndResult) {
  for (const PagingCase& c : PAGING_CASES) {
    SCOPED_TRACE(c.name);
    FrameConsole console;
    for (std::uint8_t key : c.keys) console.push(key_scan(key));
    EXPECT_EQ(show_quotation_banner(console, c.quotation, 0), c.result);
    // Together with the frame count below, this shows that each page took exactly one key.
    EXPECT_EQ(console.keys_left(), 0u);
    // Must be an ASSERT: the loop below indexes frames by page number and would read past the end
    // if a page were missing.
    ASSERT_EQ(console.frames.size(), c.pages.size());
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      expect_page(console.frames[p], c.pages[p]);
    }
    // The prompt is gone and the last page stays.
    EXPECT_EQ(screen_chars(console, 24, 0, 80), std::string(80, static_cast<char>(0xB0)));
    // One glyph row is enough here, since the loop above has already checked the whole page as it
    // stood at its key wait.
    EXPECT_EQ(screen_chars(console, BAND_TOP, BAND_COL, BAND_WIDTH),
              expected_band_row(c.pages.back(), 0));
  }
}

TEST(QuotationBanner, StartsAtTheGivenIndex) {
  FrameConsole console;
  console.push(key_scan(ENTER));
  // "SKIPPED:" fills indexes 0 to 7, so index 8 is the S of "SHOWN", and paging counts from there.
  EXPECT_EQ(show_quotation_banner(console, "SKIPPED:SHOWN", 8), 28);
  ASSERT_EQ(console.frames.size(), 1u);
  expect_page(console.frames[0], "SHOWN   ");
}

TEST(QuotationBanner, EmptyQuotationShowsNothingAndGoesOn) {
  FrameConsole console;
  // No key is pushed, so a banner that waited would throw ScriptExhausted instead of returning 28.
  EXPECT_EQ(show_quotation_banner(console, "", 0), 28);
  EXPECT_EQ(console.waits(), 0u);
  for (const ScreenCell& cell : console.cells()) ASSERT_EQ(cell, START_SCREEN_CELL);
}

TEST(QuotationBanner, RenderRowMovesTheRowDown) {
  ScriptedConsole console;
  char line[80];
  int row = 3, col = 2;
  // Draws glyph row 6, the bottom one: a full bar for L and a single cell for T, with the six
  // nulls as blanks. The row variable is advanced from 3 to 4 for the next call, while col stays
  // at 2.
  EXPECT_EQ(render_banner_row(console, line, 6, row, col, 0, "LT\0\0\0\0\0\0"), 0);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(screen_chars(console, 3, 2, 76), expected_band_row("LT      ", 6));
  // The buffer is four characters longer than the 76 cells compared above, and the rest must be
  // blanks. The length is given explicitly, so no closing null is relied on.
  EXPECT_EQ(std::string(line + 76, 4), "    ");
}

TEST(QuotationBanner, GoldenPage) {
  ScriptedConsole console;
  console.fill(START_SCREEN_CELL);
  // No key: the run stops at the page's prompt, the screen as the user sees it.
  EXPECT_THROW(show_quotation_banner(console, "Time=$1!", 0), ScriptExhausted);
  EXPECT_TRUE(matches_golden(console, "banner_page.golden"));
}

}  // namespace
