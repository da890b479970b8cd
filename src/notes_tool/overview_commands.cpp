/*
 * Turns a calendar or print command into a span of months or a single year, gathers the notes of
 * those years and writes them as a text overview or an HTML page. Both commands work from one date
 * for today, taken once from the time passed in. A usage error or a failed scan returns before
 * anything is written to out. Damage met while gathering still lets the output be written, but
 * makes the exit status 1. The HTML page is built whole in memory first, so that a target file is
 * touched only when there is a complete page for it.
 */
#include "notes_tool/overview_commands.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "notes/file_layer.hpp"
#include "notes_tool/day_notes.hpp"
#include "notes_tool/year_planner_html.hpp"

namespace {

// Months are counted as year * 12 + month - 1, which makes December of a year its year * 12 + 11.
constexpr int LAST_MONTH_INDEX = NOTE_LAST_YEAR * 12 + 11;

// The months the calendar command shows: --from, or --month of --year (this
// year by default), or all of --year; --months alone counts from this month.
bool calendar_range(const ToolOptions& options, const CivilDate& today, MonthRange& range,
                    std::string& error) {
  const NoteFilter& filter = options.filter;
  if (options.from_year != 0) {
    range.first_year = options.from_year;
    range.first_month = options.from_month;
  } else {
    range.first_year = filter.year != 0 ? filter.year : today.year;
    // With --months 3 alone in May the range starts in May; with --year and no month it starts in
    // January.
    range.first_month = filter.month != 0                             ? filter.month
                        : filter.year == 0 && options.months != 0 ? today.month
                                                                      : 1;
  }
  range.months = options.months != 0                           ? options.months
                 : filter.month != 0 && options.from_year == 0 ? 1
                                                               : 12;
  if (range.first_year < NOTE_FIRST_YEAR || range.first_year > NOTE_LAST_YEAR) {
    error = "this year (" + std::to_string(today.year) + ") is outside " +
            std::to_string(NOTE_FIRST_YEAR) + "-" + std::to_string(NOTE_LAST_YEAR) +
            "; give '--year Y' or '--from YYYY-MM'";
    return false;
  }
  // The left side is the index of the last month shown. Three months from November 2024 give 24288
  // + 10 + 2 = 24300, which is January 2025.
  if (range.first_year * 12 + range.first_month - 1 + range.months - 1 > LAST_MONTH_INDEX) {
    error = std::to_string(range.months) + " months from " +
            note_date_label(range.first_year, range.first_month, 0) + " run past December " +
            std::to_string(NOTE_LAST_YEAR);
    return false;
  }
  return true;
}

OverviewOutcome run_calendar(NoteScanFiles& files, const ToolOptions& options,
                             std::ostream& out, std::ostream& err, const CivilDate& today,
                             const OutputTerminal& terminal) {
  OverviewOutcome outcome;
  MonthRange range;
  if (!calendar_range(options, today, range, outcome.usage_error)) return outcome;
  // The range may cross into later years, and their notes are needed too: three months from
  // November give (10 + 2) / 12 = 1 year more, twelve from January give 11 / 12 = 0.
  const int last_year = range.first_year + (range.first_month - 1 + range.months - 1) / 12;
  std::vector<YearNotes> notes;
  const ListingResult listed = gather_year_notes(files, range.first_year, last_year, 1, notes, err);
  if (!listed.status.ok()) {
    outcome.scan = listed.status;
    return outcome;
  }
  OverviewStyle style;
  style.colour = output_in_colour(options.color, terminal);
  style.width = output_width(terminal);
  style.list_below = options.list_below;
  write_year_overview(out, range, notes, today, style);
  outcome.exit_status = listed.damaged ? 1 : 0;
  return outcome;
}

// Compares the files the names lead to, not the names: stat follows symbolic links. A path that
// cannot be looked up matches nothing.
bool same_file(const struct stat& a, const std::string& path) {
  struct stat b;
  return ::stat(path.c_str(), &b) == 0 && same_file(a, b);
}

// Writes text to path through a new file beside it, renamed over the old one
// only once it is whole, so that a failed write leaves the old file as it was.
// Returns 0 or errno.
int replace_file(const std::string& path, const std::string& text) {
  // mkstemp needs the six X at the end and writes the name it chose over them. Being in the same
  // directory keeps the rename within one file system.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return errno;
  // The mask can only be read by setting it, so it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // mkstemp makes the file readable by its owner alone; this gives it the mode of an ordinary new
  // file, 0644 under a mask of 022.
  int error = ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
  // A write may take only part of the text, so each round goes on from the bytes already taken.
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) error = errno;
    else done += static_cast<std::size_t>(wrote);
  }
  // Closing can report a write error too, and must come before the rename; an earlier error is the
  // one kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  return error;
}

OverviewOutcome run_print(NoteScanFiles& files, const ToolOptions& options, std::ostream& out,
                          std::ostream& err, const CivilDate& today) {
  OverviewOutcome outcome;
  const bool to_file = !options.output.empty() && options.output != "-";
  if (to_file) {
    // The planner never takes the place of a note file, whatever the name given.
    struct stat target;
    // A target that does not exist yet fails this stat and needs no comparison.
    if (::stat(options.output.c_str(), &target) == 0 &&
        (same_file(target, options.dir + "/" + INDEX_FILE_NAME) ||
         same_file(target, options.dir + "/" + NOTES_FILE_NAME))) {
      outcome.usage_error = "'" + options.output + "' is a note file; give another file name";
      return outcome;
    }
  }
  std::vector<YearNotes> notes;
  const int year = options.filter.year;
  const ListingResult listed =
      gather_year_notes(files, year, year, PLANNER_DAY_LINES, notes, err);
  if (!listed.status.ok()) {
    outcome.scan = listed.status;
    return outcome;
  }
  std::ostringstream page;
  // The first and last year asked for are the same, so the front entry is the year to print.
  write_year_planner_html(page, notes.front(), today, options.paper);
  outcome.exit_status = listed.damaged ? 1 : 0;
  if (!to_file) {
    out << page.str();
    return outcome;
  }
  if (const int error = replace_file(options.output, page.str()); error != 0) {
    err << TOOL_NAME << ": cannot write " << options.output << ": " << std::strerror(error)
        << '\n';
    outcome.exit_status = 1;
  }
  return outcome;
}

}  // namespace

CivilDate local_date(std::time_t now) {
  std::tm local{};
  // On failure the date is a default CivilDate. Otherwise tm counts years from 1900 and months
  // from 0, so 124 and 0 become January 2024.
  if (::localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

OverviewOutcome run_overview_command(NoteScanFiles& files, const ToolOptions& options,
                                     std::ostream& out, std::ostream& err, std::time_t now,
                                     const OutputTerminal& terminal) {
  const CivilDate today = local_date(now);
  if (options.command == ToolCommand::print) return run_print(files, options, out, err, today);
  return run_calendar(files, options, out, err, today, terminal);
}
