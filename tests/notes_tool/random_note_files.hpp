#pragma once
// Note files drawn at random for the listing's tests: sound files as the
// calendar writes them, and files whose index entries and links are biased to
// every kind of damage a walk has to judge.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "notes/note_format.hpp"
#include "tool_fixture.hpp"

inline void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  for (int k = 0; k < 4; ++k) bytes[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
}

// Note files of records notes whose index entries and links are drawn at random,
// biased to the kinds of damage the walk has to judge.
inline void write_random_files(const ToolDir& dir, std::mt19937& random, int records, bool shared) {
  const auto size = static_cast<std::int32_t>(NOTE_RECORD_SIZE);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto pointer_from = [&](int k) -> std::int32_t {
    if (shared && k < records * 8 / 10) return (k + 1) * size;  // one long sound chain
    const int kind = pick(100);
    if (kind < 45) return k + 1 < records ? (k + 1 + pick(std::min(40, records - k - 1))) * size : 0;
    if (kind < 60) return 0;
    if (kind < 65) return pick(records) * size;                      // often backwards, a loop
    if (kind < 70) return pick(records) * size + 1 + pick(size - 1);  // off a boundary
    if (kind < 73) return records * size + pick(3) * size;           // past the end
    if (kind < 75) return -pick(1000) - 1;
    if (kind < 77) return k * size;                                  // itself
    return k + 1 < records ? (k + 1) * size : 0;
  };
  std::vector<std::uint8_t> notes(static_cast<std::size_t>(records) * NOTE_RECORD_SIZE);
  for (int k = 0; k < records; ++k) {
    const std::size_t at = static_cast<std::size_t>(k) * NOTE_RECORD_SIZE;
    for (std::size_t b = 0; b < NOTE_RECORD_SIZE; ++b) notes[at + b] = static_cast<std::uint8_t>('a' + pick(26));
    notes[at + NOTE_LINES_OFFSET + 39] = 0;
    put32(notes, at + NOTE_NEXT_OFFSET, pointer_from(k));
  }
  // A trailing part of a record, which no pointer may reach.
  for (int b = 0; b < pick(3) * 60; ++b) notes.push_back('z');
  dir.write(NOTES_FILE_NAME, notes);

  std::vector<std::uint8_t> index;
  for (const int year : {1992, 2000, 1985, 2985, 2000, 3100}) {
    const std::size_t at = index.size();
    index.resize(at + INDEX_RECORD_SIZE);
    index[at] = static_cast<std::uint8_t>(year & 0xFF);
    index[at + 1] = static_cast<std::uint8_t>(year >> 8);
    for (int entry = 0; entry < NOTE_MONTHS * NOTE_SLOTS; ++entry) {
      std::int32_t first = NO_NOTE;
      const int kind = pick(100);
      if (shared && kind < 80) first = pick(4) * size;  // many days into the same long chains
      else if (kind < 30) first = pick(records) * size;
      else if (kind < 33) first = pointer_from(pick(records));
      else if (kind < 34) first = records * size;
      put32(index, at + INDEX_OFFSETS_OFFSET + 4 * static_cast<std::size_t>(entry), first);
    }
  }
  dir.write(INDEX_FILE_NAME, index);
}

// Sound note files of records notes on days drawn from a few years (days
// without a day among them), each note appended and linked from its day's
// last one, so that a day's chain runs through the file. Their texts take
// every path of the formatters: letters to escape, code page 437 letters
// and box lines, never-typed bytes, "Anna" in either case, times typed in
// part or out of range, and emptied notes.
inline void write_sound_random_files(const ToolDir& dir, std::mt19937& random, int records,
                                     int days) {
  using namespace std::chrono;
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  struct Day {
    int year, month, slot;
    std::int32_t last = -1;
  };
  std::vector<Day> pool;
  while (static_cast<int>(pool.size()) < days) {
    const int years[] = {1985, 1992, 2000, 2024, 2100, 2985};
    const int year = years[pick(6)];
    const int month = pick(12);
    const auto length = static_cast<int>(static_cast<unsigned>(
        year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month + 1)}}}.day()));
    const int day = pick(8) == 0 ? 0 : 1 + pick(length);
    pool.push_back({year, month, slot_of_day(year, day)});
  }
  NoteFilesBuilder files;
  static const char LETTERS[] = "abcdefghij klmnoANNA,;\\\x84\x8e\xb3\x81\x9a ";
  for (int n = 0; n < records; ++n) {
    Day& day = pool[static_cast<std::size_t>(pick(days))];
    NoteRecord note;
    const int time = pick(20);
    const char* hour = time < 14 ? nullptr : time < 16 ? "  " : time < 17 ? " 9" : time < 18 ? "99" : "a1";
    const char* minute = time < 14 ? nullptr : time < 16 ? "  " : time < 17 ? "05" : time < 18 ? "60" : " b";
    char digits[4] = {static_cast<char>('0' + pick(3)), static_cast<char>('0' + pick(4)),
                      static_cast<char>('0' + pick(6)), static_cast<char>('0' + pick(10))};
    if (digits[0] == '2') digits[1] = static_cast<char>('0' + pick(4));
    std::memcpy(note.hour_text.data(), hour ? hour : digits, 2);
    std::memcpy(note.minute_text.data(), minute ? minute : digits + 2, 2);
    std::memcpy(note.date_text.data(), "JAN  1,1992", NOTE_DATE_CHARS);
    const bool emptied = time == 15 && pick(2) == 0;
    for (std::size_t line = 0; line < NOTE_LINES && !emptied; ++line) {
      if (pick(3) == 0) continue;  // never typed
      const int len = pick(static_cast<int>(NOTE_LINE_CHARS) + 1);
      char* at = note.lines.data() + line * NOTE_LINE_CHARS;
      for (int k = 0; k < len; ++k) at[k] = LETTERS[pick(static_cast<int>(sizeof LETTERS) - 1)];
      if (len >= 4 && pick(4) == 0) std::memcpy(at + pick(len - 3), pick(2) ? "anna" : "aNnA", 4);
      if (pick(10) == 0) std::memset(at, ' ', static_cast<std::size_t>(len));  // blanks alone
    }
    const std::int32_t offset = files.append(note);
    if (day.last < 0) files.record_for(day.year).entry(day.month, day.slot) = offset;
    else files.set_next(day.last, offset);
    day.last = offset;
  }
  files.write(dir);
}
