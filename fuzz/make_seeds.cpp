// Writes the seed inputs of note_files_fuzz: note files made by the note screen
// itself (first notes, a second year, a chain of three, an empty-cell note),
// each with a key script for a new note, an added note (F3) or a walk (F4).
//   make_seeds OUTPUT_DIR

#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_directory.hpp"
#include "reliability/note_files_check.hpp"
#include "reliability/note_session.hpp"
#include "store_invariants.hpp"

namespace {

// Key table indices of note_files_fuzz.cpp for the keys used below.
std::uint8_t key_byte(const KeyEvent& k) {
  // The returned numbers are positions in KEY_TABLE, so reordering that table changes what the
  // seeds type: ENTER follows eight characters there and is 8.
  switch (k.scan) {
    case scan::ENTER: return 8;
    case scan::ESC: return 9;
    case scan::UP: return 10;
    case scan::DOWN: return 11;
    case scan::F3: return 16;
    case scan::F4: return 17;
    default: break;
  }
  switch (k.ascii) {
    case '0': return 0;
    case '1': return 1;
    case '2': return 2;
    case '5': return 3;
    case '9': return 4;
    case 'Z': return 6;
    case ' ': return 7;
    // Any character without a case of its own is replayed as 'a', so scripts should keep to the
    // characters above.
    default: return 5;  // 'a'
  }
}

// Low byte first, as the fuzzer reads its lengths: 300 (0x012C) becomes 2C 01. Above 65535 the
// high bits are lost and the length no longer matches the bytes that follow.
void put16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The order of the bytes must mirror the fuzzer's reads: six header bytes, the index with its
// length, the notes with theirs, then the keys up to the end.
void write_seed(const std::string& path, int cell, int month, int year, const NoteFilesBytes& f,
                const std::vector<KeyEvent>& keys) {
  std::vector<std::uint8_t> out;
  out.push_back(3);  // both files present
  out.push_back(static_cast<std::uint8_t>(cell));
  // The second raw character, ignored while flag bit 4 is clear.
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>(month));
  // The fuzzer adds 1985 back after a modulo of 1001, so 1992 is stored as 7, 0 and only 1985 to
  // 2985 come back unchanged.
  const int y = year - 1985;
  out.push_back(static_cast<std::uint8_t>(y & 0xFF));
  out.push_back(static_cast<std::uint8_t>(y >> 8));
  put16(out, f.index.size());
  out.insert(out.end(), f.index.begin(), f.index.end());
  put16(out, f.notes.size());
  out.insert(out.end(), f.notes.begin(), f.notes.end());
  for (const KeyEvent& k : keys) out.push_back(key_byte(k));
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_DIR\n");
    return 2;
  }
  const std::string out = argv[1];
  const int dir = fuzz_directory_fd();
  PosixFileLayer files(dir);
  const std::vector<KeyEvent> F3{key_scan(scan::F3)};
  const std::vector<KeyEvent> F4{key_scan(scan::F4)};
  // Reads the files as they stand at the call, so each seed holds the notes of the sessions run
  // before it; moving a session changes the later seeds.
  auto snapshot = [&] {
    return NoteFilesBytes{read_whole_file(dir, INDEX_FILE_NAME), read_whole_file(dir, NOTES_FILE_NAME)};
  };
  const int slot15 = slot_of_day(1992, 15);
  const auto new_note = note_keys("1200", {"a9", "", "Z", ""});

  write_seed(out + "/empty_files", slot15, 2, 1992, snapshot(), new_note);
  run_note_session(files, dir, 1992, 2, 15, note_keys("0900", {"aaaa", "", "", ""}));
  write_seed(out + "/one_note_add", slot15, 2, 1992, snapshot(), F3 + new_note);
  write_seed(out + "/one_note_new_day", slot_of_day(1992, 5), 2, 1992, snapshot(), new_note);
  // Together with the 0900 note these two make the chain of three on 15 March (months count from
  // 0).
  run_note_session(files, dir, 1992, 2, 15, F3 + note_keys("1000", {"a", "a", "a", "a"}));
  run_note_session(files, dir, 1992, 2, 15, F3 + note_keys("1100", {"Z", "", "", ""}));
  // Day 0 stands for the empty cell, which the last seed opens again.
  run_note_session(files, dir, 1992, 0, 0, note_keys("", {"a", "", "", ""}));
  run_note_session(files, dir, 1993, 5, 20, note_keys("2359", {"9", "", "", ""}));
  write_seed(out + "/chain_of_three_walk", slot15, 2, 1992, snapshot(),
             F4 + note_keys("1111", {"Z", "", "", ""}) + keep_note_keys() + keep_note_keys());
  // The sessions wrote only to 1992 and 1993, so a note in 1994 needs a new index record.
  write_seed(out + "/two_years_new_year", slot_of_day(1994, 1), 0, 1994, snapshot(), new_note);
  write_seed(out + "/two_years_empty_cell", slot_of_day(1992, 0), 0, 1992, snapshot(),
             F4 + keep_note_keys());
  return 0;
}
