// Notes typed in the calendar's note screen against the tool: add stores the
// bytes typing stores, and export, import into an empty directory and export
// again gives the same calendar and the same list.

#include <gtest/gtest.h>

#include <sstream>

#include "notes_tool/notes_tool.hpp"
#include "reliability/note_session.hpp"
#include "support/scratch_dir.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
// This is 2023-11-14 22:13:20 UTC, the DTSTAMP the last test looks for in the export. Each run
// gets the same time, so two exports cannot differ by their stamps.
constexpr std::time_t NOW = 1700000000;

struct ToolResult {
  int status;
  std::string out, err;
};

// Runs the tool in this process with its streams caught in strings. argv holds pointers into the
// strings of args, so args must be complete before the loop and stay unchanged until the tool
// returns.
ToolResult tool(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"perpcal-notes", "--dir", dir.path()});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int status = notes_tool_main(static_cast<int>(argv.size()), argv.data(), out, err, NOW);
  return {status, out.str(), err.str()};
}

// One note as typed in the calendar and as the same given to add.
struct Typed {
  int year, month, day;  // month 0-11; day 0: the month's cell without a day
  bool add_to_day;       // F3 on a day that has notes
  std::string hhmm;
  std::array<std::string, 4> lines;
  std::vector<std::string> add_args;
};

// The order counts: the plain March 15th note comes first, because the next two rows press F3,
// which needs a day that already has notes. The tests also state totals for these six rows ("6
// already there", "2 updated, 4 already there"), so a new row changes those numbers. In the third
// row, add gets one long text and has to break it after "concert at", 38 characters in, to match
// the two typed lines.
const std::vector<Typed>& typed_notes() {
  static const std::vector<Typed> notes = {
      {1992, 2, 15, false, "0930", {"Dentist", "", "", ""}, {"1992-03-15", "--time", "09:30", "Dentist"}},
      {1992, 2, 15, true, "", {"Call Anna, re: trip; bring \\ map", "", "Room 4", ""},
       {"1992-03-15", "Call Anna, re: trip; bring \\ map\n\nRoom 4"}},
      {1992, 2, 15, true, "1400",
       {"Pick up the tickets for the concert at", "the hall", "", ""},
       {"1992-03-15", "--time", "14:00", "Pick", "up the tickets for the concert at the hall"}},
      {1992, 2, 0, false, "", {"Rent due this month", "", "", ""}, {"1992-03", "Rent due this month"}},
      {1996, 1, 29, false, "0000", {"Leap", "day", "", ""}, {"1996-02-29", "--time", "00:00", "Leap\nday"}},
      {2985, 11, 31, false, "2359", {"The last minute", "", "", ""},
       {"2985-12-31", "--time", "23:59", "--", "The last minute"}},
  };
  return notes;
}

// Each note is a session of its own on the same directory, so a later one finds what the earlier
// ones saved.
void type_all(ScratchDir& dir) {
  PosixFileLayer files(dir.fd());
  for (const Typed& t : typed_notes()) {
    const auto keys = note_keys(t.hhmm, t.lines);
    // F3 must come before the note's own keys, since it answers the question the screen asks on a
    // day with notes.
    run_note_session(files, dir.fd(), t.year, t.month, t.day,
                     t.add_to_day ? std::vector<KeyEvent>{key_scan(scan::F3)} + keys : keys);
  }
}

TEST(TypedNotes, AddStoresTheBytesTypingStores) {
  ScratchDir typed("perpcal-typed"), added("perpcal-added");
  type_all(typed);
  // One run of add for each note, in the order they were typed; the files are compared byte for
  // byte, so another order would fail.
  for (const Typed& t : typed_notes()) {
    std::vector<std::string> args = {"add"};
    args.insert(args.end(), t.add_args.begin(), t.add_args.end());
    const ToolResult r = tool(added, args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(added.read(NOTES_FILE_NAME), typed.read(NOTES_FILE_NAME));
  EXPECT_EQ(added.read(INDEX_FILE_NAME), typed.read(INDEX_FILE_NAME));
}

TEST(TypedNotes, ExportImportExportIsTheSame) {
  ScratchDir typed("perpcal-typed"), imported("perpcal-imported");
  type_all(typed);
  const ToolResult exported = tool(typed, {"export", "--format", "ics"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The export is saved beside the typed notes and the import reads it from there, so the
  // importing directory starts out empty.
  typed.write("notes.ics", {exported.out.begin(), exported.out.end()});
  const ToolResult in = tool(imported, {"import", typed.file("notes.ics")});
  ASSERT_EQ(in.status, 0) << in.err;
  EXPECT_EQ(in.err, "");
  EXPECT_EQ(tool(imported, {"export", "--format", "ics"}).out, exported.out);
  EXPECT_EQ(tool(imported, {"list"}).out, tool(typed, {"list"}).out);
  EXPECT_EQ(tool(imported, {"check"}).status, 0);
  // And the same once more: nothing new.
  const ToolResult again = tool(imported, {"import", typed.file("notes.ics")});
  EXPECT_EQ(again.status, 0) << again.err;
  // All six events must be recognised as notes already stored; otherwise a repeated import would
  // double the calendar.
  EXPECT_NE(again.out.find("0 added, 0 updated, 6 already there"), std::string::npos) << again.out;
  EXPECT_EQ(tool(imported, {"export", "--format", "ics"}).out, exported.out);
}

TEST(TypedNotes, AnExportEditedElsewhereUpdatesItsNotesInPlace) {
  ScratchDir dir("perpcal-edited");
  type_all(dir);
  std::string ics = tool(dir, {"export", "--format", "ics"}).out;
  const Bytes before = dir.read(NOTES_FILE_NAME);
  // Another calendar changes one title and one time and writes its own stamp.
  auto replace = [&](const std::string& from, const std::string& to) {
    // Only the first match is replaced. The check keeps a missing text from reaching replace with
    // npos, which would throw; it leaves this lambda, not the whole test.
    const auto at = ics.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    ics.replace(at, from.size(), to);
  };
  replace("SUMMARY:Dentist\r\n", "SUMMARY:Dentist (moved)\r\n");
  replace("DTSTART:19960229T000000", "DTSTART:19960229T081500");
  // A changed stamp is not an update by itself: the counts below allow for two, the new title and
  // the new time.
  replace("DTSTAMP:20231114T221320Z", "DTSTAMP:20240101T000000Z");
  dir.write("edited.ics", {ics.begin(), ics.end()});
  const ToolResult r = tool(dir, {"import", dir.file("edited.ics")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0 added, 2 updated, 4 already there"), std::string::npos) << r.out;
  // An update rewrites the note's record where it stands; an appended copy would make the file
  // longer.
  EXPECT_EQ(dir.read(NOTES_FILE_NAME).size(), before.size());
  const std::string list = tool(dir, {"list"}).out;
  EXPECT_NE(list.find("1992-03-15 09:30\n    Dentist (moved)\n"), std::string::npos) << list;
  EXPECT_NE(list.find("1996-02-29 08:15\n    Leap\n    day\n"), std::string::npos) << list;
}

}  // namespace
