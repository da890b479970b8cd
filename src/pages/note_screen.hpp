#pragma once
// The note screen of one day, opened on top of a calendar screen.

#include "calendar/year_grid.hpp"
#include "console/console.hpp"
#include "notes/note_key.hpp"

class FileLayer;

// Reads the day number at (row, col) and (row, col + 1) of the caller's screen,
// shows and edits that day's notes, and puts every cell and the cursor back.
// Returns the scan code of the last prompt answered (Esc as 0).
int open_day_notes(Console& console, FileLayer& files, const YearGrid& grid, NoteKey& key,
                   int col, int row);
