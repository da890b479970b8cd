#pragma once
// The two overview commands: calendar (the months with their marked days, on
// standard output) and print (the HTML year planner, to standard output or a
// file that replaces the old one whole).

#include <ctime>
#include <ostream>
#include <string>

#include "notes/note_scan.hpp"
#include "notes_tool/output_terminal.hpp"
#include "notes_tool/tool_options.hpp"
#include "notes_tool/year_overview.hpp"

struct OverviewOutcome {
  int exit_status = 0;      // when neither of the two below is set
  std::string usage_error;  // bad usage, found once today is known
  StoreStatus scan;         // a note file that could not be read
};

// Today's date in the local time zone at now.
CivilDate local_date(std::time_t now);

// Runs calendar or print over the open note files.
OverviewOutcome run_overview_command(NoteScanFiles& files, const ToolOptions& options,
                                     std::ostream& out, std::ostream& err, std::time_t now,
                                     const OutputTerminal& terminal);
