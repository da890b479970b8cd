// Note files written by the calendar's own note screen, typed key by key, read
// back by the tool: listed, checked and exported through calcurse.

#include <fcntl.h>

#include "calendar/year_build.hpp"
#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "pages/note_screen.hpp"
#include "tool_fixture.hpp"

namespace {

// type_note draws the day's digits from this cell on and hands the matching row and column to the
// note screen, so the picture and the arguments have to move together.
constexpr int DAY_ROW = 5;
constexpr int DAY_COL = 10;

// A scratch directory filled through open_day_notes itself. type_note queues a whole session of
// keys first and only then opens the screen, so the queue has to foresee each message and field in
// the order they come up; keys left over at the end show that it did not.
class CalendarNotes {
 public:
  // dir_ is declared before dir_fd_, so the directory exists by the time it is opened here; the
  // destructor closes the descriptor before dir_ goes.
  CalendarNotes() : dir_fd_(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~CalendarNotes() { ::close(dir_fd_); }
  const ToolDir& dir() const { return dir_; }

  // Opens the note screen on day (1-31, 0 for an empty cell) of month (0-11)
  // and types one note; F3 adds it when the day has notes already.
  void type_note(int year, int month, int day, const char* hour, const char* minute,
                 std::array<const char*, 4> lines, bool day_has_notes) {
    ScriptedConsole console;
    YearGrid grid;
    build_year_grid(static_cast<std::int16_t>(year), grid);
    console.clear_screen();
    // The day as a calendar page shows it, the cursor on its last digit or its gap.
    int col = DAY_COL;
    // Day 15 puts '1' in column 10 and '5' in column 11 and leaves col at 10; day 5 puts its digit
    // in column 11 and moves col there; day 0 draws nothing but still takes column 11.
    if (day >= 10) {
      console.screen_cell(DAY_ROW, DAY_COL).character = static_cast<std::uint8_t>('0' + day / 10);
      console.screen_cell(DAY_ROW, DAY_COL + 1).character = static_cast<std::uint8_t>('0' + day % 10);
    } else {
      if (day > 0) console.screen_cell(DAY_ROW, DAY_COL + 1).character = static_cast<std::uint8_t>('0' + day);
      col = DAY_COL + 1;
    }
    // Missing files bring up two messages, each taking a key, before the first field. The index
    // file's absence stands for both files, so the two must be created together.
    struct stat st;
    if (::stat(dir_.file(INDEX_FILE_NAME).c_str(), &st) != 0) {
      console.push(key_scan(scan::SPACE));  // "cannot open index.n$t"
      console.push(key_scan(scan::SPACE));  // "cannot open notes.d$t"
    }
    if (day_has_notes) console.push(key_scan(scan::F3));
    type_field(console, hour, 2);
    type_field(console, minute, 2);
    for (const char* line : lines) type_field(console, line == nullptr ? "" : line, 40);
    PosixFileLayer files(dir_fd_);
    NoteKey key{static_cast<std::int16_t>(year), static_cast<std::uint8_t>(day),
                static_cast<std::int8_t>(month)};
    open_day_notes(console, files, grid, key, col, DAY_ROW);
    EXPECT_EQ(console.keys_left(), 0u) << "the note screen did not take every key";
  }

 private:
  // A full field ends by itself; a shorter one ends with Enter.
  static void type_field(ScriptedConsole& console, const char* text, std::size_t len) {
    // For a field of 2, "10" sends two keys, "7" sends the digit and Enter, and "" sends Enter
    // alone. An Enter after a full field would be taken by whatever comes next and shift the rest
    // of the keys.
    for (const KeyEvent& key : key_text(text)) console.push(key);
    if (std::strlen(text) < len) console.push(key_scan(scan::ENTER));
  }

  ToolDir dir_;
  int dir_fd_;
};

class CalendarFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Months count from 0, so 2 is March and 11 December. The order matters: the first call meets
    // no files, and the second finds its day already holding a note, hence the only true. 1991 is
    // typed after 1992, so the years do not arrive in ascending order.
    notes_.type_note(1992, 2, 15, "10", "30", {"Dentist, bring card", nullptr, "floor 3", nullptr}, false);
    notes_.type_note(1992, 2, 15, "", "", {"Call back", nullptr, nullptr, nullptr}, true);
    notes_.type_note(1992, 2, 0, "", "", {"Rent; all month", nullptr, nullptr, nullptr}, false);
    notes_.type_note(1991, 11, 31, "23", "59", {"Party", "at \\ home", nullptr, nullptr}, false);
    notes_.type_note(1992, 2, 5, "7", "", {"Run", nullptr, nullptr, nullptr}, false);
  }
  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", notes_.dir().path()});
    return run_tool(args);
  }
  CalendarNotes notes_;
};

TEST_F(CalendarFilesTest, ListShowsWhatWasTyped) {
  const ToolRun r = run({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(matches_text_golden(r.out, "tool_calendar_list.txt"));
}

TEST_F(CalendarFilesTest, CheckFindsThemSound) {
  const ToolRun r = run({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  // The 1991 note needs a year of its own beside the four notes of 1992.
  EXPECT_NE(r.out.find("\nsound: 2 years, 5 notes\n"), std::string::npos) << r.out;
}

TEST_F(CalendarFilesTest, ExportsMatchTheirGoldens) {
  const ToolRun json = run({"export", "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(matches_text_golden(json.out, "tool_calendar_export.json"));
  const ToolRun ics = run({"export", "--format", "ics"});
  EXPECT_EQ(ics.status, 0) << ics.err;
  EXPECT_TRUE(matches_text_golden(ics.out, "tool_calendar_export.ics"));
}

TEST_F(CalendarFilesTest, CalcurseImportsEachNoteOnItsDay) {
  // A missing calcurse fails the test instead of skipping it.
  ASSERT_EQ(std::system("command -v calcurse > /dev/null 2>&1"), 0)
      << "calcurse is not installed (scripts/ensure_deps.sh test)";
  const ToolRun ics = run({"export", "--format", "ics"});
  ASSERT_EQ(ics.status, 0) << ics.err;
  ToolDir home;
  const std::string path = home.file("notes.ics");
  home.write("notes.ics", std::vector<std::uint8_t>(ics.out.begin(), ics.out.end()));
  // HOME and the data directory both lie in a second scratch directory, which keeps the user's own
  // calendar out of the result.
  const std::string env = "HOME='" + home.path() + "' calcurse -D '" + home.path() + "/data'";
  ::mkdir(home.file("data").c_str(), 0700);
  ASSERT_EQ(std::system((env + " -q -i '" + path + "' > /dev/null 2>&1").c_str()), 0);
  // Input format 4 reads dates as year-month-day, the way --from and --to give them. Notes with a
  // time print as A lines with their start, notes without one as E lines.
  ASSERT_EQ(std::system((env + " --input-datefmt 4 --output-datefmt '%Y-%m-%d' -Q --from 1991-01-01"
                               " --to 1993-01-01 --format-apt 'A %(start:%H:%M) %m\\n'"
                               " --format-event 'E %m\\n' > '" + home.file("q.txt") + "'")
                            .c_str()),
            0);
  const std::vector<std::uint8_t> bytes = home.read("q.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "1991-12-31:\n"
            "A 23:59 Party\n"
            "\n"
            "1992-03-01:\n"
            "E Rent; all month\n"
            "\n"
            "1992-03-05:\n"
            "A 07:00 Run\n"
            "\n"
            "1992-03-15:\n"
            "E Call back\n"
            "A 10:30 Dentist, bring card\n");
}

}  // namespace
