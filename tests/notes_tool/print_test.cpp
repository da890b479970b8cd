// The print command: one self-contained HTML file whose day boxes hold their
// own notes, "+N more" when a day has more than a box holds, today and the days
// with notes marked, and a file written whole or not at all.

#include <sys/stat.h>

#include "notes_tool/year_planner_html.hpp"
#include "sample_notes.hpp"

namespace {

// 1992-03-20 12:00 UTC.
constexpr std::time_t MARCH_20_1992 = 701092800;

// The HTML of the day box for date, up to the next box.
std::string day_box(const std::string& html, const std::string& date) {
  // The date attribute is found first, and the search then goes back to the tag that opens its
  // box, so a box's class has to stand before its data-date. The searched tag stops short of the
  // closing quote so that boxes with further classes, such as "day has-notes", match too.
  const std::size_t date_at = html.find("data-date=\"" + date + "\"");
  if (date_at == std::string::npos) return "";
  const std::size_t at = html.rfind("<div class=\"day", date_at);
  const std::size_t end = html.find("<div class=\"day", date_at);
  return html.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Each search starts one character after the last match, so overlapping matches count too.
int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class PrintTest : public ::testing::Test {
 protected:
  // Puts the note directory and the command ahead of the test's own arguments. The clock is passed
  // in, so which day is today does not depend on when the tests run.
  ToolRun print(std::vector<std::string> args, std::time_t now = TOOL_TEST_NOW) {
    args.insert(args.begin(), {"--dir", dir_.path(), "print"});
    return run_tool_at(now, OutputTerminal{}, std::move(args));
  }
  ToolDir dir_;
};

TEST_F(PrintTest, OneSelfContainedPageOfTwoSheetsPerPaper) {
  NoteFilesBuilder b;
  build_sample_notes(b);
  b.write(dir_);
  struct Row {
    std::vector<std::string> args;
    const char* page_size;
  };
  for (const Row& row : std::vector<Row>{{{}, "size:A4 landscape"},
                                         {{"--paper", "letter"}, "size:letter landscape"},
                                         {{"--paper=a4"}, "size:A4 landscape"}}) {
    SCOPED_TRACE(row.page_size);
    std::vector<std::string> args = {"--year", "1992"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolRun r = print(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(r.out.find(row.page_size), std::string::npos);
    EXPECT_EQ(count_of(r.out, "<div class=\"sheet\">"), 2);
    EXPECT_EQ(count_of(r.out, "<section class=\"month\""), 12);
    // 1992 is a leap year, so one box for each day makes 366.
    EXPECT_EQ(count_of(r.out, "data-date=\"1992-"), 366);
    // Nothing to run and nothing to fetch.
    for (const char* outside : {"<script", "http:", "https:", "src=", "url(", "@import", "<link"})
      EXPECT_EQ(r.out.find(outside), std::string::npos) << outside;
  }
}

TEST_F(PrintTest, EachDayBoxHoldsItsOwnNotesEscaped) {
  NoteFilesBuilder b;
  build_sample_notes(b);
  b.write(dir_);
  const ToolRun r = print({"--year", "1992"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Row {
    const char* date;
    std::vector<std::string> parts;
  };
  // The builder counts months from 0, so its month 2 is March here. Times are shown as typed, even
  // 25:99, and an hour alone keeps its colon. A note's filled lines are joined by a middle dot and
  // its empty ones skipped: "Call Anna...", "" and "Room 4" come out as two parts.
  const std::vector<Row> rows = {
      {"1992-03-15",
       {"<b>10:30</b> Call Anna, re: trip; bring \\ map \u00b7 Room 4", "Second note, same day",
        "<b>14:00</b> Caf\u00e9 with &quot;Bob&quot; \u00b7 \u2500\u2500 \u2502 boxed"}},
      {"1992-03-05", {"<b>7:</b> Early run"}},
      {"1992-12-31", {"<b>25:99</b> New Year&#39;s Eve"}},
      {"1992-02-29", {"Leap day, line three only"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    const std::string box = day_box(r.out, row.date);
    EXPECT_NE(box.find("class=\"day has-notes\""), std::string::npos) << box;
    for (const std::string& part : row.parts) EXPECT_NE(box.find(part), std::string::npos) << box;
  }
  // Days are counted, not notes: the three on 15 March mark one box, and the month's own note,
  // stored under day 0, marks none. That leaves 29 February, 5 March, 15 March and 31 December.
  EXPECT_EQ(count_of(r.out, "has-notes\" data-date"), 4);
  EXPECT_EQ(day_box(r.out, "1992-03-16").find("<li"), std::string::npos);
  EXPECT_NE(r.out.find("This month: Rent due this month"), std::string::npos);
  // The other years' notes stay out.
  EXPECT_EQ(r.out.find("Dentist"), std::string::npos);
}

TEST_F(PrintTest, ABoxShowsWhatItHoldsThenHowManyMore) {
  NoteFilesBuilder b;
  for (int n = 1; n <= 100; ++n) {
    const std::string text = "Note " + std::to_string(n);
    b.add(1992, 4, 20, "08", "00", {text.c_str(), nullptr, nullptr, nullptr});
  }
  for (int n = 1; n <= 4; ++n) b.add(1992, 4, 21, "  ", "  ", {"Four", nullptr, nullptr, nullptr});
  for (int n = 1; n <= 5; ++n) b.add(1992, 4, 22, "  ", "  ", {"Five", nullptr, nullptr, nullptr});
  b.write(dir_);
  const ToolRun r = print({"--year", "1992"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct Row {
    const char* date;
    int items;  // note lines and the "more" line
    const char* more;
  };
  // A box has room for four lines. Four notes fill them; with more, the last line gives the count
  // of the rest, so 5 notes show 3 and "+2 more", and 100 show 3 and "+97 more".
  for (const Row& row : std::vector<Row>{{"1992-05-20", 4, "+97 more"},
                                         {"1992-05-21", 4, nullptr},
                                         {"1992-05-22", 4, "+2 more"}}) {
    SCOPED_TRACE(row.date);
    const std::string box = day_box(r.out, row.date);
    EXPECT_EQ(count_of(box, "<li"), row.items) << box;
    if (row.more != nullptr) EXPECT_NE(box.find(row.more), std::string::npos) << box;
    else EXPECT_EQ(box.find("more"), std::string::npos) << box;
  }
  const std::string hundred = day_box(r.out, "1992-05-20");
  // The "<" after the text ends the number, so "Note 10" cannot pass for "Note 1".
  EXPECT_NE(hundred.find("Note 1<"), std::string::npos);
  EXPECT_NE(hundred.find("Note 3<"), std::string::npos);
  EXPECT_EQ(hundred.find("Note 4<"), std::string::npos);
}

TEST_F(PrintTest, TodayMarkedInItsYearOnly) {
  NoteFilesBuilder b;
  b.add(1992, 2, 20, "  ", "  ", {"Today's note", nullptr, nullptr, nullptr});
  b.write(dir_);
  // The clock stands at noon UTC, so the local date is 20 March in any time zone less than twelve
  // hours from UTC.
  const ToolRun r = print({"--year", "1992"}, MARCH_20_1992);
  EXPECT_EQ(count_of(r.out, " today\""), 1);
  EXPECT_NE(day_box(r.out, "1992-03-20").find("class=\"day has-notes today\""), std::string::npos);
  EXPECT_EQ(count_of(print({"--year", "1993"}, MARCH_20_1992).out, " today\""), 0);
}

TEST_F(PrintTest, OutputFileReplacedWholeAndNeverANoteFile) {
  NoteFilesBuilder b;
  build_sample_notes(b);
  b.write(dir_);
  // What goes to standard output is the measure for what follows: "-" must give the same text, and
  // the written file must hold the same bytes.
  const std::string to_stdout = print({"--year", "1992"}).out;
  EXPECT_EQ(print({"--year", "1992", "--output", "-"}).out, to_stdout);

  dir_.write("planner.html", {'o', 'l', 'd'});
  const ToolRun written = print({"--year", "1992", "--output", dir_.file("planner.html")});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  const auto bytes = dir_.read("planner.html");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), to_stdout);
  // The exact list of names shows that no temporary file stays beside the finished one.
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"index.n$t", "notes.d$t", "planner.html"}));

  // A note file named as the output, directly or through a link, is refused.
  const auto notes_before = dir_.read(NOTES_FILE_NAME);
  ASSERT_EQ(::symlink(dir_.file(NOTES_FILE_NAME).c_str(), dir_.file("link.html").c_str()), 0);
  // The link's own name is not that of a note file, so the refusal has to look at the file it
  // leads to. Status 2 marks the refused argument, where a failed write gives 1.
  for (const std::string name : {NOTES_FILE_NAME, INDEX_FILE_NAME, "link.html"}) {
    SCOPED_TRACE(name);
    const ToolRun refused = print({"--year", "1992", "--output", dir_.file(name)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is a note file; give another file name"), std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(dir_.read(NOTES_FILE_NAME), notes_before);

  // A directory that cannot be written: a message, and no part file left.
  const ToolRun missing = print({"--year", "1992", "--output", dir_.file("no/such/planner.html")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot write " + dir_.file("no/such/planner.html") +
                             ": No such file or directory"),
            std::string::npos)
      << missing.err;
  ::mkdir(dir_.file("sub").c_str(), 0700);
  // The directory around it can be written, but a file cannot take the place of a directory, so
  // the write fails at its target and anything begun has to be cleared away.
  const ToolRun onto_directory = print({"--year", "1992", "--output", dir_.file("sub")});
  EXPECT_EQ(onto_directory.status, 1);
  EXPECT_NE(onto_directory.err.find("cannot write"), std::string::npos);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"index.n$t", "link.html", "notes.d$t",
                                                    "planner.html", "sub"}));
}

TEST(HtmlEscaped, TheFiveCharactersThatMeanSomething) {
  // The ampersand of an entity already written must not be escaped again: "<" gives "&lt;" and not
  // "&amp;lt;".
  EXPECT_EQ(html_escaped("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  EXPECT_EQ(html_escaped("caf\u00e9 \u2500"), "caf\u00e9 \u2500");
}

}  // namespace
