/*
 * Runs one command of the tool from its arguments to its exit status. The shortest notes_tool_main
 * settles the time and the terminal, and the longest does the work: it parses the options, opens
 * the directory and sends the command on. Commands that change notes or sync get the directory's
 * descriptor and finish on their own. The others read through a read-only layer in run_command,
 * where listing, searching and exporting share list_notes and differ only in the sink that
 * receives the notes.
 */
#include "notes_tool/notes_tool.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>

#include "notes/note_scan.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/json_output.hpp"
#include "notes_tool/note_check.hpp"
#include "notes_tool/note_commands.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/note_text.hpp"
#include "notes_tool/overview_commands.hpp"
#include "notes_tool/read_only_files.hpp"
#include "notes_tool/sync_command.hpp"
#include "notes_tool/text_output.hpp"
#include "notes_tool/tool_options.hpp"
#include "notes_tool/write_session.hpp"

namespace {

constexpr const char* TOOL_VERSION = PERPCAL_VERSION;  // the project's, from the build

// Written by hand, apart from the parser: a change to the commands, the options, their defaults or
// the exit statuses has to be made here as well.
constexpr const char* HELP_TEXT =
    "Usage: perpcal-notes [--dir DIR] COMMAND [OPTIONS]\n"
    "Reads and writes the calendar's note files (index.n$t, notes.d$t).\n"
    "\n"
    "Commands:\n"
    "  list [--year Y] [--month M] [--day D]   every note in date order\n"
    "  search TEXT [--year Y] [--month M] [--day D]\n"
    "                                          the notes whose lines contain TEXT,\n"
    "                                          ignoring case\n"
    "  export --format ics|json|text [--year Y] [--month M] [--day D]\n"
    "                                          the notes as iCalendar, JSON or text\n"
    "  check                                   reports damage in the two files\n"
    "  add DATE [--time HH:MM] [--] [TEXT...]  adds a note at the end of the day;\n"
    "                                          DATE is YYYY-MM-DD or YYYY-MM (no day);\n"
    "                                          TEXT '-' is read from standard input;\n"
    "                                          with --time, TEXT may be left out\n"
    "  import [FILE|-]                         adds the events of an iCalendar file,\n"
    "                                          each once, however often it is run\n"
    "  delete DATE N                           empties the N-th note of the day, as\n"
    "                                          list shows them\n"
    "  calendar [--year Y] [--month M] [--from YYYY-MM] [--months N]\n"
    "           [--color auto|always|never] [--list]\n"
    "                                          the months side by side, the days\n"
    "                                          with notes marked, their first lines\n"
    "                                          below each month or in a list\n"
    "  print --year Y [--paper a4|letter] [--output FILE.html]\n"
    "                                          a year planner to print, as one\n"
    "                                          HTML file\n"
    "  sync DIR [--force]                      keeps the vdir DIR (one .ics file per\n"
    "                                          note) and the notes in step, both ways\n"
    "\n"
    "Options:\n"
    "  --dir DIR    the directory that holds the note files (default: .)\n"
    "  --help       show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 failure, damaged files or anything not imported whole,\n"
    "2 bad usage.\n";

// For bad arguments, whether found by the parser or by a command later on; both end with the same
// hint and exit status.
int usage_error(std::ostream& err, const std::string& message) {
  err << TOOL_NAME << ": " << message << "\nTry '" << TOOL_NAME << " --help'.\n";
  return TOOL_EXIT_USAGE;
}

// Tells two kinds of trouble apart: a read that failed outright is reported here, while skipped
// damage has already been warned about by list_notes and only turns the exit status into a
// failure. The sink has its notes in either case up to that point.
int run_listing(NoteScanFiles& files, const ToolOptions& options, NoteSink& sink,
                std::ostream& err) {
  const ListingResult result = list_notes(files, options.filter, sink, err);
  if (!result.status.ok()) return scan_failure(err, options, result.status);
  return result.damaged ? TOOL_EXIT_FAILURE : TOOL_EXIT_OK;
}

// folded_search is the search text through fold_case_utf8, for search.
int run_command(NoteScanFiles& files, const ToolOptions& options, std::u32string folded_search,
                std::ostream& out, std::ostream& err, std::time_t now,
                const OutputTerminal& terminal) {
  switch (options.command) {
    case ToolCommand::list: {
      TextNoteSink text(out);
      return run_listing(files, options, text, err);
    }
    case ToolCommand::search: {
      // Declared before search, which is built on it, so that it is destroyed after it.
      TextNoteSink text(out);
      SearchNoteSink search(std::move(folded_search), text);
      return run_listing(files, options, search, err);
    }
    case ToolCommand::export_notes: {
      if (options.format == ExportFormat::json) {
        JsonNoteSink json(out);
        const int status = run_listing(files, options, json, err);
        // Called whatever the listing returned, so the sink is also finished after a failed read
        // or damage; the listing's status is kept aside and returned afterwards.
        json.finish();
        return status;
      }
      if (options.format == ExportFormat::ics) {
        IcsNoteSink ics(out, now);
        // Has to come before the first note, as finish has to come after the last.
        ics.start();
        const int status = run_listing(files, options, ics, err);
        ics.finish();
        return status;
      }
      TextNoteSink text(out);
      return run_listing(files, options, text, err);
    }
    case ToolCommand::check: {
      CheckCounts counts;
      // The status tells whether the check could be carried out, the counts what it found; damage
      // makes the command fail even though the check itself went through.
      if (StoreStatus status = check_note_files(files, counts, out); !status.ok())
        return scan_failure(err, options, status);
      return counts.sound() ? TOOL_EXIT_OK : TOOL_EXIT_FAILURE;
    }
    case ToolCommand::calendar:
    case ToolCommand::print: {
      const OverviewOutcome outcome =
          run_overview_command(files, options, out, err, now, terminal);
      // An outcome carries up to three answers, looked at in this order: bad usage first, then a
      // failed read, and the command's own exit status only when neither happened.
      if (!outcome.usage_error.empty()) return usage_error(err, outcome.usage_error);
      if (!outcome.scan.ok()) return scan_failure(err, options, outcome.scan);
      return outcome.exit_status;
    }
    // The four that write or sync have already returned from notes_tool_main, so they are named
    // here only to complete the switch; breaking leads to the usage error below.
    case ToolCommand::none:
    case ToolCommand::sync:
    case ToolCommand::add:
    case ToolCommand::import_notes:
    case ToolCommand::delete_note: break;
  }
  return usage_error(err, "no command given");
}

}  // namespace

// The order of the steps decides which error is reported when several apply: arguments first, then
// the search text, the directory, the note files and last the output.
int notes_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    std::time_t now, const OutputTerminal& terminal) {
  ToolOptions options;
  std::string error;
  if (!parse_tool_options(argc, argv, options, error)) return usage_error(err, error);
  // Answered before the directory is opened, so help and version work where there are no notes.
  if (options.help) {
    out << HELP_TEXT;
    return TOOL_EXIT_OK;
  }
  if (options.version) {
    out << TOOL_NAME << ' ' << TOOL_VERSION << '\n';
    return TOOL_EXIT_OK;
  }
  std::u32string folded_search;
  // Folded once here rather than for each note, and before any file is touched, so that invalid
  // text counts as bad usage and not as a failure.
  if (options.command == ToolCommand::search &&
      !fold_case_utf8(options.search_text, folded_search))
    return usage_error(err, "the search text is not valid UTF-8");
  // Lives until this function returns, as the descriptor is used by the commands and by the
  // read-only layer.
  DirectoryHandle directory;
  if (int err_no = directory.open(options.dir.c_str()); err_no != 0) {
    err << TOOL_NAME << ": cannot open directory " << options.dir << ": "
        << std::strerror(err_no) << '\n';
    return TOOL_EXIT_FAILURE;
  }
  // These get the descriptor itself rather than the read-only layer below, and their exit status
  // is returned as it is.
  switch (options.command) {
    case ToolCommand::add: return run_add(directory.fd(), options, std::cin, out, err);
    case ToolCommand::import_notes: return run_import(directory.fd(), options, std::cin, out, err);
    case ToolCommand::delete_note: return run_delete(directory.fd(), options, out, err);
    case ToolCommand::sync:
      return run_sync(directory.fd(), options, out, err, now);
    default: break;
  }
  // The layer is declared before the files that read through it, so it outlives them.
  ReadOnlyFileLayer layer(directory.fd());
  NoteScanFiles files(layer);
  if (StoreStatus status = files.open(); !status.ok()) return scan_failure(err, options, status);
  const int status =
      run_command(files, options, std::move(folded_search), out, err, now, terminal);
  // Buffered bytes may meet a full disk only when they are flushed, so the stream is tested after
  // this. A failed write replaces the command's status, even a good one, as the output is then
  // incomplete.
  out.flush();
  if (!out) {
    err << TOOL_NAME << ": cannot write the output\n";
    return TOOL_EXIT_FAILURE;
  }
  return status;
}

// For callers that fix the time but have no terminal to describe; a default OutputTerminal stands
// in for the probe.
int notes_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                    std::time_t now) {
  return notes_tool_main(argc, argv, out, err, now, OutputTerminal{});
}

int notes_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::time_t now = std::time(nullptr);
  // Reproducible exports: the usual variable pins the stamp when it holds a number.
  if (const char* pinned = std::getenv("SOURCE_DATE_EPOCH"); pinned != nullptr) {
    // The whole value must be a number that is not negative: "1700000000" is taken, while "12x"
    // stops short of the end, "-5" is below zero and a number too large sets an error. In those
    // cases, and for an empty value, the clock's time stays in use.
    long long seconds = 0;
    const std::string_view text(pinned);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (!text.empty() && result.ec == std::errc{} && result.ptr == text.data() + text.size() &&
        seconds >= 0)
      now = static_cast<std::time_t>(seconds);
  }
  // The terminal is probed only here, so the other two forms do not depend on where the process
  // runs.
  return notes_tool_main(argc, argv, out, err, now, probe_output_terminal());
}
