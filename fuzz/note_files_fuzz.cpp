// Fuzzes the note screen over arbitrary note files and a short key script.
//
// Input: a 6-byte header, then "index.n$t" and "notes.d$t" each as a 16-bit
// little-endian length and that many bytes, then the keys, one byte each.
//   byte 0  bit 0/1: index/notes file present; bit 2/3: index/notes name is a
//           directory; bit 4: bytes 1 and 2 are the raw characters under the
//           cursor instead of a day cell; bit 5: a box side (0xB3) after the day
//   byte 1  the January cell (mod 42) whose day is opened, or the first character
//   byte 2  the second character (with bit 4)
//   byte 3  the month (mod 12)
//   byte 4-5 the year, 1985 + (value mod 1001)
// Checks: no crash or sanitizer report; every read and write on a record boundary
// inside the files (CheckingFileLayer); both files closed on every way out; the
// caller's 2000 cells and cursor back after a normal return; what was stored
// before still there (store_invariants.hpp).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/year_driver.hpp"
#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "fuzz_directory.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "pages/note_screen.hpp"
#include "reliability/checking_file_layer.hpp"
#include "reliability/note_files_check.hpp"
#include "store_invariants.hpp"

namespace {

constexpr std::size_t MAX_KEYS = 600;

// The keys the note screen acts on, so that short inputs reach deep paths; other
// byte values are raw scan codes.
const KeyEvent KEY_TABLE[] = {
    key_char('0'), key_char('1'), key_char('2'), key_char('5'), key_char('9'),
    key_char('a'), key_char('Z'), key_char(' '), key_scan(scan::ENTER), key_scan(scan::ESC),
    key_scan(scan::UP), key_scan(scan::DOWN), key_scan(scan::LEFT), key_scan(scan::RIGHT),
    key_scan(scan::BACKSPACE), key_scan(scan::DEL), key_scan(scan::F3), key_scan(scan::F4),
    key_scan(scan::F1), key_scan(scan::HOME), key_scan(scan::INS), key_scan(scan::TAB),
    KeyEvent{0, 0}, KeyEvent{0x80, 0x82},
};
constexpr std::size_t KEY_TABLE_SIZE = sizeof KEY_TABLE / sizeof KEY_TABLE[0];

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::size_t take(std::size_t want) {
    const std::size_t n = want < size - at ? want : size - at;
    at += n;
    return n;
  }
};

void place_name(int dir, const char* name, bool present, bool directory,
                const std::vector<std::uint8_t>& bytes) {
  ::unlinkat(dir, name, AT_REMOVEDIR);
  write_whole_file(dir, name, bytes, present && !directory);
  if (directory) ::mkdirat(dir, name, 0755);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "note_files_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t flags = in.byte();
  const std::uint8_t b1 = in.byte();
  const std::uint8_t b2 = in.byte();
  const int month = in.byte() % 12;
  const int year_low = in.byte();
  const auto year = static_cast<std::int16_t>(1985 + ((in.byte() << 8 | year_low) % 1001));

  NoteFilesBytes before;
  std::size_t len = in.byte();
  len |= static_cast<std::size_t>(in.byte()) << 8;
  const std::size_t index_at = in.at;
  before.index.assign(data + index_at, data + index_at + in.take(len));
  len = in.byte();
  len |= static_cast<std::size_t>(in.byte()) << 8;
  const std::size_t notes_at = in.at;
  before.notes.assign(data + notes_at, data + notes_at + in.take(len));

  const int dir = fuzz_directory_fd();
  const bool index_plain = (flags & 1) && !(flags & 4);
  const bool notes_plain = (flags & 2) && !(flags & 8);
  place_name(dir, INDEX_FILE_NAME, flags & 1, flags & 4, before.index);
  place_name(dir, NOTES_FILE_NAME, flags & 2, flags & 8, before.notes);
  if (!index_plain) before.index.clear();
  if (!notes_plain) before.notes.clear();

  ScriptedConsole console;
  YearGrid grid;
  build_year_grid(console, year, grid);
  console.fill(ScreenCell{0xB0, 0x1F});
  const int row = 5;
  int col = 10;
  if (flags & 16) {
    console.screen_cell(row, 10) = ScreenCell{b1, 0x1F};
    console.screen_cell(row, 11) = ScreenCell{b2, 0x1F};
  } else {
    const int cell = b1 % GRID_DAY_CELLS;
    const char c1 = grid.rows[0].day_text[2 * cell];
    const char c2 = grid.rows[0].day_text[2 * cell + 1];
    console.screen_cell(row, 10) = ScreenCell{static_cast<std::uint8_t>(c1), 0x1E};
    console.screen_cell(row, 11) = ScreenCell{static_cast<std::uint8_t>(c2), 0x1E};
    if (c1 == ' ') col = 11;
  }
  console.screen_cell(row, 12) = ScreenCell{static_cast<std::uint8_t>(flags & 32 ? 0xB3 : ' '), 0x1F};

  for (std::size_t n = 0; n < MAX_KEYS && in.at < in.size; ++n) {
    const std::uint8_t k = in.byte();
    console.push(k < KEY_TABLE_SIZE ? KEY_TABLE[k] : KeyEvent{k, static_cast<std::uint8_t>(k & 0x7F)});
  }

  const ScreenBuffer screen_before = console.cells();
  console.set_cursor(row, col);
  PosixFileLayer posix(dir);
  CheckingFileLayer files(posix);
  NoteKey key;
  key.year = year;
  key.month = static_cast<std::int8_t>(month);
  key.day = 1;
  bool returned = true;
  try {
    open_day_notes(console, files, grid, key, col, row);
  } catch (const ScriptExhausted&) {
    returned = false;
  }
  if (files.open_handles() != 0) fail("a note file was left open");
  if (returned) {
    if (console.cells() != screen_before) fail("the caller's screen was not put back");
    // Without an index file the screen was never drawn and the cursor stays on the day.
    const bool drawn = files.opens_of(INDEX_FILE_NAME) > 0;
    if (drawn && (console.cursor_row() != row || console.cursor_col() != col))
      fail("the cursor was not put back on the day");
  }

  NoteFilesBytes after;
  after.index = flags & 4 ? before.index : read_whole_file(dir, INDEX_FILE_NAME);
  after.notes = flags & 8 ? before.notes : read_whole_file(dir, NOTES_FILE_NAME);
  check_store_kept(before, after);
  return 0;
}
