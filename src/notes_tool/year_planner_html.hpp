#pragma once
// The print command's page: a year planner as one self-contained HTML file (no
// scripts, nothing fetched), half a year per landscape sheet as the calendar's
// pages show it, each day a box with its notes' times and text as far as the
// box holds them, then "+N more". Today and the days with notes stand out, on
// paper and on screen alike.

#include <cstddef>
#include <ostream>

#include "notes_tool/day_notes.hpp"
#include "notes_tool/tool_options.hpp"
#include "notes_tool/year_overview.hpp"

// The note lines a day box holds: as many notes, or one less and "+N more".
inline constexpr std::size_t PLANNER_DAY_LINES = 4;

// Writes the planner of notes.year on sheets of paper size.
void write_year_planner_html(std::ostream& out, const YearNotes& notes, const CivilDate& today,
                             PaperSize paper);

// text with &, <, >, " and ' as character references, for HTML text and attributes.
std::string html_escaped(const std::string& text);
