/*
 * Walks argv once from left to right, hands each word to option() or operand(), and stores what it
 * finds in the caller's ToolOptions. The command word decides which later words are accepted, so
 * command-specific options must follow it, while --help, --version and --dir may also come before.
 * Each word is checked as it is read; missing operands and clashing options can only be judged
 * after the last word, at the end of run(). A failure travels up as false with its message in
 * error, and the first one ends the walk.
 */
#include "notes_tool/tool_options.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "notes/note_scan.hpp"

namespace {

// Holds the state of one walk over argv. The fields are filled by position in parse_tool_options,
// so their order matters. at is the index of the word being read, and take_value moves it on when
// a value stands in a word of its own.
struct Parser {
  int argc;
  const char* const* argv;
  int at = 1;
  ToolOptions& options;
  std::string& error;
  // One flag serves search, sync and import, since a run has a single command. It is kept apart
  // from the text itself so that an empty search text still counts as given.
  bool text_taken = false;

  // Returns false so that a caller can set the message and give up in one return statement.
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  // Splits "--name=value"; the value of "--name value" is taken from the next word.
  bool take_value(std::string_view word, std::string_view name, std::string& value) {
    // With name "--year" and word "--year=1992", the character at index 6 is '=' and the value is
    // "1992". The size test comes first to keep that index inside the word. "--year=" yields an
    // empty value, which the callers have to judge.
    if (word.size() > name.size() && word.substr(0, name.size()) == name &&
        word[name.size()] == '=') {
      value = std::string(word.substr(name.size() + 1));
      return true;
    }
    // The next word is taken whatever it looks like, so "--dir --help" names a directory "--help".
    // Advancing at here keeps run() from reading the value again as a word of its own.
    if (at + 1 >= argc) return fail("option '" + std::string(name) + "' needs a value");
    value = argv[++at];
    return true;
  }

  // Accepts a value only when the whole of it is a number within low and high; out keeps its
  // former value otherwise.
  bool take_number(std::string_view name, const std::string& value, int low, int high,
                   int& out) {
    int number = 0;
    const char* end = value.data() + value.size();
    const auto result = std::from_chars(value.data(), end, number);
    // from_chars stops at the first character that does not fit, so "12x" is caught by the pointer
    // falling short of end. A number too large for int is caught by ec, and a leading '+' is not
    // accepted.
    if (value.empty() || result.ec != std::errc{} || result.ptr != end || number < low ||
        number > high)
      return fail("option '" + std::string(name) + "' takes a number from " +
                  std::to_string(low) + " to " + std::to_string(high) + ", not '" + value + "'");
    out = number;
    return true;
  }

  // Reached from operand() while no command is set, so the first operand is read as the command.
  // The spellings must agree with tool_command_name, which the messages use.
  bool command_word(std::string_view word) {
    if (word == "list") options.command = ToolCommand::list;
    else if (word == "search") options.command = ToolCommand::search;
    else if (word == "export") options.command = ToolCommand::export_notes;
    else if (word == "check") options.command = ToolCommand::check;
    else if (word == "add") options.command = ToolCommand::add;
    else if (word == "import") options.command = ToolCommand::import_notes;
    else if (word == "delete") options.command = ToolCommand::delete_note;
    else if (word == "sync") options.command = ToolCommand::sync;
    else if (word == "calendar") options.command = ToolCommand::calendar;
    else if (word == "print") options.command = ToolCommand::print;
    else return fail("unknown command '" + std::string(word) + "'");
    return true;
  }

  // Requires the end of the word or '=' right after name, so "--months" is not mistaken for
  // "--month" and the order in which options are tested does not matter.
  static bool named(std::string_view word, std::string_view name) {
    return word == name || (word.size() > name.size() && word.substr(0, name.size()) == name &&
                            word[name.size()] == '=');
  }

  // Decides by the command seen so far whether --year, --month or --day may be used, and is asked
  // before the value is read.
  bool filter_allowed(std::string_view name) {
    const ToolCommand command = options.command;
    if (command == ToolCommand::list || command == ToolCommand::search ||
        command == ToolCommand::export_notes)
      return true;
    // The overviews show whole months, of one year for print.
    if (command == ToolCommand::calendar && name != "--day") return true;
    if (command == ToolCommand::print && name == "--year") return true;
    // Still no command at this point means the option came too early, which deserves a different
    // hint from an option the command does not know.
    if (command == ToolCommand::none)
      return fail("option '" + std::string(name) + "' goes after the command");
    return fail("option '" + std::string(name) + "' is not taken by " +
                tool_command_name(command));
  }

  // An option of one command only, given after it.
  bool taken_by(ToolCommand command, std::string_view name) {
    // Before the command word the command is still none, so an option given too early fails here
    // as well; hence the "after it" in the message.
    if (options.command == command) return true;
    return fail("option '" + std::string(name) + "' is taken only by " +
                tool_command_name(command) + ", after it");
  }

  // "YYYY-MM" within the calendar's years.
  bool take_year_month(std::string_view name, const std::string& value) {
    // The size test below runs first, so these indexes stay inside value. Once the digits are
    // confirmed, std::stoi has nothing to throw about.
    const auto digits = [&](std::size_t from, std::size_t count) {
      for (std::size_t i = from; i < from + count; ++i)
        if (value[i] < '0' || value[i] > '9') return false;
      return true;
    };
    if (value.size() == 7 && value[4] == '-' && digits(0, 4) && digits(5, 2)) {
      const int year = std::stoi(value.substr(0, 4));
      const int month = std::stoi(value.substr(5, 2));
      // "1992-13" has the right shape but fails here and falls through to the same message as a
      // malformed value. Year and month are stored together, so from_year != 0 tells run() that
      // --from was given.
      if (year >= NOTE_FIRST_YEAR && year <= NOTE_LAST_YEAR && month >= 1 && month <= 12) {
        options.from_year = year;
        options.from_month = month;
        return true;
      }
    }
    return fail("option '" + std::string(name) + "' takes a month as YYYY-MM from " +
                std::to_string(NOTE_FIRST_YEAR) + "-01 to " + std::to_string(NOTE_LAST_YEAR) +
                "-12, not '" + value + "'");
  }

  // The options of calendar and print; false with nothing failed when word is none of them.
  bool overview_option(std::string_view word, bool& taken) {
    // There are three outcomes: handled (true, taken true), failed (false, with the message set),
    // and not an option of these commands (true, taken false). taken starts as true so that only
    // the last lines have to change it.
    std::string value;
    taken = true;
    if (named(word, "--from")) {
      return taken_by(ToolCommand::calendar, "--from") && take_value(word, "--from", value) &&
             take_year_month("--from", value);
    }
    if (named(word, "--months")) {
      // The command is checked before the value is taken, so a misplaced option is reported as
      // such and not as one lacking a value. The upper limit is the number of months in the
      // calendar's whole range.
      return taken_by(ToolCommand::calendar, "--months") &&
             take_value(word, "--months", value) &&
             take_number("--months", value, 1, NOTE_YEAR_COUNT * 12, options.months);
    }
    if (named(word, "--color")) {
      if (!taken_by(ToolCommand::calendar, "--color") || !take_value(word, "--color", value))
        return false;
      if (value == "auto") options.color = ColorChoice::automatic;
      else if (value == "always") options.color = ColorChoice::always;
      else if (value == "never") options.color = ColorChoice::never;
      else return fail("option '--color' takes auto, always or never, not '" + value + "'");
      return true;
    }
    // Compared whole because it takes no value: "--list=x" does not match and ends up as an
    // unknown option.
    if (word == "--list") {
      options.list_below = true;
      return taken_by(ToolCommand::calendar, "--list");
    }
    if (named(word, "--paper")) {
      if (!taken_by(ToolCommand::print, "--paper") || !take_value(word, "--paper", value))
        return false;
      if (value == "a4" || value == "A4") options.paper = PaperSize::a4;
      else if (value == "letter" || value == "Letter") options.paper = PaperSize::letter;
      else return fail("option '--paper' takes a4 or letter, not '" + value + "'");
      return true;
    }
    if (named(word, "--output")) {
      if (!taken_by(ToolCommand::print, "--output") || !take_value(word, "--output", value))
        return false;
      // An empty output already stands for standard output, so an explicit empty name is refused
      // rather than read as that.
      if (value.empty()) return fail("option '--output' needs a file name");
      options.output = value;
      return true;
    }
    taken = false;
    return true;
  }

  // Handles one option word, plus the word after it when the value stands apart. A repeated option
  // simply overwrites the earlier value, so the last one wins.
  bool option(std::string_view word) {
    std::string value;
    // The walk goes on after --help and --version, so a bad word later on the line still fails.
    if (word == "--help" || word == "-h") {
      options.help = true;
      return true;
    }
    if (word == "--version") {
      options.version = true;
      return true;
    }
    if (named(word, "--dir")) {
      if (!take_value(word, "--dir", value)) return false;
      if (value.empty()) return fail("option '--dir' needs a directory");
      options.dir = value;
      return true;
    }
    // Each row ties an option to its range and, through a member pointer, to the NoteFilter field
    // it fills, so one loop serves all three. A new filter needs a row here and a look at
    // filter_allowed.
    static constexpr struct {
      const char* name;
      int low, high;
      int NoteFilter::*field;
    } FILTERS[] = {{"--year", NOTE_FIRST_YEAR, NOTE_LAST_YEAR, &NoteFilter::year},
                   {"--month", 1, 12, &NoteFilter::month},
                   {"--day", 1, 31, &NoteFilter::day}};
    for (const auto& filter : FILTERS) {
      if (!named(word, filter.name)) continue;
      if (!filter_allowed(filter.name) || !take_value(word, filter.name, value)) return false;
      return take_number(filter.name, value, filter.low, filter.high,
                         options.filter.*filter.field);
    }
    // With a command other than sync, or before the command, this does not match and the word is
    // reported as unknown.
    if (word == "--force" && options.command == ToolCommand::sync) {
      options.force = true;
      return true;
    }
    if (named(word, "--time")) {
      if (options.command != ToolCommand::add)
        return fail("option '--time' is taken only by add, after it");
      if (!take_value(word, "--time", value)) return false;
      // Recorded apart from the text, because run() accepts an add without words once a time was
      // given. The text itself is not checked here.
      options.time_given = true;
      options.time_text = value;
      return true;
    }
    if (named(word, "--format")) {
      if (options.command != ToolCommand::export_notes)
        return fail("option '--format' is taken only by export, after it");
      if (!take_value(word, "--format", value)) return false;
      if (value == "ics") options.format = ExportFormat::ics;
      else if (value == "json") options.format = ExportFormat::json;
      else if (value == "text") options.format = ExportFormat::text;
      else return fail("unknown export format '" + value + "' (ics, json or text)");
      return true;
    }
    bool taken = false;
    // Only the pair ok and not taken falls through to the unknown option message; a failure has
    // already set its own.
    if (const bool ok = overview_option(word, taken); taken || !ok) return ok;
    return fail("unknown option '" + std::string(word) + "'");
  }

  // Gives a word its meaning by position: first the command, then whatever that command still
  // lacks. Commands without operands, and surplus words, reach the failure at the end.
  bool operand(std::string_view word) {
    if (options.command == ToolCommand::none) return command_word(word);
    if (options.command == ToolCommand::search && !text_taken) {
      options.search_text = std::string(word);
      text_taken = true;
      return true;
    }
    if (options.command == ToolCommand::sync && !text_taken) {
      if (word.empty()) return fail("sync needs a directory");
      options.sync_dir = std::string(word);
      text_taken = true;
      return true;
    }
    if (options.command == ToolCommand::add || options.command == ToolCommand::delete_note) {
      if (options.date_text.empty()) {
        options.date_text = std::string(word);
        return true;
      }
      // Everything after the date belongs to the note, kept as separate words in the order typed.
      if (options.command == ToolCommand::add) {
        options.words.emplace_back(word);
        return true;
      }
      // Zero means that N has not been read yet, which works because valid numbers start at 1. A
      // further word after N is therefore unexpected.
      if (options.note_number == 0) {
        const auto r = std::from_chars(word.data(), word.data() + word.size(), options.note_number);
        if (r.ec != std::errc{} || r.ptr != word.data() + word.size() || options.note_number < 1)
          return fail("N is a note's number on its day, from 1, not '" + std::string(word) + "'");
        return true;
      }
    }
    // An empty name is let through, unlike for sync, as it stands for standard input.
    if (options.command == ToolCommand::import_notes && !text_taken) {
      options.input_file = std::string(word);
      text_taken = true;
      return true;
    }
    return fail("unexpected argument '" + std::string(word) + "'");
  }

  bool run() {
    bool operands_only = false;
    for (; at < argc; ++at) {
      const std::string_view word = argv[at];
      // Only the first "--" is dropped; a second one is an operand. This makes "search -- -x" look
      // for the text "-x".
      if (!operands_only && word == "--") {
        operands_only = true;
        continue;
      }
      // A lone "-" is an operand, since add and import use it for standard input, and so is an
      // empty word.
      const bool looks_like_option = word.size() > 1 && word[0] == '-';
      if (!(looks_like_option && !operands_only ? option(word) : operand(word))) return false;
    }
    // Help and version need no complete command, so the checks below are skipped for them.
    if (options.help || options.version) return true;
    if (options.command == ToolCommand::none) return fail("no command given");
    if (options.command == ToolCommand::search && !text_taken)
      return fail("search needs the TEXT to look for");
    if (options.command == ToolCommand::sync && !text_taken)
      return fail("sync needs the DIR of event files to keep in step");
    if ((options.command == ToolCommand::add || options.command == ToolCommand::delete_note) &&
        options.date_text.empty())
      return fail(std::string(tool_command_name(options.command)) + " needs a DATE (YYYY-MM-DD, or YYYY-MM for a note without a day)");
    // A time alone is a note, as the note screen stores one typed without text.
    if (options.command == ToolCommand::add && options.words.empty() && !options.time_given)
      return fail("add needs the TEXT of the note, or a --time ('-' reads the text from standard input)");
    if (options.command == ToolCommand::delete_note && options.note_number == 0)
      return fail("delete needs N, the note's number on that day as list shows them");
    if (options.command == ToolCommand::export_notes && options.format == ExportFormat::none)
      return fail("export needs '--format ics', '--format json' or '--format text'");
    // Tested after the walk so that the clash is found whichever option came first.
    if (options.command == ToolCommand::calendar && options.from_year != 0 &&
        (options.filter.year != 0 || options.filter.month != 0))
      return fail("option '--from' cannot be used with '--year' or '--month'");
    if (options.command == ToolCommand::print && options.filter.year == 0)
      return fail("print needs the year, as '--year Y'");
    return true;
  }
};

}  // namespace

// Has no default label, so that a compiler can point out an enumerator added without a name. The
// empty string stands for none.
const char* tool_command_name(ToolCommand command) {
  switch (command) {
    case ToolCommand::list: return "list";
    case ToolCommand::search: return "search";
    case ToolCommand::export_notes: return "export";
    case ToolCommand::check: return "check";
    case ToolCommand::calendar: return "calendar";
    case ToolCommand::print: return "print";
    case ToolCommand::add: return "add";
    case ToolCommand::import_notes: return "import";
    case ToolCommand::delete_note: return "delete";
    case ToolCommand::sync: return "sync";
    case ToolCommand::none: break;
  }
  return "";
}

bool parse_tool_options(int argc, const char* const* argv, ToolOptions& options,
                        std::string& error) {
  // Starts from the defaults so that nothing of an earlier parse remains. error is written only on
  // failure.
  options = ToolOptions{};
  // The walk starts at 1 because argv[0] is the program's name.
  Parser parser{argc, argv, 1, options, error};
  return parser.run();
}
