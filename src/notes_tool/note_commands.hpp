#pragma once
// The commands that write: add one note, import iCalendar events, delete
// (empty) one note. Each runs over the directory dir_fd under one lock and
// returns the exit status; data goes to out, messages to err.

#include <istream>
#include <ostream>

#include "notes/file_layer.hpp"
#include "notes_tool/tool_options.hpp"

// files, when given, is used for the note files in place of the real ones.
int run_add(int dir_fd, const ToolOptions& options, std::istream& in, std::ostream& out,
            std::ostream& err, FileLayer* files = nullptr);
int run_import(int dir_fd, const ToolOptions& options, std::istream& in, std::ostream& out,
               std::ostream& err, FileLayer* files = nullptr);
int run_delete(int dir_fd, const ToolOptions& options, std::ostream& out, std::ostream& err,
               FileLayer* files = nullptr);

// A DATE operand: YYYY-MM-DD, or YYYY-MM for the month's note without a day
// (day 0), with the year in the calendar's range and the day in its month.
// False with a message naming the problem.
bool parse_note_date(const std::string& text, int& year, int& month, int& day,
                     std::string& problem);
