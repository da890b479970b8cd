#pragma once
// perpcal-notes: lists, searches, exports and checks the calendar's note files
// without changing them. Data goes to out, messages to err.

#include <ctime>
#include <ostream>

#include "notes_tool/output_terminal.hpp"

inline constexpr int TOOL_EXIT_OK = 0;
inline constexpr int TOOL_EXIT_FAILURE = 1;
inline constexpr int TOOL_EXIT_USAGE = 2;

// Runs one command line; returns the exit status (0, 1 failure or damage, 2 bad
// usage). now stamps the iCalendar export and gives today; terminal says where
// out goes, for the calendar command.
int notes_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    std::time_t now, const OutputTerminal& terminal);

// As above, with output that is no terminal and no COLUMNS or NO_COLOR set.
int notes_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    std::time_t now);

// As above, stamped with SOURCE_DATE_EPOCH when that holds a time, else the clock,
// for standard output as it is.
int notes_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
