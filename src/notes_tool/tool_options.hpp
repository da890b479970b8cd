#pragma once
// The command line of perpcal-notes: global options, one subcommand and its
// options, read into plain values; bad usage comes back as a message.

#include <string>
#include <vector>

enum class ToolCommand {
  none, list, search, export_notes, check, calendar, print, add, import_notes, delete_note,
  sync
};
enum class ExportFormat { none, ics, json, text };
enum class ColorChoice { automatic, always, never };
enum class PaperSize { a4, letter };

// Which notes a command looks at; 0 in a field means any.
struct NoteFilter {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31; a note without a day never matches a day
};

struct ToolOptions {
  bool help = false;
  bool version = false;
  std::string dir = ".";
  ToolCommand command = ToolCommand::none;
  NoteFilter filter;
  std::string search_text;
  ExportFormat format = ExportFormat::none;
  // add and delete: the DATE operand; add: --time and the TEXT words; delete: N.
  std::string date_text;
  bool time_given = false;
  std::string time_text;
  std::vector<std::string> words;
  int note_number = 0;
  // import: FILE, or empty or "-" for standard input.
  std::string input_file;
  // calendar: --from (0 when not given), --months (0 when not given), --color, --list
  int from_year = 0;
  int from_month = 0;  // 1-12
  int months = 0;
  ColorChoice color = ColorChoice::automatic;
  bool list_below = false;
  // print: --paper, --output (empty: standard output)
  PaperSize paper = PaperSize::a4;
  std::string output;
  std::string sync_dir;  // sync: the vdir
  bool force = false;    // sync: past the safety stop
};

// The name of command as typed on the command line.
const char* tool_command_name(ToolCommand command);

// Fills options from argv[1..argc); false with a one-line message on bad usage.
bool parse_tool_options(int argc, const char* const* argv, ToolOptions& options,
                        std::string& error);
