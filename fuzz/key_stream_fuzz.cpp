// Fuzzes the whole program with arbitrary keys: every byte pair of the input is
// one key (scan code 0-255, then its ASCII code), played into run_program until
// the keys run out. The scratch directory starts each input with the same note
// files, written by the program itself on the first input.
// Checks: no crash, no hang, no sanitizer report; every file access inside the
// records; both files closed after each visit of the note screen and the
// earlier notes kept (VisitWatchLayer).

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/scripted_console.hpp"
#include "fuzz_directory.hpp"
#include "notes/file_layer.hpp"
#include "reliability/note_files_check.hpp"
#include "reliability/note_session.hpp"
#include "shell/run_program.hpp"
#include "visit_watch_layer.hpp"

namespace {

constexpr std::size_t MAX_KEYS = 4000;

// Notes on today (15 March 1991, the scripted console's date), the day after it,
// and in the next year, so that the pager's Enter lands on a day with notes.
const NoteFilesBytes& starting_files(int dir) {
  static NoteFilesBytes files;
  static bool made = false;
  if (made) return files;
  write_whole_file(dir, INDEX_FILE_NAME, {}, false);
  write_whole_file(dir, NOTES_FILE_NAME, {}, false);
  PosixFileLayer posix(dir);
  run_note_session(posix, dir, 1991, 2, 15, note_keys("0930", {"dentist", "", "", ""}));
  std::vector<KeyEvent> add{key_scan(scan::F3)};
  for (const KeyEvent& k : note_keys("1400", {"call", "the", "bank", "today"})) add.push_back(k);
  run_note_session(posix, dir, 1991, 2, 15, add);
  run_note_session(posix, dir, 1991, 2, 16, note_keys("08", {"x", "", "", ""}));
  run_note_session(posix, dir, 1992, 0, 1, note_keys("0000", {"new year", "", "", ""}));
  files.index = read_whole_file(dir, INDEX_FILE_NAME);
  files.notes = read_whole_file(dir, NOTES_FILE_NAME);
  made = true;
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int dir = fuzz_directory_fd();
  const NoteFilesBytes& start = starting_files(dir);
  write_whole_file(dir, INDEX_FILE_NAME, start.index);
  write_whole_file(dir, NOTES_FILE_NAME, start.notes);

  ScriptedConsole console;
  for (std::size_t i = 0; i + 1 < size && i / 2 < MAX_KEYS; i += 2) console.push(KeyEvent{data[i], data[i + 1]});
  PosixFileLayer posix(dir);
  VisitWatchLayer files(posix, dir);
  try {
    run_program(console, files);
  } catch (const ScriptExhausted&) {
  }
  if (files.open_handles() != 0) {
    std::fprintf(stderr, "key_stream_fuzz: a note file was left open\n");
    std::abort();
  }
  return 0;
}
