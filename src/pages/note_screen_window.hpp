#pragma once
// The note window: a blue shaded screen with the TIME, DATE and NOTEs lines and
// four underlined note lines, all 40 characters wide from column 20.

#include <array>

#include "console/console.hpp"
#include "notes/note_format.hpp"
#include "notes/note_key.hpp"

inline constexpr int NOTE_TIME_ROW = 10;
inline constexpr int NOTE_HOUR_COL = 27;
inline constexpr int NOTE_MINUTE_COL = 30;
inline constexpr int NOTE_TIME_CHARS = 2;

// The two characters of the day as shown, the first a blank for days 1-9.
using DayText = char[2];
using DateText = std::array<char, NOTE_DATE_CHARS>;

// "MAR 15,1992": the month's abbreviation, a blank, the day, a comma, the year.
DateText note_date_text(const NoteKey& key, const DayText& day);

// Fills the screen with the shade and draws the labels, the date and the ':'.
void draw_note_window(Console& console, const DateText& date);

// Draws the underline on the four note lines.
void draw_note_underlines(Console& console);

// Shows the note's stored line characters over the underlines; 0 bytes stay underscores.
void draw_stored_lines(Console& console, const NoteRecord& note);

// Shows a note's hour and minute in the TIME line.
void draw_note_time(Console& console, const NoteRecord& note);
