#pragma once
// The editor of a note's four 40-character lines.

#include <array>
#include <cstdint>

#include "console/console.hpp"
#include "notes/note_format.hpp"

// Screen place of note line 1; line n is on row NOTE_LINE_ROW + n - 1.
inline constexpr int NOTE_LINE_ROW = 14;
inline constexpr int NOTE_LINE_COL = 20;

using NoteLineBuffer = std::array<char, NOTE_LINE_CHARS + 1>;

// Edits the four lines of note in place, line 1 first; Up and Down move between
// lines 2 to 4, every other way out of a line goes on to the next, and leaving
// line 4 ends. What was typed is kept whichever key leaves the line; a position
// never typed keeps its stored byte. Returns 0.
int edit_note_lines(Console& console, NoteRecord& note, std::uint8_t& end_key,
                    NoteLineBuffer& line_buffer);
