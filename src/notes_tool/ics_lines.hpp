#pragma once
// An iCalendar file as content lines: each line unfolded into its name, its
// parameters and its value, beside the exact bytes it was stored as (folding
// and line end included), so that a file can be written back with every line
// that was not changed byte for byte as it was. CRLF and LF both end a line.

#include <string>
#include <string_view>
#include <vector>

struct IcsLine {
  std::string name;    // upper case: "DTSTART"
  std::string params;  // as written, from the first ';': ";TZID=Europe/Berlin"
  std::string value;   // unfolded, not unescaped
  std::string raw;     // the stored bytes of the line, line end included
};

std::vector<IcsLine> split_ics_lines(std::string_view text);

// A TEXT value with its escapes undone (\n and \N, \\, \;, \,).
std::string ics_unescape(std::string_view value);

// The value of parameter name (upper case) in params, quotes removed; empty
// when it is not there.
std::string ics_param(std::string_view params, std::string_view name);

// Where the event perpcal reads lies in a file's lines: the first VEVENT
// directly under VCALENDAR without a RECURRENCE-ID (an override of one
// occurrence), else the first VEVENT. begin is its BEGIN line, end its END line.
struct IcsEventSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool found = false;
  int events = 0;  // VEVENTs in the file
};
IcsEventSpan find_main_event(const std::vector<IcsLine>& lines);

// The property lines of the event itself, not of a component inside it (an
// alarm): depth 1 inside the span.
template <typename Visit>
void for_each_event_property(const std::vector<IcsLine>& lines, const IcsEventSpan& span,
                             Visit visit) {
  int depth = 0;
  for (std::size_t n = span.begin + 1; n < span.end; ++n) {
    if (lines[n].name == "BEGIN") ++depth;
    if (depth == 0) visit(n, lines[n]);
    if (lines[n].name == "END" && depth > 0) --depth;
  }
}
