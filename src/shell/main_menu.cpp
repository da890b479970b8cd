/*
 * Paints a four-item box over a shaded screen by writing cells directly, then loops on keys until
 * one yields a scan code to return. The highlight index ties the loop together: it selects the
 * item painted in the highlight colour, the cursor's row and the code that Enter gives. Item
 * texts, their keys and the box's size depend on each other, so a change to one needs the others
 * checked.
 */
#include "shell/main_menu.hpp"

#include <array>
#include <cstdint>

#include "console/keys.hpp"

namespace {

constexpr int MENU_ITEM_COUNT = 4;
constexpr int MENU_ITEM_BYTES = 29;  // 28 characters and a terminating zero
constexpr int MENU_ITEM_CHARS = MENU_ITEM_BYTES - 1;

constexpr char MENU_ITEMS[MENU_ITEM_COUNT][MENU_ITEM_BYTES] = {
    "Main screen              (M)",
    "Display Multiple months  (U)",
    "Display one month        (P)",
    "Exit Program immediately (X)",
};
// The scan code each item stands for: its letter's key.
constexpr std::array<std::uint8_t, MENU_ITEM_COUNT> MENU_ITEM_KEYS = {scan::M, scan::U, scan::P,
                                                                      scan::X};

// Left border, inside, right border.
constexpr std::array<int, 3> MENU_BOX_COLUMNS = {25, 40, 54};
constexpr int BOX_LEFT = MENU_BOX_COLUMNS[0];
constexpr int BOX_RIGHT = MENU_BOX_COLUMNS[2];
constexpr int BOX_TOP_ROW = 10;
constexpr int FIRST_ITEM_ROW = 11;
// 11 + 4 = 15, the row just below the last item on row 14.
constexpr int BOX_BOTTOM_ROW = FIRST_ITEM_ROW + MENU_ITEM_COUNT;
// The cursor waits on the item's letter, inside its parentheses.
constexpr int LETTER_COL = 52;
// The inside runs from column 26 to 53, so 54 - 25 - 1 = 28 cells hold exactly one item's text.
static_assert(BOX_RIGHT - BOX_LEFT - 1 == MENU_ITEM_CHARS);

// Code page 437 bytes for the light shade and the single-line box.
constexpr std::uint8_t SHADE = 0xB0;
constexpr std::uint8_t TOP_LEFT = 0xDA;
constexpr std::uint8_t TOP_RIGHT = 0xBF;
constexpr std::uint8_t BOTTOM_LEFT = 0xC0;
constexpr std::uint8_t BOTTOM_RIGHT = 0xD9;
constexpr std::uint8_t HORIZONTAL = 0xC4;
constexpr std::uint8_t VERTICAL = 0xB3;

// The high digit is the background and the low one the foreground: white on blue, black on light
// grey, black on brown.
constexpr std::uint8_t BACKGROUND_ATTR = 0x1F;
constexpr std::uint8_t ITEM_ATTR = 0x70;
constexpr std::uint8_t HIGHLIGHT_ATTR = 0x60;

void draw_item(Console& console, int item, std::uint8_t attribute) {
  for (int i = 0; i < MENU_ITEM_CHARS; ++i)
    console.screen_cell(FIRST_ITEM_ROW + item, BOX_LEFT + 1 + i) =
        ScreenCell{static_cast<std::uint8_t>(MENU_ITEMS[item][i]), attribute};
}

void draw_border_row(Console& console, int row, std::uint8_t left, std::uint8_t right) {
  console.screen_cell(row, BOX_LEFT) = ScreenCell{left, BACKGROUND_ATTR};
  for (int c = BOX_LEFT + 1; c < BOX_RIGHT; ++c)
    console.screen_cell(row, c) = ScreenCell{HORIZONTAL, BACKGROUND_ATTR};
  console.screen_cell(row, BOX_RIGHT) = ScreenCell{right, BACKGROUND_ATTR};
}

void draw_menu(Console& console) {
  // The shade goes first because it covers the whole screen, the box's cells included.
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c)
      console.screen_cell(r, c) = ScreenCell{SHADE, BACKGROUND_ATTR};
  draw_border_row(console, BOX_TOP_ROW, TOP_LEFT, TOP_RIGHT);
  for (int item = 0; item < MENU_ITEM_COUNT; ++item) {
    console.screen_cell(FIRST_ITEM_ROW + item, BOX_LEFT) = ScreenCell{VERTICAL, BACKGROUND_ATTR};
    draw_item(console, item, ITEM_ATTR);
    console.screen_cell(FIRST_ITEM_ROW + item, BOX_RIGHT) = ScreenCell{VERTICAL, BACKGROUND_ATTR};
  }
  draw_border_row(console, BOX_BOTTOM_ROW, BOTTOM_LEFT, BOTTOM_RIGHT);
}

}  // namespace

int run_main_menu(Console& console) {
  draw_menu(console);
  int highlight = 0;
  for (;;) {
    draw_item(console, highlight, HIGHLIGHT_ATTR);
    // The letter is at index 26 of the item's text, which starts at column 26, hence column 52.
    console.set_cursor(FIRST_ITEM_ROW + highlight, LETTER_COL);
    const std::uint8_t key = console.wait_key().scan;
    switch (key) {
      case scan::UP:
      case scan::DOWN:
        // Back to plain before the index moves, or the old item would stay highlighted too.
        draw_item(console, highlight, ITEM_ATTR);
        // Down wraps from item 3 to 0, while Up stops at 0.
        if (key == scan::DOWN)
          highlight = (highlight + 1) % MENU_ITEM_COUNT;
        else if (highlight > 0)
          --highlight;
        break;
      case scan::ESC:
      case scan::M:
      case scan::U:
      case scan::P:
      case scan::X:
        return key;
      case scan::ENTER:
        return MENU_ITEM_KEYS[highlight];
      default:
        break;
    }
  }
}
