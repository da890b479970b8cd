#pragma once
// Text from outside (UTF-8) laid out as the calendar stores it: code page 437,
// on the four 40-character lines of a note, broken at word boundaries, every
// position after the text left 0 as when it is typed. Also the date and time
// fields as the note screen fills them.

#include <cstddef>
#include <string_view>

#include "notes/note_format.hpp"

// What could not be kept exactly.
struct LayoutLoss {
  bool cut = false;           // text was left over after the last line
  std::size_t stand_ins = 0;  // characters replaced by STAND_IN
  bool bad_utf8 = false;      // some of them were bytes that are not UTF-8
};

// Written in place of a character code page 437 cannot hold.
inline constexpr char STAND_IN = '?';

// Lays text out from line first_line (0-3) of note's lines, which must be 0
// from there on. A newline starts a new line; a paragraph that fits a line is
// kept as it stands (inner blanks included), a longer one breaks at its last
// blank within the line, or at 40 characters when a word is longer. Tabs count
// as blanks, CRs and trailing blanks go. Returns the line after the last used
// (first_line when text has nothing in it).
std::size_t lay_out_note_text(std::string_view text, std::size_t first_line, NoteRecord& note,
                              LayoutLoss& loss);

// The date text the note screen builds for day (1-31; 0 for the month's cell
// without a day) of month (1-12) of year: "MAR 15,1992", "MAR  5,1992", "MAR   ,1992".
void set_note_date(NoteRecord& note, int year, int month, int day);

// The time fields as the note screen stores two typed digits each; a blank time
// when hour is negative.
void set_note_time(NoteRecord& note, int hour, int minute);
