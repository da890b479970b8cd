/*
 * Paints the note window in layers: shade over the screen, then the label lines, then the date and
 * the colon on top of the blanks in those lines, so a changed order would wipe out text. The other
 * drawing functions repaint parts of the finished window from a NoteRecord while the note is
 * edited. No state is kept here between calls.
 */
#include "pages/note_screen_window.hpp"

#include "calendar/number_format.hpp"
#include "console/text_run.hpp"
#include "pages/note_lines.hpp"
#include "notes/note_store.hpp"

namespace {

constexpr std::uint8_t SHADE = 0xB0;
constexpr std::uint8_t WINDOW_ATTR = 0x1F;
constexpr int WINDOW_COL = 20;
constexpr int WINDOW_CHARS = 40;
constexpr int LABEL_ROW = 10;  // TIME, DATE, NOTEs and a blank line, one under another
constexpr int DATE_ROW = 11;
constexpr int DATE_COL = 27;
constexpr int COLON_COL = 29;

constexpr char TIME_LINE[] = "TIME :                                  ";
constexpr char DATE_LINE[] = "DATE :                                  ";
constexpr char NOTES_LINE[] = "NOTEs:                                  ";
constexpr char BLANK_LINE[] = "                                        ";
constexpr char UNDERLINE[] = "________________________________________";
// Runs are written with a length of WINDOW_CHARS, so each text must hold exactly 40 characters;
// sizeof also counts the closing zero byte.
static_assert(sizeof TIME_LINE == WINDOW_CHARS + 1 && sizeof DATE_LINE == WINDOW_CHARS + 1 &&
              sizeof NOTES_LINE == WINDOW_CHARS + 1 && sizeof BLANK_LINE == WINDOW_CHARS + 1 &&
              sizeof UNDERLINE == WINDOW_CHARS + 1);

}  // namespace

DateText note_date_text(const NoteKey& key, const DayText& day) {
  char year[NUMBER_FIELD_CHARS];
  format_number(key.year, year);
  // The month indexes the table unchecked, so the caller must already have limited it to 0-11.
  const char* month = MONTH_ABBREVIATIONS[key.month];
  return {month[0],  month[1], month[2], ' ',     day[0],  day[1],
          ',',       year[NUMBER_FIELD_YEAR_AT], year[NUMBER_FIELD_YEAR_AT + 1],
          year[NUMBER_FIELD_YEAR_AT + 2], year[NUMBER_FIELD_YEAR_AT + 3]};
}

void draw_note_window(Console& console, const DateText& date) {
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLS; ++c) console.screen_cell(r, c) = {SHADE, WINDOW_ATTR};
  int row = LABEL_ROW;
  int col = WINDOW_COL;
  // The loop does not step row itself but counts on write_text_run to leave it on the next line:
  // the labels take rows 10 to 13, right above the underlines.
  for (const char* line : {TIME_LINE, DATE_LINE, NOTES_LINE, BLANK_LINE})
    write_text_run(console, line, row, col, WINDOW_CHARS);
  draw_note_underlines(console);
  row = DATE_ROW;
  col = DATE_COL;
  // The date array has no closing zero byte, so its size has to bound the run.
  write_text_run(console, date.data(), row, col, static_cast<int>(date.size()));
  row = NOTE_TIME_ROW;
  col = COLON_COL;
  write_text_run(console, ":", row, col, 1);
}

void draw_note_underlines(Console& console) {
  int row = NOTE_LINE_ROW;
  int col = NOTE_LINE_COL;
  for (std::size_t n = 0; n < NOTE_LINES; ++n)
    write_text_run(console, UNDERLINE, row, col, WINDOW_CHARS);
}

void draw_stored_lines(Console& console, const NoteRecord& note) {
  // The four lines are one block of characters: p = 85 gives row 14 + 85 / 40 = 16 and column 20 +
  // 85 % 40 = 25.
  for (std::size_t p = 0; p < NOTE_LINES_CHARS; ++p) {
    if (note.lines[p] == 0) continue;
    int row = NOTE_LINE_ROW + static_cast<int>(p / NOTE_LINE_CHARS);
    int col = NOTE_LINE_COL + static_cast<int>(p % NOTE_LINE_CHARS);
    write_text_run(console, &note.lines[p], row, col, 1);
  }
}

void draw_note_time(Console& console, const NoteRecord& note) {
  int row = NOTE_TIME_ROW;
  int col = NOTE_HOUR_COL;
  write_text_run(console, note.hour_text.data(), row, col, NOTE_TIME_CHARS);
  row = NOTE_TIME_ROW;
  col = NOTE_MINUTE_COL;
  write_text_run(console, note.minute_text.data(), row, col, NOTE_TIME_CHARS);
}
