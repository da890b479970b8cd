// list, search and the three exports over one sample, compared with golden
// files; filters and search matching over a table of cases.

#include "sample_notes.hpp"

namespace {

// Gives each test its own directory holding the sample notes, runs the tool on it, and reduces
// list output to date labels where the layout does not matter.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    build_sample_notes(builder_);
    builder_.write(dir_);
  }
  ToolRun run(std::vector<std::string> args) {
    // The directory option goes in front, so a test's arguments begin with the command itself.
    args.insert(args.begin(), {"--dir", dir_.path()});
    return run_tool(args);
  }
  // The date label of every block in list output, in order.
  static std::vector<std::string> dates(const std::string& out) {
    // A block starts with its date at the start of a line; note lines are indented.
    std::vector<std::string> found;
    std::istringstream lines(out);
    // "1992-03-15 14:00" is cut at its first space to "1992-03-15". A label with no space is kept
    // whole, since find then returns npos. Repeated dates stay, one for each note listed.
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] >= '0' && line[0] <= '9')
        found.push_back(line.substr(0, line.find(' ')));
    return found;
  }

  ToolDir dir_;
  NoteFilesBuilder builder_;
};

TEST_F(ListTest, ListsEveryNoteInDateOrderAndChainOrder) {
  const ToolRun r = run({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(matches_text_golden(r.out, "tool_list.txt"));
}

// Compares two runs of the tool instead of a golden file, with the same year filter on both sides.
TEST_F(ListTest, TextExportIsTheList) {
  const ToolRun list = run({"list", "--year", "1992"});
  const ToolRun text = run({"export", "--format", "text", "--year", "1992"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, list.out);
}

TEST_F(ListTest, JsonExport) {
  // The option and its value are joined by an equals sign here, where the text and ics exports
  // pass them as two arguments.
  const ToolRun r = run({"export", "--format=json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(matches_text_golden(r.out, "tool_export.json"));
}

TEST_F(ListTest, IcsExport) {
  const ToolRun r = run({"export", "--format", "ics"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(matches_text_golden(r.out, "tool_export.ics"));
}

TEST_F(ListTest, FiltersChooseYearMonthAndDay) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> dates;
  };
  // A note kept for a whole month is labelled "1992-03": the month filter lets it through, but the
  // day filter leaves it out. 1992-03-15 stands three times because three notes of that day are
  // listed.
  const std::vector<Row> rows = {
      {"year", {"--year", "1993"}, {"1993-01-05"}},
      {"month in every year", {"--month", "3"},
       {"1992-03", "1992-03-05", "1992-03-15", "1992-03-15", "1992-03-15"}},
      {"day in every month, never a note without a day", {"--day", "5"},
       {"1992-03-05", "1993-01-05"}},
      {"all three", {"--year=1992", "--month=3", "--day=15"},
       {"1992-03-15", "1992-03-15", "1992-03-15"}},
      {"leap day", {"--month", "2", "--day", "29"}, {"1992-02-29"}},
      {"a year without notes", {"--year", "1985"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"list"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing whole vectors checks order and repeats as well as which dates appear.
    EXPECT_EQ(dates(r.out), row.dates);
  }
}

TEST_F(ListTest, SearchIgnoresCaseInEveryLine) {
  struct Row {
    const char* name;
    const char* text;
    std::vector<std::string> dates;
  };
  // The bytes C3 89 are a capital É in UTF-8, while the sample note holds the small é, C3 A9, so
  // this row matches only if case folding reaches beyond ASCII.
  const std::vector<Row> rows = {
      {"capitals typed small", "dentist", {"1993-01-05"}},
      {"small letters typed in capitals", "RENT DUE", {"1992-03"}},
      {"a later line", "room 4", {"1992-03-15"}},
      {"a code page 437 letter, other case", "CAF\xC3\x89", {"1992-03-15"}},
      {"a box character", "\xE2\x94\x82 boxed", {"1992-03-15"}},
      {"text across two notes of one day", "note", {"1992-03-15"}},
      {"several notes", "day", {"1992-02-29", "1992-03-15", "2000-07-04"}},
      {"nothing", "holiday in june", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToolRun r = run({"search", row.text});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dates(r.out), row.dates);
  }
}

// The searched word stands only in the note's second line, yet the date line and the first line
// must be printed too.
TEST_F(ListTest, SearchPrintsTheWholeMatchingNote) {
  const ToolRun r = run({"search", "boxed"});
  EXPECT_EQ(r.out,
            "1992-03-15 14:00\n"
            "    Caf\xC3\xA9 with \"Bob\"\n"
            "    \xE2\x94\x80\xE2\x94\x80 \xE2\x94\x82 boxed\n");
}

// Needs no sample, so it does without the fixture. Both files exist with zero length.
TEST(ListEmpty, EmptyFilesListNothing) {
  ToolDir dir;
  dir.write(INDEX_FILE_NAME, {});
  dir.write(NOTES_FILE_NAME, {});
  for (const char* format : {"text", "json", "ics"}) {
    SCOPED_TRACE(format);
    const ToolRun r = run_tool({"--dir", dir.path(), "export", "--format", format});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string name = format;
    if (name == "text") {
      EXPECT_EQ(r.out, "");
    } else if (name == "json") {
      EXPECT_EQ(r.out, "[]\n");
    } else {
      // With no notes the calendar holds no events but must still be closed, its last line ending
      // in CRLF as iCalendar requires.
      EXPECT_EQ(r.out.find("BEGIN:VEVENT"), std::string::npos);
      EXPECT_NE(r.out.find("END:VCALENDAR\r\n"), std::string::npos);
    }
  }
}

}  // namespace
