/*
 * Carries out the commands that add a note and empty one. Both turn the typed date into numbers
 * first and then work through a WriteSession, which supplies the store and reports its failures.
 * Adding checks and lays out the whole text before the session is opened, so refused input never
 * touches the files. Deleting needs the session earlier, because a note's number has a meaning
 * only against the day's list read from the files. Each prints its result line last, after
 * still_named has agreed.
 */
#include "notes_tool/note_commands.hpp"

#include <iterator>
#include <string>

#include "notes/note_scan.hpp"
#include "notes/note_writes.hpp"
#include "notes_tool/note_layout.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/note_text.hpp"
#include "notes_tool/notes_tool.hpp"
#include "notes_tool/write_session.hpp"

namespace {

// Returns the exit code, so a caller can report and leave in one statement.
int fail(std::ostream& err, const std::string& message) {
  err << TOOL_NAME << ": " << message << '\n';
  return TOOL_EXIT_FAILURE;
}

// Reads exactly count digits from position at, refusing signs, blanks and a text that ends too
// soon: "1992-03" with at 5 and count 2 gives 3.
bool digits_of(const std::string& text, std::size_t at, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// HH:MM, hours 00-23 and minutes 00-59.
bool parse_time(const std::string& text, int& hour, int& minute) {
  // The length is tested first, so text[2] exists when it is read. It also makes the leading zero
  // compulsory: "9:05" has four characters and is refused.
  return text.size() == 5 && text[2] == ':' && digits_of(text, 0, 2, hour) &&
         digits_of(text, 3, 2, minute) && hour <= 23 && minute <= 59;
}

// Joins the time and the lines that hold text, so 10:30 with "Dentist", an empty line and "Bring
// card" becomes "10:30 | Dentist | Bring card". Without a time the text starts at the first filled
// line.
std::string one_line(const NoteRecord& note) {
  const auto lines = note_lines_utf8(note);
  std::string text = note_time_text(note);
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += " | ";
    text += line;
  }
  return text;
}

}  // namespace

bool parse_note_date(const std::string& text, int& year, int& month, int& day,
                     std::string& problem) {
  const bool with_day = text.size() == 10;
  // The order matters: the length is settled before text[4] and text[7] are read. Only 7
  // characters (1992-03) or 10 (1992-03-15) pass.
  if ((text.size() != 7 && !with_day) || text[4] != '-' || (with_day && text[7] != '-') ||
      !digits_of(text, 0, 4, year) || !digits_of(text, 5, 2, month) ||
      (with_day && !digits_of(text, 8, 2, day))) {
    problem = "the date '" + text + "' is not YYYY-MM-DD or YYYY-MM";
    return false;
  }
  // Day 0 stands for the whole month from here on, in the slot lookup and in the label.
  if (!with_day) day = 0;
  if (year < NOTE_FIRST_YEAR || year > NOTE_LAST_YEAR) {
    problem = "the year " + std::to_string(year) + " is outside the calendar's 1985-2985";
    return false;
  }
  if (month < 1 || month > 12) {
    problem = "the date '" + text + "' has no month " + std::to_string(month);
    return false;
  }
  // The table is made for the year given because February's length depends on it. It is also
  // filled only after the year's range has been checked.
  YearSlots slots;
  year_slots_of(year, slots);
  if (with_day && (day < 1 || day > slots.month_length[month - 1])) {
    problem = "the date '" + text + "' does not exist: " + MONTH_ABBREVIATIONS[month - 1] +
              " " + std::to_string(year) + " has " +
              std::to_string(slots.month_length[month - 1]) + " days";
    return false;
  }
  return true;
}

int run_add(int dir_fd, const ToolOptions& options, std::istream& in, std::ostream& out,
            std::ostream& err, FileLayer* files) {
  int year = 0, month = 0, day = 0;
  std::string problem;
  if (!parse_note_date(options.date_text, year, month, day, problem)) return fail(err, problem);
  // An hour of -1 is what set_note_time receives when no time was given; midnight is hour 0 and
  // stays distinct from it.
  int hour = -1, minute = 0;
  if (options.time_given && !parse_time(options.time_text, hour, minute))
    return fail(err, "the time '" + options.time_text + "' is not HH:MM (00:00 to 23:59)");
  std::string text;
  // Only a lone "-" reads standard input; beside other words it is ordinary text. Words are joined
  // by single blanks, so Call and Anna become "Call Anna".
  if (options.words.size() == 1 && options.words[0] == "-") {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return fail(err, "cannot read the text from standard input");
  } else {
    for (const std::string& word : options.words) text += (text.empty() ? "" : " ") + word;
  }
  NoteRecord note;
  set_note_date(note, year, month, day);
  set_note_time(note, hour, minute);
  LayoutLoss loss;
  lay_out_note_text(text, 0, note, loss);
  // Any loss in the layout refuses the note as a whole, so a shortened or altered text is never
  // stored.
  if (loss.bad_utf8) return fail(err, "the text is not valid UTF-8; nothing written");
  if (loss.stand_ins > 0)
    return fail(err, "the text holds " + std::to_string(loss.stand_ins) +
                         " character(s) that code page 437, the notes' character set, cannot "
                         "hold; nothing written");
  if (loss.cut)
    return fail(err, "the text does not fit on a note's four lines of 40 characters; nothing written");
  if (note_is_empty(note)) return fail(err, "nothing to add: no text and no time");

  WriteSession session(dir_fd, options, err, files);
  if (!session.open()) return TOOL_EXIT_FAILURE;
  YearSlots slots;
  year_slots_of(year, slots);
  std::int32_t offset = 0;
  // The store counts months from 0, hence month - 1; the slot comes from the table of this year,
  // as a day's slot is looked up by year.
  const StoreStatus status = append_day_note(session.store(), static_cast<std::int16_t>(year),
                                             month - 1, slots.day_slot[day], note, offset);
  if (!status.ok()) {
    session.report(status, note_date_label(year, month, day));
    return TOOL_EXIT_FAILURE;
  }
  if (!session.still_named(note_date_label(year, month, day))) return TOOL_EXIT_FAILURE;
  out << "added to " << note_date_label(year, month, day) << ": " << one_line(note) << '\n';
  return TOOL_EXIT_OK;
}

int run_delete(int dir_fd, const ToolOptions& options, std::ostream& out, std::ostream& err,
               FileLayer* files) {
  int year = 0, month = 0, day = 0;
  std::string problem;
  if (!parse_note_date(options.date_text, year, month, day, problem)) return fail(err, problem);
  WriteSession session(dir_fd, options, err, files);
  if (!session.open()) return TOOL_EXIT_FAILURE;
  ReachableNotes notes;
  // The list is read inside the open session, so the offset taken from it belongs to the same
  // session as the write.
  if (!session.read_notes(notes)) return TOOL_EXIT_FAILURE;
  const std::string label = note_date_label(year, month, day);
  const auto day_list = day_notes(notes, year, month, day);
  // Notes are numbered from 1. Without the lower test, 0 would pass and pick an element before the
  // list.
  if (options.note_number < 1 || static_cast<std::size_t>(options.note_number) > day_list.size())
    return fail(err, label + " has " + std::to_string(day_list.size()) + " note(s), no note " +
                         std::to_string(options.note_number) + "; nothing emptied");
  const ListedNote& target = *day_list[static_cast<std::size_t>(options.note_number - 1)];
  const StoreStatus status = empty_note_in_place(session.store(), target.offset);
  if (!status.ok()) {
    session.report(status, label);
    return TOOL_EXIT_FAILURE;
  }
  if (!session.still_named(label)) return TOOL_EXIT_FAILURE;
  // target.record is the copy read before the write, so the message still shows the time and text
  // that were emptied.
  out << "emptied note " << options.note_number << " of " << label << ": "
      << one_line(target.record) << '\n';
  return TOOL_EXIT_OK;
}
