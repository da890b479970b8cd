#include "pages/note_screen.hpp"

#include <array>
#include <exception>

#include "console/field_editor.hpp"
#include "console/keys.hpp"
#include "console/text_run.hpp"
#include "pages/note_lines.hpp"
#include "pages/note_screen_window.hpp"
#include "pages/note_store_message.hpp"
#include "notes/note_store.hpp"

namespace {

constexpr std::uint8_t BOX_SIDE = 0xB3;
constexpr char DAY_PROMPT[] = "Enter : F3 - Add Note, F4 - List notes for update";
constexpr int DAY_PROMPT_ROW = 25;
constexpr int DAY_PROMPT_COL = 15;

// The caller's cells and cursor, put back on every return. A key read that ends
// the run (a test script running out, a signal) leaves the screen as it stands.
class SavedScreen {
 public:
  SavedScreen(Console& console, int row, int col)
      : console_(console), cells_(console.cells()), row_(row), col_(col),
        exceptions_(std::uncaught_exceptions()) {}
  ~SavedScreen() {
    if (std::uncaught_exceptions() > exceptions_) return;
    for (int r = 0; r < SCREEN_ROWS; ++r)
      for (int c = 0; c < SCREEN_COLS; ++c) console_.screen_cell(r, c) = cells_[r * SCREEN_COLS + c];
    console_.set_cursor(row_, col_);
  }
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;

 private:
  Console& console_;
  ScreenBuffer cells_;
  int row_;
  int col_;
  int exceptions_;
};

// A time field's text: two characters and the 0 the field editor needs behind them.
using TimeBuffer = std::array<char, NOTE_TIME_CHARS + 1>;

// Reads the day's two characters at (row, col) and (row, col + 1). On the last
// digit of a number (a gap or a box side after it) the day is a blank and that digit.
void read_day(Console& console, int row, int col, DayText& day) {
  console.set_cursor(row, col);
  day[0] = static_cast<char>(console.read_cell_at_cursor().character);
  console.set_cursor(row, col + 1);
  const std::uint8_t second = console.read_cell_at_cursor().character;
  if (second == ' ' || second == BOX_SIDE) {
    day[1] = day[0];
    day[0] = ' ';
  } else {
    day[1] = static_cast<char>(second);
  }
}

// Edits the hour, then the minute, and puts both into note.
void edit_note_time(Console& console, NoteRecord& note, TimeBuffer hour, TimeBuffer minute) {
  std::uint8_t end_key = 0;
  std::uint16_t mode = FIELD_TEXT;
  edit_field(console, NOTE_TIME_ROW, NOTE_HOUR_COL, mode, hour.data(), end_key, NOTE_TIME_CHARS);
  mode = FIELD_TEXT;
  edit_field(console, NOTE_TIME_ROW, NOTE_MINUTE_COL, mode, minute.data(), end_key,
             NOTE_TIME_CHARS);
  note.hour_text = {hour[0], hour[1]};
  note.minute_text = {minute[0], minute[1]};
}

constexpr TimeBuffer BLANK_TIME = {' ', ' ', 0};

// Types the lines of a note whose lines start empty.
void edit_empty_lines(Console& console, NoteRecord& note) {
  draw_note_underlines(console);
  note.lines.fill(0);
  std::uint8_t end_key = 0;
  NoteLineBuffer line_buffer{};
  edit_note_lines(console, note, end_key, line_buffer);
}

StoreStatus add_first_note(Console& console, NoteStore& store, const NoteKey& key, int slot,
                           const DateText& date) {
  store.note = NoteRecord{};
  edit_note_time(console, store.note, BLANK_TIME, BLANK_TIME);
  store.note.date_text = date;
  store.note.next_note = 0;
  edit_empty_lines(console, store.note);
  return store_first_note(store, key, slot);
}

// F3: a new note at the end of the day's chain, dated as the day's last note.
StoreStatus add_linked_note(Console& console, NoteStore& store, StoreMessages& messages) {
  const StoreStatus linked = link_new_note(store);
  if (linked.failure == StoreFailure::bad_link)
    messages.report(linked);
  else if (!linked.ok())
    return linked;
  edit_note_time(console, store.note, BLANK_TIME, BLANK_TIME);
  edit_empty_lines(console, store.note);
  store.note.next_note = 0;
  return write_note(store);
}

// Every other key: each of the day's notes in turn, edited and written back.
StoreStatus update_day_notes(Console& console, NoteStore& store) {
  bool another = true;
  while (another) {
    NoteRecord& note = store.note;
    edit_note_time(console, note, {note.hour_text[0], note.hour_text[1], 0},
                   {note.minute_text[0], note.minute_text[1], 0});
    draw_note_time(console, note);
    draw_note_underlines(console);
    draw_stored_lines(console, note);
    std::uint8_t end_key = 0;
    NoteLineBuffer line_buffer{};
    edit_note_lines(console, note, end_key, line_buffer);
    const StoreStatus written = write_note(store);
    if (!written.ok()) return written;
    const StoreStatus next = advance_to_next_note(store, another);
    if (!next.ok()) return next;
  }
  return {};
}

}  // namespace

int open_day_notes(Console& console, FileLayer& files, const YearGrid& grid, NoteKey& key,
                   int col, int row) {
  const SavedScreen saved(console, row, col);
  DayText day;
  read_day(console, row, col, day);
  const int slot = find_day_slot(grid, day);
  // Text that is no day of January, or a month outside the year, has no entry.
  if (slot == NO_DAY_SLOT || key.month < 0 || key.month >= NOTE_MONTHS) return 0;

  NoteStore store(files);
  StoreMessages messages(console);
  if (!open_note_files(store, messages)) return messages.last_answer;
  bool year_found = false;
  StoreStatus status = find_year_record(store, key.year, year_found);
  if (status.ok()) status = load_first_note(store, year_found, key.month, slot);
  if (!status.ok()) {
    messages.report(status);
    return messages.last_answer;
  }

  draw_note_window(console, note_date_text(key, day));
  if (store.new_day) {
    status = add_first_note(console, store, key, slot, note_date_text(key, day));
  } else {
    messages.last_answer =
        prompt_and_wait(console, PROMPT_MESSAGE_MODE, DAY_PROMPT, DAY_PROMPT_ROW, DAY_PROMPT_COL);
    status = messages.last_answer == scan::F3 ? add_linked_note(console, store, messages)
                                              : update_day_notes(console, store);
  }
  // A save into a file that its name no longer leads to is not what the next
  // start reads: said as for a removed file.
  if (status.ok()) status = check_files_named(store);
  if (!status.ok()) messages.report(status);
  return messages.last_answer;
}
