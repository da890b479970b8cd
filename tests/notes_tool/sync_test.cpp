// perpcal-notes sync on real files: note files built as the calendar writes
// them, a vdir of .ics files, both changed between runs as a phone and the
// calendar would.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "notes_tool/event_note.hpp"
#include "sample_notes.hpp"
#include "tool_fixture.hpp"

namespace {

// Drives the note tool's main function inside the test process and judges a run by its exit
// status, its messages and the bytes left on disk. A typical sync test fills notes or vdir, syncs
// once so that the pairs of note and file are recorded, changes one side or both, then syncs
// again. That first run matters: a missing file counts as a removal only once its pair is on
// record. The record lies among the note files, so wiping vdir does not lose it. The two EventNote
// tests leave the tool out and call read_event_file on text they build.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}
// Copies byte for byte, as text_of does the other way, so CRLF line ends survive and files can be
// compared exactly.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A phone's event: an end, an alarm, categories, an attendee and a property
// of its own, none of which a note holds.
const std::string PHONE_EVENT =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\n"
    "BEGIN:VEVENT\r\nUID:phone-1\r\nDTSTAMP:20240101T080000Z\r\n"
    "DTSTART:19920320T090000\r\nDTEND:19920320T100000\r\n"
    "SUMMARY:Team meeting\r\nDESCRIPTION:Room 4\\nBring the slides\r\n"
    "CATEGORIES:WORK\r\nATTENDEE;CN=Anna:mailto:anna@example.org\r\n"
    "X-PHONE-COLOUR:blue\r\n"
    "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nDESCRIPTION:Soon\r\nEND:VALARM\r\n"
    "END:VEVENT\r\nEND:VCALENDAR\r\n";

// The same file made a to-do, which no note stands for.
const std::string PHONE_TASK =
    "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:phone-1\r\nSUMMARY:Buy milk\r\nEND:VTODO\r\n"
    "END:VCALENDAR\r\n";

// GoogleTest builds a new fixture for each test, so both directories and the sync state start out
// empty every time.
class SyncTest : public ::testing::Test {
 protected:
  // Holds the index file, the notes file and, after a sync, perpcal-notes.state with the recorded
  // pairs.
  ToolDir notes;
  ToolDir vdir;

  // Options in extra come after the DIR because --force is known only behind the sync command; put
  // before it, it is an unknown option. In these tests status 0 means the run had nothing to
  // report, 1 that something was left, cut, in conflict or stopped, and 2 a bad command line.
  ToolRun sync(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--dir", notes.path(), "sync", vdir.path()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_tool(args);
  }
  std::string list() { return run_tool({"--dir", notes.path(), "list"}).out; }
  // Keyed by file name, so two snapshots compare equal whatever order the directory lists its
  // entries in.
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> all;
    for (const std::string& name : vdir.names()) all[name] = text_of(vdir.read(name));
    return all;
  }
  // Changes line n (0-3) of the note at offset as the calendar's note screen would.
  void edit_note(std::int32_t offset, std::size_t n, const std::string& text) {
    // Goes round the tool: the record is decoded, changed and put back in the same place, so its
    // offset and its link to the day's next note stay as they were. The offset must be the start
    // of a record, and text must fit in NOTE_LINE_CHARS, as nothing here shortens it.
    std::vector<std::uint8_t> all = notes.read(NOTES_FILE_NAME);
    NoteRecordBytes bytes;
    std::memcpy(bytes.data(), all.data() + offset, NOTE_RECORD_SIZE);
    NoteRecord record = decode_note_record(bytes);
    // The whole line is zeroed first; otherwise a shorter text would leave the tail of the old one
    // behind it. An empty text therefore clears the line.
    std::fill_n(record.lines.begin() + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS, '\0');
    std::memcpy(record.lines.data() + n * NOTE_LINE_CHARS, text.data(), text.size());
    bytes = encode_note_record(record);
    std::memcpy(all.data() + offset, bytes.data(), NOTE_RECORD_SIZE);
    notes.write(NOTES_FILE_NAME, all);
  }
  // The phone makes its synced event a to-do; the next sync names it once.
  void turn_event_into_task() {
    // The event must have been synced before this call, so that the file belongs to a recorded
    // pair. The sync in here is the one that meets the change and returns 1; callers then check
    // the runs after it, which are quiet unless something else changes.
    vdir.write("phone-1.ics", bytes_of(PHONE_TASK));
    const ToolRun aside = sync();
    EXPECT_EQ(aside.status, 1);
    EXPECT_NE(aside.err.find("phone-1.ics holds no event; left as it is"), std::string::npos)
        << aside.err;
  }
  void expect_sound() {
    const ToolRun check = run_tool({"--dir", notes.path(), "check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
};

TEST_F(SyncTest, NotesGoOutAndASecondRunChangesNothing) {
  NoteFilesBuilder b;
  build_sample_notes(b);
  b.write(notes);
  const ToolRun first = sync();
  EXPECT_EQ(first.status, 0) << first.err;
  // Snapshot of the first run's files, used both to show that the second run rewrites nothing and
  // to fill the second vdir further down.
  const auto written = files();
  EXPECT_EQ(written.size(), 9u);
  for (const auto& [name, text] : written) {
    // Each file is named after the UID export gives the note.
    const std::string uid = name.substr(0, name.size() - 4);
    EXPECT_NE(name.find("@perpcal-notes.ics"), std::string::npos) << name;
    EXPECT_NE(text.find("\r\nUID:" + uid + "\r\n"), std::string::npos) << text;
  }
  // The exact bytes stay, stamp included, so that nothing is uploaded again.
  const ToolRun second = sync();
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.out.find("0 files and 0 notes written"), std::string::npos) << second.out;
  EXPECT_EQ(files(), written);
  // Another calendar's copy of the folder becomes the same notes.
  ToolDir elsewhere;
  // elsewhere starts without notes, so this run fills it from the files. The run against
  // other_vdir then meets the same events, under the same names, in a folder it has not seen
  // before; only that second status is checked.
  const ToolRun back = run_tool({"--dir", elsewhere.path(), "sync", vdir.path()});
  ToolDir other_vdir;
  for (const auto& [name, text] : written) other_vdir.write(name, bytes_of(text));
  const ToolRun copy = run_tool({"--dir", elsewhere.path(), "sync", other_vdir.path()});
  EXPECT_EQ(copy.status, 0) << copy.err;
  const std::string here = list();
  const std::string there = run_tool({"--dir", elsewhere.path(), "list"}).out;
  // What the formats cannot carry differs: a day-less note lands on the 1st,
  // and times the calendar would not show are blank.
  for (const char* same : {"Call Anna, re: trip; bring \\ map", "Room 4", "Second note, same day",
                           "Leap day, line three only", "and the \\ long table"}) {
    EXPECT_NE(here.find(same), std::string::npos) << same;
    EXPECT_NE(there.find(same), std::string::npos) << same << "\n" << there;
  }
  expect_sound();
}

TEST_F(SyncTest, EventsComeInAndAChangedNoteKeepsWhatItCannotHold) {
  vdir.write("phone-1.ics", bytes_of(PHONE_EVENT));
  const ToolRun in = sync();
  EXPECT_EQ(in.status, 0) << in.err;
  // SUMMARY fills the note's first line, and the \n in DESCRIPTION splits it over the next two.
  EXPECT_NE(list().find("1992-03-20 09:00\n    Team meeting\n    Room 4\n    Bring the slides"),
            std::string::npos)
      << list();
  // Reading an event in must not rewrite its file, though the note holds neither its end, its
  // alarm nor its attendee.
  EXPECT_EQ(text_of(vdir.read("phone-1.ics")), PHONE_EVENT);
  // The note changes its summary in the calendar: only that line and the stamp change.
  edit_note(0, 0, "Team meeting moved");
  const ToolRun out = sync();
  EXPECT_EQ(out.status, 0) << out.err;
  std::string expected = PHONE_EVENT;
  // 20 is the length of "SUMMARY:Team meeting", 8 for the name and colon plus 12 for the text; the
  // stamp below is 8 + 16 = 24. The new stamp is TOOL_TEST_NOW, which run_tool passes as the
  // current time, so the whole file can be compared byte for byte.
  expected.replace(expected.find("SUMMARY:Team meeting"), 20, "SUMMARY:Team meeting moved");
  expected.replace(expected.find("DTSTAMP:20240101T080000Z"), 24, "DTSTAMP:20231114T221320Z");
  EXPECT_EQ(text_of(vdir.read("phone-1.ics")), expected);
  // The tool's own write must not look like a phone's change to the next run, or the stamp would
  // move again.
  EXPECT_EQ(sync().status, 0);
  EXPECT_EQ(text_of(vdir.read("phone-1.ics")), expected);
}

TEST_F(SyncTest, AnEventThatDoesNotFitStaysWholeInItsFile) {
  const std::string long_event =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:long\r\n"
      "DTSTART;VALUE=DATE:19920401\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Choir\r\n"
      "DESCRIPTION:one\\ntwo\\nthree\\nfour\\nfive\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  vdir.write("long.ics", bytes_of(long_event));
  const ToolRun in = sync();
  // The summary takes one of the four lines, which leaves three for the description: "four" and
  // "five" do not fit. The loss is reported with status 1 on this run only; the next one returns
  // 0.
  EXPECT_EQ(in.status, 1);
  EXPECT_NE(in.err.find("text beyond four lines"), std::string::npos) << in.err;
  EXPECT_NE(in.err.find("a recurrence"), std::string::npos) << in.err;
  EXPECT_NE(list().find("Choir\n    one\n    two\n    three\n"), std::string::npos) << list();
  // Nothing was cut on this side's file, run after run.
  EXPECT_EQ(sync().status, 0);
  EXPECT_EQ(text_of(vdir.read("long.ics")), long_event);
  // The note's summary changes: the description the note could not hold stays.
  edit_note(0, 0, "Choir practice");
  EXPECT_EQ(sync().status, 0);
  const std::string after = text_of(vdir.read("long.ics"));
  EXPECT_NE(after.find("SUMMARY:Choir practice\r\n"), std::string::npos) << after;
  // Only the property behind the edited line is rewritten. Building DESCRIPTION from the note
  // again would cut the file down to the three lines the note holds.
  EXPECT_NE(after.find("DESCRIPTION:one\\ntwo\\nthree\\nfour\\nfive\r\n"), std::string::npos);
  EXPECT_NE(after.find("RRULE:FREQ=WEEKLY\r\n"), std::string::npos);
}

TEST_F(SyncTest, AChangeOnBothSidesKeepsBoth) {
  vdir.write("phone-1.ics", bytes_of(PHONE_EVENT));
  ASSERT_EQ(sync().status, 0);
  // Both edits fall between the same two runs, so each side differs from what the first sync
  // recorded and neither can simply replace the other.
  edit_note(0, 0, "Meeting, calendar text");
  std::string theirs = PHONE_EVENT;
  theirs.replace(theirs.find("SUMMARY:Team meeting"), 20, "SUMMARY:Meeting, phone text");
  vdir.write("phone-1.ics", bytes_of(theirs));
  const ToolRun both = sync();
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("conflict"), std::string::npos) << both.err;
  const std::string listed = list();
  EXPECT_NE(listed.find("Meeting, calendar text"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Meeting, phone text"), std::string::npos) << listed;
  const auto all = files();
  ASSERT_EQ(all.size(), 2u);
  int calendar_text = 0, phone_text = 0;
  for (const auto& [name, text] : all) {
    // The comma tells who wrote the line: the tool escapes it when it writes a note's text, while
    // the phone's file keeps its bare comma because it is not rewritten.
    calendar_text += text.find("SUMMARY:Meeting\\, calendar text") != std::string::npos;
    phone_text += text.find("SUMMARY:Meeting, phone text") != std::string::npos;
    EXPECT_NE(text.find("BEGIN:VALARM"), std::string::npos) << name;  // kept on both
  }
  EXPECT_EQ(calendar_text, 1);
  EXPECT_EQ(phone_text, 1);
  // Both versions must be recorded as pairs of their own by now, or the conflict would come up
  // again and add copies on every run.
  const ToolRun again = sync();
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("0 files and 0 notes written"), std::string::npos) << again.out;
  expect_sound();
}

TEST_F(SyncTest, RemovalsAreCarriedOverAndAnEmptiedFolderStopsTheRun) {
  NoteFilesBuilder b;
  // Month 2 is March, as add counts months from 0. Days 15, 16 and 17 get slots 17, 18 and 19,
  // since slot_of_day goes by January's grid, where 1 January 1992, a Wednesday, is in cell 3: 3 +
  // 14 = 17. The s numbers in the file names below are these slots.
  b.add(1992, 2, 15, "10", "00", {"One", nullptr, nullptr, nullptr});
  b.add(1992, 2, 16, "10", "00", {"Two", nullptr, nullptr, nullptr});
  b.add(1992, 2, 17, "10", "00", {"Three", nullptr, nullptr, nullptr});
  b.write(notes);
  ASSERT_EQ(sync().status, 0);
  // Taken after the first sync, so any later difference in the notes file would come from the run
  // that has to stop.
  const std::vector<std::uint8_t> before = notes.read(NOTES_FILE_NAME);
  // A wiped folder empties nothing.
  const auto saved = files();
  vdir.clear();
  const ToolRun stopped = sync();
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("--force"), std::string::npos) << stopped.err;
  EXPECT_EQ(notes.read(NOTES_FILE_NAME), before);
  EXPECT_TRUE(vdir.names().empty());
  for (const auto& [name, text] : saved) vdir.write(name, bytes_of(text));
  // One event deleted on the phone empties its note; one note emptied here
  // removes its file.
  ::unlink(vdir.file("1992-03-s17-n0@perpcal-notes.ics").c_str());
  // With the saved bytes back in place the other two pairs look untouched, so the missing s17
  // file, the note "One", is the only change to carry over.
  const ToolRun removed = sync();
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_NE(removed.out.find(": 0 files and 0 notes written, 1 note emptied\n"), std::string::npos)
      << removed.out;
  EXPECT_EQ(list().find("One"), std::string::npos) << list();
  EXPECT_NE(list().find("Two"), std::string::npos);
  // 179 is the offset of "Two": notes are appended in order, so the second starts one record after
  // the first. Emptying "One" did not move it, as an emptied note keeps its place in the file.
  for (std::size_t n = 0; n < 4; ++n) edit_note(179, n, "");
  // Read again after the edits, because edit_note saves to disk each time; an older copy written
  // back would undo the cleared lines.
  std::vector<std::uint8_t> all = notes.read(NOTES_FILE_NAME);
  std::memcpy(all.data() + 179, "    ", 4);  // the time blank too: an emptied note
  notes.write(NOTES_FILE_NAME, all);
  const ToolRun emptied = sync();
  EXPECT_EQ(emptied.status, 0) << emptied.err;
  EXPECT_NE(emptied.out.find(": 0 files and 0 notes written, 1 file removed\n"), std::string::npos)
      << emptied.out;
  // Slot 19 is 17 March, the note "Three", the only pair left for the forced run to empty.
  EXPECT_EQ(vdir.names(), std::vector<std::string>{"1992-03-s19-n0@perpcal-notes.ics"});
  // With --force a wiped folder does empty the notes.
  vdir.clear();
  const ToolRun forced = sync({"--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.out.find(", 1 note emptied\n"), std::string::npos) << forced.out;
  EXPECT_TRUE(vdir.names().empty()) << forced.out;
  EXPECT_EQ(list().find("Three"), std::string::npos) << list();
  expect_sound();
}

TEST_F(SyncTest, AFolderThatDoesNotExistIsMadeOnlyToWriteIntoIt) {
  const std::string folder = vdir.file("calendar");
  // The fixture's sync always names vdir itself, which exists; here the target is a folder inside
  // it that may not.
  auto sync_to = [&](const std::string& path) {
    return run_tool({"--dir", notes.path(), "sync", path});
  };
  // Nothing to write: no folder.
  const ToolRun nothing = sync_to(folder);
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  EXPECT_FALSE(vdir.exists("calendar"));
  NoteFilesBuilder b;
  b.add(1992, 2, 15, "10", "00", {"One", nullptr, nullptr, nullptr});
  b.add(1992, 2, 16, "10", "00", {"Two", nullptr, nullptr, nullptr});
  b.write(notes);
  // The folder is given with a slash at its end here and without one afterwards. If the two
  // spellings counted as different folders, the pairs recorded now would not be found by the next
  // run.
  const ToolRun first = sync_to(folder + "/");
  EXPECT_EQ(first.status, 0) << first.err;
  ASSERT_TRUE(vdir.exists("calendar"));
  // Known under the same name as a folder that was there from the start.
  const ToolRun quiet = sync_to(folder);
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_NE(quiet.out.find(": 0 files and 0 notes written\n"), std::string::npos) << quiet.out;
  // Gone altogether (not mounted, say): the run stops and makes nothing.
  vdir.clear();
  const ToolRun stopped = sync_to(folder);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("nothing was changed"), std::string::npos) << stopped.err;
  EXPECT_FALSE(vdir.exists("calendar"));
  EXPECT_NE(list().find("Two"), std::string::npos);
  // A folder that cannot be made is named, and the notes stay.
  ::chmod(vdir.path().c_str(), 0500);
  const ToolRun refused = sync_to(folder);
  ::chmod(vdir.path().c_str(), 0700);
  // Root is not held back by mode 0500, so the refusal is checked only for other users. The mode
  // is restored before any check, which lets the directory be used and removed again whatever the
  // outcome.
  if (::geteuid() != 0) {
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot write"), std::string::npos) << refused.err;
  }
  EXPECT_NE(list().find("One"), std::string::npos);
}

TEST_F(SyncTest, FilesNoNoteCanStandForAreLeftAndNamed) {
  const struct {
    const char* name;
    // Null makes the whole file a to-do instead of an event.
    const char* event;  // the lines inside VEVENT
    const char* message;
  } cases[] = {
      {"nostart.ics", "UID:a\r\nSUMMARY:x\r\n", "has no start"},
      {"baddate.ics", "UID:b\r\nDTSTART:19921345T250000\r\nSUMMARY:x\r\n",
       "has a start that cannot be read"},
      {"early.ics", "UID:c\r\nDTSTART:19840101T100000\r\nSUMMARY:x\r\n", "starts in 1984, outside the calendar's 1985-2985"},
      {"todo.ics", nullptr, "holds no event"},
  };
  for (const auto& c : cases) {
    const std::string text =
        c.event == nullptr ? "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"
                           : std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n") + c.event +
                                 "END:VEVENT\r\nEND:VCALENDAR\r\n";
    vdir.write(c.name, bytes_of(text));
  }
  const ToolRun run = sync();
  EXPECT_EQ(run.status, 1);
  for (const auto& c : cases) {
    // The message has to follow the file name after a single space, so a message given for another
    // file does not pass. The cases cover a missing start, month 13 with day 45 and hour 25, a
    // year just before the first one allowed, and a file without an event.
    EXPECT_NE(run.err.find(std::string(c.name) + " " + c.message), std::string::npos)
        << c.name << "\n" << run.err;
  }
  EXPECT_EQ(list(), "");
  // Said once: the files are remembered as set aside, and left as they are.
  const ToolRun again = sync();
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(vdir.names().size(), 4u);
}

TEST_F(SyncTest, ASymbolicLinkIsNamedOnceAndNeverFollowed) {
  ToolDir outside;
  outside.write("event.ics", bytes_of(PHONE_EVENT));
  // The link leads to an event that would come in without trouble as a plain file, so being a link
  // is the only reason for it to stay out.
  ASSERT_EQ(::symlink(outside.file("event.ics").c_str(), vdir.file("link.ics").c_str()), 0);
  const ToolRun first = sync();
  EXPECT_EQ(first.status, 1);
  EXPECT_NE(first.err.find("link.ics is a symbolic link, not an event file; left as it is"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(list(), "");
  const ToolRun again = sync();
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
  // A note's own file turned into a link: the note stays, and its change is
  // not written through the link.
  NoteFilesBuilder b;
  b.add(1992, 2, 15, "10", "00", {"One", nullptr, nullptr, nullptr});
  b.write(notes);
  // Gives the note its own file and records the pair; replacing that file by a link then counts as
  // a change to a known file rather than a new entry.
  ASSERT_EQ(sync().status, 0);
  const std::string own = "1992-03-s17-n0@perpcal-notes.ics";
  ASSERT_TRUE(vdir.exists(own));
  ::unlink(vdir.file(own).c_str());
  ASSERT_EQ(::symlink(outside.file("event.ics").c_str(), vdir.file(own).c_str()), 0);
  // This run meets the link for the first time. The edit after it gives the tool something to
  // write there, so the link is named again and the status is 1 once more.
  EXPECT_EQ(sync().status, 1);
  edit_note(0, 0, "One changed");
  const ToolRun changed = sync();
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find(own + " is a symbolic link"), std::string::npos) << changed.err;
  EXPECT_NE(list().find("One changed"), std::string::npos) << list();
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it and report the file outside. A link
  // replaced by a regular file would show up here.
  ASSERT_EQ(::lstat(vdir.file(own).c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(text_of(outside.read("event.ics")), PHONE_EVENT);
  expect_sound();
}

TEST_F(SyncTest, AFileThatNoLongerHoldsAnEventIsNeverWrittenOver) {
  vdir.write("phone-1.ics", bytes_of(PHONE_EVENT));
  ASSERT_EQ(sync().status, 0);
  turn_event_into_task();
  EXPECT_NE(list().find("Team meeting"), std::string::npos);
  edit_note(0, 0, "Team meeting moved");
  const ToolRun changed = sync();
  EXPECT_EQ(changed.status, 1);
  // The edited note stays in the calendar while the to-do keeps its bytes. This is reported once:
  // the next run returns 0 and still writes nothing.
  EXPECT_NE(changed.err.find("is not written there"), std::string::npos) << changed.err;
  EXPECT_EQ(text_of(vdir.read("phone-1.ics")), PHONE_TASK);
  EXPECT_EQ(sync().status, 0);
  EXPECT_EQ(text_of(vdir.read("phone-1.ics")), PHONE_TASK);
}

// A note emptied here while its file changed into something no note can stand
// for: the change wins over the removal, on this run and on every later one.
TEST_F(SyncTest, AFileChangedIntoNoEventOutlivesItsEmptiedNote) {
  vdir.write("phone-1.ics", bytes_of(PHONE_EVENT));
  ASSERT_EQ(sync().status, 0);
  // No sync runs between this removal and the change of the file, so the sync inside
  // turn_event_into_task meets both at once. The loop then shows that later runs do not carry the
  // removal out after all.
  ASSERT_EQ(run_tool({"--dir", notes.path(), "delete", "1992-03-20", "1"}).status, 0);
  turn_event_into_task();
  for (int run = 0; run < 2; ++run) {
    const ToolRun again = sync();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.find("removed"), std::string::npos) << again.out;
    ASSERT_TRUE(vdir.exists("phone-1.ics"));
    EXPECT_EQ(text_of(vdir.read("phone-1.ics")), PHONE_TASK);
  }
  EXPECT_EQ(list(), "");
}

TEST_F(SyncTest, ADamagedStateOrABadCommandLineChangesNothing) {
  vdir.write("phone-1.ics", bytes_of(PHONE_EVENT));
  ASSERT_EQ(sync().status, 0);
  std::string state = text_of(notes.read("perpcal-notes.state"));
  // The mark with its tab is five characters long, so pair + 5 is the first character of the
  // offset field.
  const std::size_t pair = state.find("pair\t");
  ASSERT_NE(pair, std::string::npos) << state;
  state.replace(pair + 5, 1, "x");  // the note's offset is no number any more
  notes.write("perpcal-notes.state", bytes_of(state));
  const std::vector<std::uint8_t> before = notes.read(NOTES_FILE_NAME);
  // Takes the header of PHONE_EVENT up to its UID and goes on with a new event. With a readable
  // state this event would become a note, so the unchanged notes file shows that the run stopped
  // before taking anything in.
  vdir.write("phone-2.ics", bytes_of(PHONE_EVENT.substr(0, PHONE_EVENT.find("UID:")) +
                                     "UID:phone-2\r\nDTSTART:19920321T090000\r\n"
                                     "SUMMARY:Other\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
  const ToolRun damaged = sync();
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("is not a sync entry; nothing was changed"), std::string::npos)
      << damaged.err;
  EXPECT_EQ(notes.read(NOTES_FILE_NAME), before);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } usages[] = {
      {{"sync"}, "sync needs the DIR"},
      {{"sync", "a", "b"}, "unexpected argument 'b'"},
      {{"sync", "a", "--year", "1992"}, "not taken by sync"},
      {{"--force", "sync", "a"}, "unknown option '--force'"},
  };
  for (const auto& usage : usages) {
    const ToolRun run = run_tool(usage.args);
    // Status 2 keeps a wrong command line apart from a run that went ahead and had something to
    // report. An option that sync does not take gets a different message from one that is not
    // known at all.
    EXPECT_EQ(run.status, 2) << usage.message;
    EXPECT_NE(run.err.find(usage.message), std::string::npos) << run.err;
  }
}

TEST(EventNote, ZonedAndUniversalStartsBecomeLocalTime) {
  const char* old = std::getenv("TZ");
  // The value is copied before setenv, which may overwrite or free the memory getenv pointed to.
  // After that old serves only as a null test, so that an unset TZ is unset again at the end
  // instead of being left empty.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TZ", "Europe/Berlin", 1);
  ::tzset();
  // Berlin is one hour ahead of UTC on 15 March 1992, so 23:00Z becomes 0:00 on the 16th. On 1
  // July New York is at UTC-4 and Berlin at UTC+2: 8:00 there is 12:00 UTC and 14:00 here. A zone
  // name that cannot be resolved leaves the clock time at 8:00 and is entered in cut; a start
  // without a zone is taken as local as it stands.
  const struct {
    const char* start;
    int day, hour, minute;
    bool cut;
  } cases[] = {
      {"DTSTART:19920315T230000Z", 16, 0, 0, false},
      {"DTSTART;TZID=America/New_York:19920701T080000", 1, 14, 0, false},
      {"DTSTART;TZID=\"America/New_York\":19920701T080000", 1, 14, 0, false},
      {"DTSTART;TZID=Nowhere/Atlantis:19920701T080000", 1, 8, 0, true},
      {"DTSTART;TZID=../../etc/passwd:19920701T080000", 1, 8, 0, true},
      {"DTSTART:19920701T080000", 1, 8, 0, false},
  };
  for (const auto& c : cases) {
    const EventReading reading = read_event_file(
        std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:z\r\n") + c.start +
        "\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    ASSERT_TRUE(reading.usable) << c.start << reading.problem;
    EXPECT_EQ(reading.fields.day, c.day) << c.start;
    EXPECT_EQ(reading.fields.hour, c.hour) << c.start;
    EXPECT_EQ(reading.fields.minute, c.minute) << c.start;
    EXPECT_EQ(!reading.cut.empty(), c.cut) << c.start;
  }
  if (old != nullptr) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST(EventNote, TextIsLaidOutAsTheNoteScreenShowsIt) {
  // Long text is broken at spaces: eight times "word" makes 39 characters and fits, a ninth would
  // make 44 and starts the next line. A wrapped summary uses up lines the description would have
  // had, so "three" is dropped where the summary takes two. Empty lines and leading spaces in a
  // description are kept.
  const struct {
    const char* summary;
    const char* description;
    std::array<const char*, 4> lines;
    // True when text is lost, by a character turned into '?' or by a line past the fourth;
    // wrapping alone loses nothing.
    bool cut;
  } cases[] = {
      {"Dentist", "", {"Dentist", "", "", ""}, false},
      {"Caf\xC3\xA9 \xE2\x82\xAC", "", {"Caf\xC3\xA9 ?", "", "", ""}, true},  // no euro sign
      {"Folded\\, escaped\\; text", "a\\nb\\N\\nd", {"Folded, escaped; text", "a", "b", ""}, true},
      {"x", "\\n  indented", {"x", "", "  indented", ""}, false},
      {"A summary that is longer than forty characters", "",
       {"A summary that is longer than forty", "characters", "", ""}, false},
      {"A summary that is longer than forty characters", "one\\ntwo\\nthree",
       {"A summary that is longer than forty", "characters", "one", "two"}, true},
      {"x", "word word word word word word word word word word", 
       {"x", "word word word word word word word word", "word word", ""}, false},
  };
  for (const auto& c : cases) {
    // A start with a date only keeps the time zone out of these cases.
    const EventReading reading = read_event_file(
        std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:z\r\nDTSTART;VALUE=DATE:19920101\r\n"
                    "SUMMARY:") + c.summary + "\r\nDESCRIPTION:" + c.description +
        "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    for (std::size_t n = 0; n < 4; ++n)
      EXPECT_EQ(reading.fields.lines[n], c.lines[n]) << c.summary << " line " << n;
    EXPECT_EQ(!reading.cut.empty(), c.cut) << c.summary;
  }
}

TEST_F(SyncTest, WaitsForACalendarWithANoteScreenOpenThenGivesUp) {
  NoteFilesBuilder b;
  b.add(1992, 2, 15, "10", "00", {"One", nullptr, nullptr, nullptr});
  b.write(notes);
  // Opened without O_CREAT, so the builder must have written the index file first. A flock lock
  // belongs to the open file, not to the process, so the tool's own open of the index is held off
  // here just as it would be by a separate calendar.
  const int held = ::open(notes.file(INDEX_FILE_NAME).c_str(), O_RDWR);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Returns only once the tool has given up, as the lock is held until the close after it.
  const ToolRun run = sync();
  ::close(held);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("notes are in use"), std::string::npos) << run.err;
  EXPECT_TRUE(vdir.names().empty());
}

}  // namespace
