// The command line: help and version, bad usage (status 2), and files that are
// missing or cannot be read (status 1), each with a message on standard error.

#include "tool_fixture.hpp"

namespace {

// rfind with position 0 can match only at the very start, so comparing it with 0 tests for a
// prefix.
TEST(Usage, HelpAndVersionGoToStandardOutput) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    const ToolRun r = run_tool({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: perpcal-notes", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  const ToolRun help_after_command = run_tool({"list", "--help"});
  EXPECT_EQ(help_after_command.status, 0);
  EXPECT_EQ(help_after_command.out.rfind("Usage: ", 0), 0u);
  const ToolRun version = run_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "perpcal-notes 1.0.0\n");
}

// Each row holds one mistake. Whatever it is, the tool must leave standard output empty, put its
// name before the message and end with the hint about --help.
TEST(Usage, BadUsageExitsWithTwoAndSaysWhat) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    // A piece of the message is enough: "not '1984'" shows that the refused value is quoted back,
    // without repeating the whole range text.
    const char* message;
  };
  // Values are given both as "--year 2986" and "--year=1984". "--day=" has a value, an empty one,
  // and is refused as a bad number, while "--year" at the end of the line has none and gets "needs
  // a value".
  const std::vector<Row> rows = {
      {"nothing", {}, "no command given"},
      {"unknown command", {"lsit"}, "unknown command 'lsit'"},
      {"unknown option", {"list", "--yaer", "1992"}, "unknown option '--yaer'"},
      {"year not a number", {"list", "--year", "19x2"}, "'--year' takes a number from 1985 to 2985, not '19x2'"},
      {"year too early", {"list", "--year=1984"}, "not '1984'"},
      {"year too late", {"list", "--year", "2986"}, "not '2986'"},
      {"month 13", {"list", "--month", "13"}, "'--month' takes a number from 1 to 12"},
      {"day 0", {"list", "--day", "0"}, "'--day' takes a number from 1 to 31"},
      {"empty value", {"list", "--day="}, "not ''"},
      {"option without its value", {"list", "--year"}, "option '--year' needs a value"},
      {"filter before the command", {"--year", "1992", "list"}, "'--year' goes after the command"},
      {"filter on check", {"check", "--year", "1992"}, "'--year' is not taken by check"},
      {"search without text", {"search"}, "search needs the TEXT"},
      {"add without text or time", {"add", "1992-03-15"}, "add needs the TEXT of the note, or a --time"},
      {"search with two texts", {"search", "a", "b"}, "unexpected argument 'b'"},
      {"search text not UTF-8", {"search", "caf\xE9"}, "not valid UTF-8"},
      {"export without format", {"export"}, "export needs '--format ics'"},
      {"unknown format", {"export", "--format", "xml"}, "unknown export format 'xml'"},
      {"format on list", {"list", "--format", "ics"}, "'--format' is taken only by export"},
      {"list with an argument", {"list", "1992"}, "unexpected argument '1992'"},
      {"dir without a directory", {"--dir"}, "option '--dir' needs a value"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ToolRun r = run_tool(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("perpcal-notes: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Try 'perpcal-notes --help'."), std::string::npos);
  }
}

// The first "--" ends the options, so "-- minus" is taken as the text to look for despite its
// dashes.
TEST(Usage, SearchTextStartingWithADashAfterDoubleDash) {
  ToolDir dir;
  NoteFilesBuilder b;
  // Month 0 is January, so this is listed as 1992-01-02. The blank hour and minute leave the
  // heading without a time, and the three null lines add nothing to the list.
  b.add(1992, 0, 2, "  ", "  ", {"-- minus --", nullptr, nullptr, nullptr});
  b.write(dir);
  const ToolRun r = run_tool({"--dir", dir.path(), "search", "--", "-- minus"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1992-01-02\n    -- minus --\n");
}

TEST(Usage, MissingOrUnreadableFilesExitWithOne) {
  struct Row {
    const char* name;
    // What is put in the directory before the run. A directory under the index's name stands in
    // for the file, so that row leaves index false.
    bool index, notes, index_is_directory;
    const char* message;
  };
  // With both files missing it is the index that is named, so a missing note file is reported only
  // once the index could be opened.
  const std::vector<Row> rows = {
      {"no files at all", false, false, false, "cannot open DIR/index.n$t: No such file or directory"},
      {"no note file", true, false, false, "cannot open DIR/notes.d$t: No such file or directory"},
      {"no index", false, true, false, "cannot open DIR/index.n$t: No such file or directory"},
      {"index is a directory", false, true, true, "cannot open DIR/index.n$t: Is a directory"},
  };
  for (const Row& row : rows) {
    for (const char* command : {"list", "check"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + command);
      ToolDir dir;
      // Empty files will do here, because each row fails on opening the other file or the index.
      if (row.index) dir.write(INDEX_FILE_NAME, {});
      if (row.notes) dir.write(NOTES_FILE_NAME, {});
      if (row.index_is_directory) ::mkdir(dir.file(INDEX_FILE_NAME).c_str(), 0700);
      const ToolRun r = run_tool({"--dir", dir.path(), command});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      std::string message = row.message;
      // The scratch directory's path is known only at run time, so the table writes DIR in its
      // place.
      message.replace(message.find("DIR"), 3, dir.path());
      // The whole of standard error is compared: one line, without the hint that bad usage gets.
      EXPECT_EQ(r.err, "perpcal-notes: " + message + "\n");
      // Nothing is created where nothing was.
      struct stat st;
      // stat returns 0 when the file exists, so the note file must be there exactly when the row
      // made it; a reading command must not create it.
      EXPECT_EQ(::stat(dir.file(NOTES_FILE_NAME).c_str(), &st) == 0, row.notes);
    }
  }
}

TEST(Usage, MissingDirectoryExitsWithOne) {
  // The command line itself is right, hence status 1 and not 2. It also shows --dir accepted after
  // the command.
  const ToolRun r = run_tool({"list", "--dir", "/nonexistent/perpcal"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "perpcal-notes: cannot open directory /nonexistent/perpcal: No such file or directory\n");
}

}  // namespace
