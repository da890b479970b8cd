#include "shell/banner.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "shell/big_font.hpp"

namespace {

constexpr int BANNER_LETTERS = 8;   // glyphs per page
constexpr int GLYPH_PITCH = 9;      // a glyph and the two blanks after it
constexpr int LINE_BYTES = 80;
constexpr int LINE_SHOWN = 76;      // screen columns 1-76
constexpr int LINE_FIRST_GLYPH = 2; // columns 1 and 2 stay blank
constexpr int BANNER_TOP_ROW = 15;
constexpr int BANNER_LEFT_COL = 1;
constexpr char PAGE_PROMPT[] = "To continue press a key";
constexpr std::uint8_t PAGE_PROMPT_MODE = 0x60;
constexpr int GO_ON = scan::ENTER;

}  // namespace

int render_banner_row(Console& console, char* line, int glyph_row, int& row, int& col, int start,
                      const char* page_text) {
  std::memset(line, ' ', LINE_BYTES);
  int out = LINE_FIRST_GLYPH;
  for (int i = start; i < BANNER_LETTERS; ++i) {
    const Glyph& glyph = BIG_FONT[glyph_index(page_text[i])];
    std::copy_n(glyph.begin() + glyph_row * GLYPH_SIZE, GLYPH_SIZE, line + out);
    out += GLYPH_PITCH;
  }
  write_text_run(console, line, row, col, LINE_SHOWN);
  return 0;
}

int show_quotation_banner(Console& console, const char* text, int start) {
  int position = start;
  // An empty quotation shows no page and asks for nothing; the user still
  // chose to go on at the start screen, so the calendar follows.
  int last_key = GO_ON;
  for (;;) {
    console.move_cursor(1, BANNER_TOP_ROW);
    std::array<char, BANNER_LETTERS> page_text{};
    for (char& c : page_text) {
      c = text[position];
      if (c != 0) ++position;  // past the end the page is padded with zeros
    }
    if (page_text[0] == 0) break;

    std::array<char, LINE_BYTES> line{};
    int row = BANNER_TOP_ROW;
    int col = BANNER_LEFT_COL;
    for (int g = 0; g < GLYPH_SIZE; ++g)
      render_banner_row(console, line.data(), g, row, col, 0, page_text.data());
    // Every page waits for its key; only the last page's key decides the result.
    last_key = prompt_and_wait(console, static_cast<char>(PAGE_PROMPT_MODE), PAGE_PROMPT, 25, 24);
    if (std::find(page_text.begin(), page_text.end(), 0) != page_text.end()) break;
  }
  return last_key != 0 ? GO_ON : 0;
}
