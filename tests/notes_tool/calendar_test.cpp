// The calendar command: goldens of a year with notes on its first and last
// days, on 29 February and without a day, plain and in colour, at 40, 80 and
// 200 columns; the marks against what list reports; today; the months chosen
// by the options; colour and width from the terminal and its variables.

#include <algorithm>
#include <set>
#include <tuple>

#include "notes_tool/output_terminal.hpp"
#include "notes_tool/year_overview.hpp"
#include "sample_notes.hpp"

namespace {

// 2000-06-15 12:00 UTC: the same day in every time zone from UTC-11 to UTC+11.
constexpr std::time_t MID_JUNE_2000 = 961070400;

// The clock and the terminal come in as arguments, so today's date, the colours and the width are
// the test's choice and not the machine's.
ToolRun run_on(const OutputTerminal& terminal, std::time_t now, std::vector<std::string> args) {
  return run_tool_at(now, terminal, std::move(args));
}

// Only the two fields a width test needs are set; the rest keep their defaults.
OutputTerminal terminal_of(int columns) {
  OutputTerminal terminal;
  terminal.is_terminal = true;
  terminal.columns = columns;
  return terminal;
}

// Escapes made readable for a golden file.
std::string visible_escapes(std::string text) {
  // The search resumes at the replaced spot. That cannot loop, since the two characters put in, a
  // backslash and an e, hold no escape byte.
  for (std::size_t at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b', at))
    text.replace(at, 1, "\\e");
  return text;
}

class CalendarTest : public ::testing::Test {
 protected:
  // 2000 divides by 400 and so has a 29 February although it is a century year. The notes are
  // added out of day order (29 before 28), two share 31 December, one has day 0 and so no date,
  // and the one of 1999 must stay out of an overview of 2000.
  void write_year_2000() {
    NoteFilesBuilder b;
    b.add(2000, 0, 1, "09", "00", {"New Year's walk", nullptr, nullptr, nullptr});
    b.add(2000, 1, 29, "  ", "  ", {nullptr, "Leap day (a century leap year)", nullptr, nullptr});
    b.add(2000, 1, 28, "  ", "  ", {"The day before", nullptr, nullptr, nullptr});
    b.add(2000, 2, 0, "  ", "  ", {"Rent due this month", nullptr, nullptr, nullptr});
    b.add(2000, 11, 31, "23", "30", {"Fireworks on the bridge at midnight", nullptr, nullptr, nullptr});
    b.add(2000, 11, 31, "  ", "  ", {"Second note", nullptr, nullptr, nullptr});
    b.add(1999, 11, 31, "  ", "  ", {"Not this year", nullptr, nullptr, nullptr});
    b.write(dir_);
  }
  std::vector<std::string> in_dir(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir_.path()});
    return args;
  }
  ToolDir dir_;
};

TEST_F(CalendarTest, YearGoldensPlainAndInColourAtThreeWidths) {
  write_year_2000();
  struct Row {
    const char* golden;
    OutputTerminal terminal;
    std::vector<std::string> args;
  };
  // No row asks for colour: the two coloured goldens get it from the terminal alone, the 40-column
  // row turns it off on a terminal, and the default-built terminal has to give plain text.
  const std::vector<Row> rows = {
      {"tool_calendar_2000_80.txt", OutputTerminal{}, {}},
      {"tool_calendar_2000_80_colour.txt", terminal_of(80), {}},
      {"tool_calendar_2000_40.txt", terminal_of(40), {"--color", "never"}},
      {"tool_calendar_2000_200_colour.txt", terminal_of(200), {}},
      {"tool_calendar_2000_list.txt", OutputTerminal{}, {"--list"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.golden);
    std::vector<std::string> args = in_dir({"calendar", "--year", "2000"});
    // The row's own options follow the command and its year, so each row states only what sets it
    // apart.
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolRun r = run_on(row.terminal, TOOL_TEST_NOW, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(matches_text_golden(visible_escapes(r.out), row.golden));
  }
}

// (year, month, day) of every day that holds notes, read from the marks of a
// calendar one month across: "\e[1;7mDD" in colour, "[DD]" or "|DD|" plain.
std::set<std::tuple<int, int, int>> marked_days(const std::string& out, bool colour) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::set<std::tuple<int, int, int>> days;
  // Both carry over from line to line: a title sets them, and the week lines below it belong to
  // that month until the next title. This is why the calendar has to be one month across; with two
  // side by side, a week line would belong to both.
  int year = 0;
  int month = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // The year's title, a month's name, or both ("March 1992").
    std::istringstream words(line);
    // One matching word is enough to make the whole line a title. Note texts used with this
    // function must therefore hold no month name and no word of four digits, or the days after
    // them would be filed under the wrong month or year.
    bool title = false;
    for (std::string word; words >> word;) {
      for (int n = 0; n < 12; ++n)
        if (word == MONTH_FULL_NAMES[n]) month = n + 1, title = true;
      if (word.size() == 4 && std::all_of(word.begin(), word.end(), digit)) year = std::stoi(word), title = true;
    }
    if (title) continue;
    // Week lines hold only digits, blanks and marks; the note lines below hold text.
    if (line.find_first_of("abcdefghijklnopqrstuvwxyzSAEFRUW") != std::string::npos) continue;
    // The letters tested above leave out m, because colour escapes end in it and a coloured week
    // line would otherwise be passed over as text. Every position is then tried as the start of a
    // mark.
    for (std::size_t at = 0; at < line.size(); ++at) {
      std::size_t from = at;
      if (colour) {
        // The second sequence, with the added 4, is today with notes. Today without notes is a
        // bare 7 and matches neither, so it does not count as marked.
        for (const std::string on : {"\x1b[1;7m", "\x1b[1;4;7m"})
          if (line.compare(at, on.size(), on) == 0) from = at + on.size();
        if (from == at) continue;
      } else if (line[at] == '[' || line[at] == '|') {
        // A bar may close one mark and open the next. In "[15|16]" the bracket yields 15 and the
        // bar yields 16.
        from = at + 1;
      } else {
        continue;
      }
      while (from < line.size() && line[from] == ' ') ++from;
      std::size_t to = from;
      while (to < line.size() && digit(line[to])) ++to;
      // An opener without digits behind it is no day; std::stoi would throw on the empty string.
      if (to == from) continue;
      // A plain mark counts only when it is closed as well. In "|15|16 17" the second bar is
      // followed by 16, but a blank comes after that, so 16 is not taken for a marked day.
      if (!colour && (to >= line.size() || (line[to] != ']' && line[to] != '|'))) continue;
      // Being a set, this holds a day once however many times it is found.
      days.insert({year, month, std::stoi(line.substr(from, to - from))});
    }
  }
  return days;
}

TEST_F(CalendarTest, MarksLandOnExactlyTheDaysListReports) {
  NoteFilesBuilder b;
  build_sample_notes(b);
  // Two neighbours and a Sunday, where plain marks share and need a margin.
  b.add(1992, 2, 14, "  ", "  ", {"Before", nullptr, nullptr, nullptr});
  b.add(1992, 2, 16, "  ", "  ", {"After", nullptr, nullptr, nullptr});
  b.add(1992, 2, 1, "  ", "  ", {"First", nullptr, nullptr, nullptr});
  b.add(1992, 2, 2, "  ", "  ", {"Second", nullptr, nullptr, nullptr});
  // This note is there only to be deleted again below, so 20 March must be missing from the list
  // and from the marks.
  b.add(1992, 2, 20, "  ", "  ", {"Deleted", nullptr, nullptr, nullptr});
  b.write(dir_);
  // A deleted note is emptied in place; its day is no longer listed, nor marked.
  ASSERT_EQ(run_tool(in_dir({"delete", "1992-03-20", "1"})).status, 0);
  std::set<std::tuple<int, int, int>> listed;
  const ToolRun list = run_tool(in_dir({"list"}));
  ASSERT_EQ(list.status, 0) << list.err;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    int y = 0, m = 0, d = 0;
    // Only lines that open with a full date give three numbers; several notes on one day fall
    // together in the set, as they share one mark.
    if (std::sscanf(line.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3) listed.insert({y, m, d});
  }
  // Without a fixed count, a list and a calendar that both came out empty would agree and pass.
  ASSERT_EQ(listed.size(), 10u);
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "plain");
    std::set<std::tuple<int, int, int>> marked;
    // The marks of the three years are gathered before comparing, since list reports all years at
    // once. A listed day in a fourth year would need that year added here.
    for (const char* year : {"1992", "1993", "2000"}) {
      // 40 columns leave room for one month across, the only layout marked_days can read. Colour
      // is forced on or off, so the terminal has no say in it.
      const ToolRun r = run_on(terminal_of(40), TOOL_TEST_NOW,
                               in_dir({"calendar", "--from", std::string(year) + "-01", "--months",
                                       "12", "--color", colour ? "always" : "never"}));
      ASSERT_EQ(r.status, 0) << r.err;
      const auto days = marked_days(r.out, colour);
      marked.insert(days.begin(), days.end());
    }
    // Equal sets catch both errors: a day listed but not marked, and a mark on a day without
    // notes.
    EXPECT_EQ(marked, listed);
  }
}

TEST_F(CalendarTest, TodayInReverseVideoOnlyInColour) {
  // These notes leave June empty, which the last run of this test relies on; the notes on today
  // and tomorrow go into a directory of their own.
  write_year_2000();
  NoteFilesBuilder b;
  b.add(2000, 5, 15, "  ", "  ", {"Today's note", nullptr, nullptr, nullptr});
  b.add(2000, 5, 16, "  ", "  ", {"Tomorrow", nullptr, nullptr, nullptr});
  const ToolDir other;
  b.write(other);
  const auto run = [&](const char* colour) {
    return run_on(terminal_of(80), MID_JUNE_2000,
                  {"--dir", other.path(), "calendar", "--month", "6", "--color", colour});
  };
  const ToolRun coloured = run("always");
  // 1 is bold, 4 underline and 7 reverse video; 22, 24 and 27 switch them off again. Both days are
  // bold and reversed for their notes, so the underline is what tells today, the 15th, from the
  // 16th.
  EXPECT_NE(coloured.out.find("\x1b[1;4;7m15\x1b[22;24;27m \x1b[1;7m16\x1b[22;27m"), std::string::npos)
      << visible_escapes(coloured.out);
  const ToolRun plain = run("never");
  // The marks take the place of the blanks between days, and neighbours share one bar, so the
  // columns stay aligned. Nothing sets today apart in plain text.
  EXPECT_NE(plain.out.find(" 14[15|16]17"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find('\x1b'), std::string::npos);
  // Today alone, without notes, as cal shows it.
  const ToolRun bare = run_on(terminal_of(80), MID_JUNE_2000,
                              in_dir({"calendar", "--month", "6", "--color", "always"}));
  EXPECT_NE(bare.out.find("\x1b[7m15\x1b[27m"), std::string::npos) << visible_escapes(bare.out);
  // No sequence may begin with bold, which would mean a mark on a day without notes.
  EXPECT_EQ(bare.out.find("\x1b[1"), std::string::npos);
}

TEST_F(CalendarTest, OptionsChooseTheMonths) {
  write_year_2000();
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> first_lines;  // up to the first weekday header, blanks squeezed
  };
  // The rows that name no year or month take them from the clock, set to June 2000. A whole year
  // has its number on a line of its own; single months carry the year beside their name.
  const std::vector<Row> rows = {
      {"this year by default", {}, {"2000", "January February March"}},
      {"a month of this year", {"--month", "2"}, {"February 2000"}},
      {"a month of another year", {"--year", "1985", "--month", "12"}, {"December 1985"}},
      {"months from a month, across the year's end", {"--from", "1999-12", "--months", "2"},
       {"December 1999 January 2000"}},
      {"--months alone counts from this month", {"--months", "1"}, {"June 2000"}},
      {"the last month there is", {"--from", "2985-12", "--months", "1"}, {"December 2985"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = in_dir({"calendar"});
    args.insert(args.end(), row.args.begin(), row.args.end());
    // The default-built terminal gives 80 columns, hence three month names in the first row of a
    // year.
    const ToolRun r = run_on({}, MID_JUNE_2000, args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (const std::string& want : row.first_lines) {
      // When the output is too short, getline leaves this empty and the comparison fails with the
      // whole output shown.
      std::string line;
      std::getline(lines, line);
      std::istringstream words(line);
      std::string squeezed;
      // Words are joined by single blanks, so the padding that places the titles does not matter
      // here; the goldens check it.
      for (std::string word; words >> word;) squeezed += (squeezed.empty() ? "" : " ") + word;
      EXPECT_EQ(squeezed, want) << r.out;
    }
  }
}

TEST(CalendarUsage, BadInputSaysWhatAndExitsAsTheToolDoes) {
  ToolDir dir;
  // Both files exist but are empty, so a complaint about missing files cannot take the place of
  // the expected message.
  dir.write(INDEX_FILE_NAME, {});
  dir.write(NOTES_FILE_NAME, {});
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 2 is for a command line that cannot be accepted, 1 for a directory that cannot be
  // opened. Some messages are only the part that names the rejected value.
  const std::vector<Row> rows = {
      {"year too early", {"calendar", "--year", "1984"}, 2, "'--year' takes a number from 1985 to 2985, not '1984'"},
      {"year too late for print", {"print", "--year", "2986"}, 2, "not '2986'"},
      {"unknown option", {"calendar", "--colour", "never"}, 2, "unknown option '--colour'"},
      {"no day view", {"calendar", "--day", "3"}, 2, "'--day' is not taken by calendar"},
      {"print takes no month", {"print", "--year", "2000", "--month", "3"}, 2, "'--month' is not taken by print"},
      {"print needs the year", {"print"}, 2, "print needs the year, as '--year Y'"},
      {"--from with --year", {"calendar", "--year", "2000", "--from", "2000-03"}, 2, "'--from' cannot be used with '--year' or '--month'"},
      {"--from not a month", {"calendar", "--from", "2000-13"}, 2, "'--from' takes a month as YYYY-MM from 1985-01 to 2985-12, not '2000-13'"},
      {"--from too early", {"calendar", "--from", "1984-12"}, 2, "not '1984-12'"},
      {"--from short", {"calendar", "--from", "2000-3"}, 2, "not '2000-3'"},
      {"no months", {"calendar", "--months", "0"}, 2, "'--months' takes a number from 1"},
      {"past the last year", {"calendar", "--from", "2985-06", "--months", "12"}, 2, "12 months from 2985-06 run past December 2985"},
      {"unknown colour choice", {"calendar", "--color", "sometimes"}, 2, "'--color' takes auto, always or never, not 'sometimes'"},
      {"--color on list", {"list", "--color", "never"}, 2, "'--color' is taken only by calendar"},
      {"--list on print", {"print", "--year", "2000", "--list"}, 2, "'--list' is taken only by calendar"},
      {"unknown paper", {"print", "--year", "2000", "--paper", "a3"}, 2, "'--paper' takes a4 or letter, not 'a3'"},
      {"empty output", {"print", "--year", "2000", "--output="}, 2, "'--output' needs a file name"},
      {"output on calendar", {"calendar", "--output", "x.html"}, 2, "'--output' is taken only by print"},
      {"missing directory", {"calendar", "--dir", "/nonexistent/perpcal"}, 1, "cannot open directory /nonexistent/perpcal: No such file or directory"},
      {"missing directory for print", {"print", "--year", "2000", "--dir", "/nonexistent/perpcal"}, 1, "cannot open directory /nonexistent/perpcal"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The scratch directory comes first, so the rows with a --dir of their own give it a second
    // time, and the later one has to win.
    std::vector<std::string> args = {"--dir", dir.path()};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, "");
    // rfind from position 0 can match only at the start, so the message must open with the tool's
    // name.
    EXPECT_EQ(r.err.rfind("perpcal-notes: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
  }
  // A clock outside the calendar's years leaves the year to the user.
  const ToolRun future = run_on({}, 32503680000, {"--dir", dir.path(), "calendar"});
  // Without --year the year comes from the clock; one past 2985 is refused like a bad option, with
  // the range and the option to give.
  EXPECT_EQ(future.status, 2);
  EXPECT_NE(future.err.find("this year (3000) is outside 1985-2985; give '--year Y'"), std::string::npos)
      << future.err;
}

TEST(CalendarTerminal, ColourAndWidthFromTheTerminalAndItsVariables) {
  struct Row {
    const char* name;
    OutputTerminal terminal;
    ColorChoice choice;
    bool colour;
    int width;
  };
  const auto terminal = [](bool tty, int columns, const char* variable, bool no_color) {
    OutputTerminal t;
    t.is_terminal = tty;
    t.columns = columns;
    t.columns_variable = variable;
    t.no_color = no_color;
    return t;
  };
  // Colour: always and never win over everything, NO_COLOR included; automatic needs a terminal
  // and no NO_COLOR. Width: a COLUMNS above zero comes first, then the terminal's own columns,
  // then 80. COLUMNS has no effect on colour, as the row into a pipe shows.
  const std::vector<Row> rows = {
      {"a terminal", terminal(true, 132, "", false), ColorChoice::automatic, true, 132},
      {"a pipe", terminal(false, 0, "", false), ColorChoice::automatic, false, 80},
      {"NO_COLOR on a terminal", terminal(true, 100, "", true), ColorChoice::automatic, false, 100},
      {"always into a pipe", terminal(false, 0, "", true), ColorChoice::always, true, 80},
      {"never on a terminal", terminal(true, 80, "", false), ColorChoice::never, false, 80},
      {"COLUMNS over the terminal", terminal(true, 80, "200", false), ColorChoice::automatic, true, 200},
      {"COLUMNS into a pipe", terminal(false, 0, "40", false), ColorChoice::automatic, false, 40},
      {"COLUMNS not a number", terminal(true, 90, "wide", false), ColorChoice::automatic, true, 90},
      {"COLUMNS zero", terminal(false, 0, "0", false), ColorChoice::automatic, false, 80},
      {"a terminal that gives no width", terminal(true, 0, "", false), ColorChoice::automatic, true, 80},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(output_in_colour(row.choice, row.terminal), row.colour);
    EXPECT_EQ(output_width(row.terminal), row.width);
  }
  struct Across {
    int width;
    int months;
  };
  // Each month takes 22 columns, and the count is rounded down to one that divides 12, so that a
  // year fills whole rows. 131 columns would hold five months but give 4; 200 would hold nine and
  // give 6. The pairs 43 and 44, 65 and 66, 87 and 88, 131 and 132 stand on either side of a step,
  // and even one column still gets one month.
  for (const Across& a : std::vector<Across>{{1, 1}, {40, 1}, {43, 1}, {44, 2}, {65, 2}, {66, 3},
                                             {80, 3}, {87, 3}, {88, 4}, {131, 4}, {132, 6},
                                             {200, 6}, {264, 12}}) {
    SCOPED_TRACE(a.width);
    EXPECT_EQ(overview_months_across(a.width), a.months);
  }
}

}  // namespace
