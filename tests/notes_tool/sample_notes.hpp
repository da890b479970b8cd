#pragma once
// One set of note files that shows what the outputs must handle: years stored
// out of order, a day with three notes, a note on an empty cell, blank and
// malformed times, characters that need escaping, code page 437 letters and
// lines long enough to fold.

#include "tool_fixture.hpp"

inline void build_sample_notes(NoteFilesBuilder& b) {
  b.add(1993, 0, 5, "09", "15", {"Dentist", nullptr, nullptr, nullptr});
  b.add(1992, 2, 15, "10", "30", {"Call Anna, re: trip; bring \\ map", "", "Room 4", nullptr});
  b.add(1992, 2, 0, "  ", "  ", {"Rent due this month", nullptr, nullptr, nullptr});
  b.add(1992, 2, 15, "  ", "  ", {"Second note, same day", nullptr, nullptr, nullptr});
  b.add(1992, 2, 5, "7 ", "  ", {"Early run   ", nullptr, nullptr, nullptr});
  b.add(1992, 2, 15, "14", "00", {"Caf\x82 with \"Bob\"", "\xC4\xC4 \xB3 boxed", nullptr, nullptr});
  b.add(1992, 11, 31, "25", "99", {"New Year's Eve", nullptr, nullptr, nullptr});
  b.add(1992, 1, 29, "  ", "  ", {nullptr, nullptr, "Leap day, line three only", nullptr});
  b.add(2000, 6, 4, "12", "00",
        {"\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82"
         "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82",
         "Independence Day picnic at the lake, 4pm", "bring: plates; cups, napkins",
         "and the \\ long table"});
}
