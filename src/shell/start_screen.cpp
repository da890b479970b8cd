/*
 * Draws three prompts on a shaded screen and edits their fields in turn: year, quotation, exit
 * answer. The shared end_key carries control, since a zero from one field skips the rest and makes
 * the result 0. The year and the exit answer take turns in one local buffer, while the quotation
 * goes straight into the caller's array.
 */
#include "shell/start_screen.hpp"

#include <cstring>

#include "console/field_editor.hpp"
#include "console/text_run.hpp"

namespace {

constexpr std::uint8_t SHADE = 0xB0;
constexpr std::uint8_t BACKGROUND_ATTR = 0x1F;

constexpr int PROMPT_LEN = 35;
constexpr char YEAR_PROMPT[] = " Enter requested year of calendar :";
constexpr char QUOTATION_PROMPT[] = " Enter quotation                  :";
constexpr char EXIT_PROMPT[] = " Enter Q if exit                  :";
static_assert(sizeof YEAR_PROMPT - 1 == PROMPT_LEN && sizeof QUOTATION_PROMPT - 1 == PROMPT_LEN &&
              sizeof EXIT_PROMPT - 1 == PROMPT_LEN);
constexpr int FIRST_PROMPT_ROW = 9;
// 35 characters from column 5 end at 39, column 40 stays shade and the fields begin at 41.
constexpr int PROMPT_COL = 5;

// The fields start one cell right of the prompts, past a cell of shade.
constexpr int FIELD_COL = 41;
constexpr int YEAR_ROW = 9;
constexpr int YEAR_CELLS = 4;
constexpr int QUOTATION_ROW = 10;
constexpr int QUOTATION_CELLS = 30;
constexpr int EXIT_ROW = 11;
constexpr int EXIT_CELLS = 1;

constexpr int ANSWER_BYTES = 32;
// Bytes cleared before a field: the widest field and the zero behind it.
constexpr int CLEARED_BYTES = 31;
static_assert(QUOTATION_BYTES >= CLEARED_BYTES + 1);

void clear_field_bytes(char* buffer) { std::memset(buffer, 0, CLEARED_BYTES); }

void draw_screen(Console& console) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c)
      console.screen_cell(r, c) = ScreenCell{SHADE, BACKGROUND_ATTR};
}

}  // namespace

int run_start_screen(Console& console, std::int16_t& year, char (&quotation)[QUOTATION_BYTES]) {
  char answer[ANSWER_BYTES] = {};
  std::uint16_t mode = FIELD_DECIMAL;
  std::uint8_t end_key = 0;

  draw_screen(console);
  int row = FIRST_PROMPT_ROW;
  int col = PROMPT_COL;
  // Each call moves row down by one, so the prompts land on rows 9, 10 and 11, beside their
  // fields.
  write_text_run(console, YEAR_PROMPT, row, col, PROMPT_LEN);
  write_text_run(console, QUOTATION_PROMPT, row, col, PROMPT_LEN);
  write_text_run(console, EXIT_PROMPT, row, col, PROMPT_LEN);

  // Each field overwrites end_key, so Esc in a field skips the fields after it.
  clear_field_bytes(answer);
  year = static_cast<std::int16_t>(
      edit_field(console, YEAR_ROW, FIELD_COL, mode, answer, end_key, YEAR_CELLS));
  if (end_key != 0) {
    mode = FIELD_TEXT;
    clear_field_bytes(quotation);
    edit_field(console, QUOTATION_ROW, FIELD_COL, mode, quotation, end_key, QUOTATION_CELLS);
  }
  if (end_key != 0) {
    // Removes the year's characters, so the test for Q below sees just the exit answer.
    clear_field_bytes(answer);
    edit_field(console, EXIT_ROW, FIELD_COL, mode, answer, end_key, EXIT_CELLS);
  }
  int result = static_cast<std::int8_t>(end_key);
  // Q overrides the key that ended the field; with another answer end_key stands.
  if (answer[0] == 'Q' || answer[0] == 'q') result = 0;
  return result;
}
