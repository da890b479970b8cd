#pragma once
// The day cursor on a month page of the detail view.

#include "calendar/year_grid.hpp"
#include "console/console.hpp"
#include "notes/note_key.hpp"

class FileLayer;

// Moves a cursor over the day cells of month (0-11) and opens a day's notes with
// Enter; ends on Esc or a function key. Always returns 1.
int handle_detail_keys(Console& console, FileLayer& files, NoteKey& key, const YearGrid& grid,
                       int month);
