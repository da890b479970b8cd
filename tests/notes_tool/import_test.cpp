// import and delete over note files: hostile inputs, each event once however
// often or however far a run got, the state file, a full disk, and notes
// emptied in place.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <fstream>

#include "notes_tool/import_state.hpp"
#include "notes_tool/note_commands.hpp"
#include "notes_tool/sync_command.hpp"
#include "support/fault_file_layer.hpp"
#include "tool_fixture.hpp"

namespace {

// The body goes in as it stands, so it has to end its own lines: END:VCALENDAR follows directly,
// and a body without a final CRLF would run into it.
std::string calendar(const std::string& body) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// start is a whole property line without its line end, so a row can choose the parameters too
// (DTSTART;VALUE=DATE:..., DTSTART;TZID=...:...). extra holds complete lines, CRLF included.
// DTSTAMP is the same for all events made here, so a changed event differs from its first form by
// its content and not by a newer stamp.
std::string event(const std::string& uid, const std::string& start, const std::string& summary,
                  const std::string& extra = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\n" + start + "\r\nSUMMARY:" +
         summary + "\r\n" + extra + "END:VEVENT\r\n";
}

// Writes over the in.ics of an earlier call, so a second import in the same folder reads the same
// path. in.ics lies beside the note files and therefore shows up in dir.names().
ToolRun import_text(const ToolDir& dir, const std::string& text) {
  dir.write("in.ics", {text.begin(), text.end()});
  return run_tool({"--dir", dir.path(), "import", dir.file("in.ics")});
}

// The search goes on one character after a match, not after its end, so overlapping matches count:
// "\n\n" is found twice in "\n\n\n". An extra blank line in a listing thus raises the number of
// notes counted from it.
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A folder without an index has nothing to check; that is the state after a refused import into an
// empty folder. Otherwise the tool's own check command has to pass, and its report is shown if it
// does not.
void expect_sound(const ToolDir& dir) {
  if (!dir.exists(INDEX_FILE_NAME)) return;
  const ToolRun check = run_tool({"--dir", dir.path(), "check"});
  EXPECT_EQ(check.status, 0) << check.out;
}

// Exit status 1 does not mean that nothing came in: an event that was cut, had characters replaced
// or lost its repetition is stored, reported and still gives 1. Status and number of notes are
// therefore separate columns of the table.
TEST(Import, HostileInputs) {
  // 2 MiB of text in a single content line; the row that uses it expects the first 40 characters
  // as the first line of the note.
  const std::string huge(2 << 20, 'x');
  std::string many;
  // The month is i % 12 + 1, padded by hand to two digits. The last event has i = 9999, and 9999 %
  // 12 = 3, so it falls on 20240415T120000; that is the date the row looks for in the listing. The
  // 10,000 events share twelve days, which puts more than 800 notes on each of them.
  for (int i = 0; i < 10000; ++i)
    many += event("many-" + std::to_string(i) + "@test",
                  "DTSTART:2024" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) +
                      "15T120000",
                  "Event " + std::to_string(i));
  struct Row {
    const char* name;
    std::string input;
    int status;
    std::size_t notes;              // notes list shows afterwards
    std::vector<std::string> said;  // on standard error
    std::string listed;             // a piece of list's output
  } rows[] = {
      {"plain", calendar(event("a@t", "DTSTART;VALUE=DATE:20240301", "Fine")), 0, 1, {}, "2024-03-01\n    Fine\n"},
      {"no DTSTART", calendar("BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Nowhen\r\nEND:VEVENT\r\n"), 1, 0,
       {"\"Nowhen\"", "no DTSTART; not imported"}, ""},
      {"impossible date", calendar(event("b@t", "DTSTART:20230229T100000", "Leap")), 1, 0,
       {"'20230229T100000' is not a date"}, ""},
      {"bad time", calendar(event("b@t", "DTSTART:20230228T246000", "Late")), 1, 0,
       {"not a date and time"}, ""},
      {"year outside the calendar", calendar(event("c@t", "DTSTART:19000101", "Old")), 1, 0,
       {"year 1900 is outside"}, ""},
      {"unterminated", "BEGIN:VCALENDAR\r\n" + event("d@t", "DTSTART:20240301", "Whole") +
                           "BEGIN:VEVENT\r\nUID:e@t\r\nDTSTART:20240302\r\nSUMMARY:Cut",
       1, 1, {"\"Cut\"", "the input ends inside it", "VCALENDAR never ended"}, "    Whole\n"},
      {"a line of megabytes", calendar(event("f@t", "DTSTART:20240303", huge)), 1, 1,
       {"longer than a note's four lines and was cut"}, "    " + std::string(40, 'x') + "\n"},
      {"NUL bytes", calendar(event("g@t", "DTSTART:20240304", std::string("a\0b", 3))), 1, 1,
       {"1 character(s)"}, "    a?b\n"},
      {"invalid UTF-8", calendar(event("h@t", "DTSTART:20240305", "caf\xE9 \xC3\xA9t\xC3\xA9")), 1, 1,
       {"not UTF-8"}, "    caf? \xC3\xA9t\xC3\xA9\n"},
      {"no code page 437 form", calendar(event("i@t", "DTSTART:20240306", "\xE2\x82\xAC 5")), 1, 1,
       {"shown as '?'"}, "    ? 5\n"},
      {"unknown TZID", calendar(event("j@t", "DTSTART;TZID=Nowhere/Atlantis:20240307T101500", "Zone")),
       1, 1, {"'Nowhere/Atlantis' is unknown"}, "2024-03-07 10:15\n    Zone\n"},
      {"repeating", calendar(event("k@t", "DTSTART:20240308T090000", "Weekly", "RRULE:FREQ=WEEKLY\r\n")),
       1, 1, {"it repeats; imported once"}, "2024-03-08 09:00\n    Weekly\n"},
      {"same UID twice", calendar(event("l@t", "DTSTART:20240309", "One") + event("l@t", "DTSTART:20240310", "Two")),
       1, 1, {"\"Two\"", "same UID"}, "    One\n"},
      {"to-dos are not events", calendar(event("m@t", "DTSTART:20240311", "Event") +
                                         "BEGIN:VTODO\r\nUID:n@t\r\nSUMMARY:Todo\r\nEND:VTODO\r\n"),
       1, 1, {"1 VTODO component(s) are not events"}, "    Event\n"},
      {"not iCalendar at all", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 1, 0,
       {"line 1: a line that is not NAME:VALUE"}, ""},
      {"empty", "", 0, 0, {}, ""},
      {"escapes and folding", calendar("BEGIN:VEVENT\r\nUID:o@t\nDTSTART:20240312T080000\r\nSUMMARY:a\\, b\\;\r\n  c\r\n"
                                       "DESCRIPTION:one\\ntwo\\\\three\r\nEND:VEVENT\r\n"),
       0, 1, {}, "2024-03-12 08:00\n    a, b; c\n    one\n    two\\three\n"},
      {"10,000 events", calendar(many), 0, 10000, {}, "2024-04-15 12:00\n    Event 9999\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ToolDir dir;
    const ToolRun r = import_text(dir, row.input);
    EXPECT_EQ(r.status, row.status) << r.err;
    // Each piece is looked for by itself, so the order of the messages and the words around them
    // are left open.
    for (const std::string& said : row.said) EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    // A run that ends with 0 has to be silent on standard error, so a warning about a changed or
    // skipped event cannot hide behind a successful status.
    if (row.status == 0) {
      EXPECT_EQ(r.err, "");
    }
    const ToolRun list = run_tool({"--dir", dir.path(), "list"});
    // list puts an empty line between two notes and none after the last, so the notes are the
    // separators plus one: 9,999 separators for 10,000 events. An empty listing has no separator
    // and no note, hence the 0.
    EXPECT_EQ(count_of(list.out, "\n\n") + (list.out.empty() ? 0 : 1), row.notes);
    EXPECT_NE(list.out.find(row.listed), std::string::npos) << list.out.substr(0, 400);
    expect_sound(dir);
    // A second run adds nothing.
    const ToolRun again = import_text(dir, row.input);
    EXPECT_EQ(run_tool({"--dir", dir.path(), "list"}).out, list.out);
  }
}

// The two inputs fail for different reasons, and the system's own text for the error has to reach
// the user behind the path. The folder must still be empty afterwards: an unreadable input may not
// leave note, index or state files behind.
TEST(Import, AnInputThatCannotBeReadIsNamed) {
  ToolDir dir;
  for (const auto& [input, said] : {std::pair<std::string, std::string>{dir.path(), "Is a directory"},
                                    {dir.file("missing.ics"), "No such file or directory"}}) {
    const ToolRun r = run_tool({"--dir", dir.path(), "import", input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read " + input + ": " + said), std::string::npos) << r.err;
  }
  EXPECT_TRUE(dir.names().empty());
}

TEST(Import, AnInputLargerThanAnyCalendarIsRefusedBeforeItIsRead) {
  ToolDir dir;
  // A file says its size; a pipe is read only up to the limit.
  const std::string file = dir.file("huge.ics");
  // ftruncate sets the size without writing data, so the file claims 64 MiB and one byte,
  // 67,108,865 in all, at next to no cost. One byte over the limit also pins the limit itself.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, (off_t{64} << 20) + 1), 0);
  ::close(fd);
  const std::string fifo = dir.file("pipe.ics");
  ::signal(SIGPIPE, SIG_IGN);  // the writer outlives the reader's stop
  // The pipe has no size to ask for, so the import has to count what it reads. Opening a pipe for
  // writing blocks until a reader opens it, which is why the writer needs a thread of its own: it
  // waits there while the plain file is tried first.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int out = ::open(fifo.c_str(), O_WRONLY);
    if (out < 0) return;
    // 80 blocks of 1 MiB are more than the 64 MiB limit, so the reader has to stop before the
    // writer is through. The write that then fails ends the loop; with SIGPIPE not ignored it
    // would end the whole test program.
    const std::string block(1 << 20, 'x');
    for (int k = 0; k < 80; ++k)
      if (::write(out, block.data(), block.size()) < 0) break;  // the reader stopped
    ::close(out);
  });
  for (const std::string& input : {file, fifo}) {
    const ToolRun r = run_tool({"--dir", dir.path(), "import", input});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(input + " is larger than 64 MiB"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
  }
  // The writer can end because the import has opened the pipe and closed it again. Joining before
  // the loop would wait for a reader that does not come.
  writer.join();
  // Just the two inputs are left: the refusal comes before any note, index or state file is made.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"huge.ics", "pipe.ics"}));
}

// Without a UID the event has to be recognised by something else in it. The second run also
// returns 0: an event that is already there is not a reason to warn.
TEST(Import, EventsWithoutAUidStillComeInOnce) {
  ToolDir dir;
  const std::string text = calendar("BEGIN:VEVENT\r\nDTSTART:20240301\r\nSUMMARY:Anon\r\nEND:VEVENT\r\n");
  EXPECT_EQ(import_text(dir, text).status, 0);
  EXPECT_EQ(import_text(dir, text).status, 0);
  EXPECT_EQ(count_of(run_tool({"--dir", dir.path(), "list"}).out, "Anon"), 1u);
}

// Two events come in, one note is then changed here by deleting it, and both events change at
// their source. The first stays on its day and moves from 10:00 to 11:00, so its note is
// rewritten; the second meets a note that is no longer what the import wrote.
TEST(Import, AChangedEventUpdatesItsNoteUnlessTheNoteChangedToo) {
  ToolDir dir;
  ASSERT_EQ(import_text(dir, calendar(event("p@t", "DTSTART:20240301T100000", "First") +
                                      event("q@t", "DTSTART:20240302T100000", "Other"))).status, 0);
  ASSERT_EQ(run_tool({"--dir", dir.path(), "delete", "2024-03-02", "1"}).status, 0);
  const ToolRun r = import_text(dir, calendar(event("p@t", "DTSTART:20240301T110000", "First, later") +
                                              event("q@t", "DTSTART:20240302T100000", "Other, changed")));
  // The note deleted here is not overwritten: the changed event comes in beside it.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"Other, changed\""), std::string::npos) << r.err;
  // The changed event whose note was deleted counts as added, not as updated, and it alone is
  // named on standard error. That report is also what makes the status 1.
  EXPECT_NE(r.out.find("1 added, 1 updated"), std::string::npos) << r.out;
  EXPECT_EQ(run_tool({"--dir", dir.path(), "list"}).out,
            "2024-03-01 11:00\n    First, later\n\n2024-03-02 10:00\n    Other, changed\n");
  expect_sound(dir);
}

// An exported UID names a place in the calendar and not the folder it came from: in the Delete
// test further down, 1992-03-s17-n2 is the third note of 1992-03-15. The first note of that day
// therefore has the same UID in both folders here, and the UID alone must not be taken as proof
// that the event belongs to the note found at that place.
TEST(Import, AnExportOfOtherNotesNeverOverwritesTheNotesHere) {
  ToolDir there, here;
  ASSERT_EQ(run_tool({"--dir", there.path(), "add", "1992-03-15", "There"}).status, 0);
  ASSERT_EQ(run_tool({"--dir", here.path(), "add", "1992-03-15", "Here"}).status, 0);
  const ToolRun ics = run_tool({"--dir", there.path(), "export", "--format", "ics"});
  const ToolRun r = import_text(here, ics.out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(run_tool({"--dir", here.path(), "list"}).out, "1992-03-15\n    Here\n\n1992-03-15\n    There\n");
}

TEST(Import, AnExportedEventMovedToAnotherDayComesInOnItsNewDay) {
  ToolDir dir;
  ASSERT_EQ(run_tool({"--dir", dir.path(), "add", "1992-03-15", "--time", "09:00", "Moved"}).status, 0);
  std::string ics = run_tool({"--dir", dir.path(), "export", "--format", "ics"}).out;
  // The date is changed in the exported text, which leaves the UID naming a place on the 15th
  // while DTSTART says the 16th. The replacement is as long as the 23 characters it replaces, so
  // the line keeps its length.
  const auto at = ics.find("DTSTART:19920315T090000");
  ASSERT_NE(at, std::string::npos);
  ics.replace(at, 23, "DTSTART:19920316T090000");
  const ToolRun r = import_text(dir, ics);
  EXPECT_EQ(r.status, 1);
  // The old note stays on the 15th and the event is added on the 16th. The user is told, since the
  // note now stands twice and the old one may have to be deleted by hand.
  EXPECT_NE(r.err.find("moved to another day"), std::string::npos) << r.err;
  EXPECT_EQ(run_tool({"--dir", dir.path(), "list"}).out,
            "1992-03-15 09:00\n    Moved\n\n1992-03-16 09:00\n    Moved\n");
}

TEST(Import, ADamagedStateFileStopsTheImport) {
  ToolDir dir;
  ASSERT_EQ(import_text(dir, calendar(event("r@t", "DTSTART:20240301", "One"))).status, 0);
  const std::vector<std::uint8_t> notes = dir.read(NOTES_FILE_NAME);
  // Three kinds of damage: no header, an entry with too few fields, and a last line without its
  // line end, as a write that was cut short would leave it.
  for (const std::string& damaged : {std::string("garbage\n"), std::string(STATE_HEADER) + "\nr@t\t-\t2024\n",
                                    std::string(STATE_HEADER) + "\nno line end"}) {
    dir.write(STATE_FILE_NAME, {damaged.begin(), damaged.end()});
    // The event is new to the folder, so an import that went on in spite of the state file would
    // add a note. The unchanged bytes of the note file show that it stopped before storing
    // anything. Going on without the state would lose the record of what was already brought in.
    const ToolRun r = import_text(dir, calendar(event("s@t", "DTSTART:20240302", "Two")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot use"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read(NOTES_FILE_NAME), notes);
  }
}

TEST(ImportState, ANotesHashIsFnv1aOfItsStoredBytesButTheLink) {
  // State files written by earlier runs hold these hashes: the value is the
  // 64-bit FNV-1a of the record's bytes before and after its next pointer,
  // whether the notes are hashed one by one or several at a time.
  std::vector<NoteRecord> notes(41);
  // The notes differ from one another in each part that is hashed, so a batch that mixes up two
  // records gives a wrong value. The bytes above 0x7F would show a char that is widened with its
  // sign.
  for (std::size_t n = 0; n < notes.size(); ++n) {
    NoteRecord& note = notes[n];
    note.hour_text = {static_cast<char>('0' + n), ' '};
    note.minute_text = {'\x82', static_cast<char>(n)};
    std::memcpy(note.date_text.data(), "MAR 15,1992", NOTE_DATE_CHARS);
    note.next_note = static_cast<std::int32_t>(n * 179);  // not part of the hash
    // 7 and 256 have no common factor, so a byte value does not repeat within 256 places of a
    // note's text; a byte skipped or taken from the wrong place changes the hash. The factor 31
    // shifts the pattern from note to note.
    for (std::size_t i = 0; i < NOTE_LINES_CHARS; ++i)
      note.lines[i] = static_cast<char>((n * 31 + i * 7) % 256);
  }
  std::vector<std::uint64_t> expected;
  for (const NoteRecord& note : notes) {
    const NoteRecordBytes bytes = encode_note_record(note);
    // A plain byte-by-byte FNV-1a, kept apart from the code under test: start at the offset basis,
    // XOR the byte in first, then multiply by the prime modulo 2^64. Doing the two steps in the
    // other order would be FNV-1, which gives other values.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The next pointer is left out because it changes when a note is linked behind this one,
      // while the note's own content stays the same. The text starts right after the pointer, so
      // the two offsets enclose exactly its bytes.
      if (i >= NOTE_NEXT_OFFSET && i < NOTE_LINES_OFFSET) continue;
      hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
    expected.push_back(hash);
    EXPECT_EQ(note_content_hash(note), hash);
  }
  // Batches of 0 to 41 records: whatever number the batch function takes at once, there are sizes
  // that are a multiple of it and sizes that leave a remainder for it to finish. The empty batch
  // has to be accepted too.
  for (std::size_t count = 0; count <= notes.size(); ++count) {
    std::vector<const NoteRecord*> records;
    for (std::size_t n = 0; n < count; ++n) records.push_back(&notes[n]);
    std::vector<std::uint64_t> hashes(count);
    note_content_hashes(records.data(), count, hashes.data());
    EXPECT_EQ(hashes, std::vector<std::uint64_t>(expected.begin(), expected.begin() + count))
        << count << " at once";
  }
}

// The entries hold the values that are hard to store as text: a tab, a percent sign and a line end
// inside a UID, an empty recurrence id beside one that is a bare "-", and a hash with all bits
// set. The file has five line ends, two besides those of the three entries; an unescaped line end
// in the second UID would make it six.
TEST(ImportState, ReadsBackWhatItWrites) {
  NoteState state;
  state.entries.push_back({"plain@x", "", 1992, 3, 17, 179, 0x0123456789abcdefULL, 42,
                           StateEntry::Status::done, 0});
  state.entries.push_back({"odd\tuid 100%\n", "-", 2985, 12, 0, 0, 1, 2, StateEntry::Status::updating, 3});
  state.entries.push_back({"x", "20240101T000000Z", 1985, 1, 41, 358, ~0ULL, 0, StateEntry::Status::adding, 0});
  NoteState back;
  std::string problem;
  ASSERT_TRUE(parse_note_state(format_note_state(state), back, problem)) << problem;
  ASSERT_EQ(back.entries.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(back.entries[k].uid, state.entries[k].uid);
    EXPECT_EQ(back.entries[k].recurrence_id, state.entries[k].recurrence_id);
    EXPECT_EQ(back.entries[k].offset, state.entries[k].offset);
    EXPECT_EQ(back.entries[k].note_hash, state.entries[k].note_hash);
    EXPECT_EQ(back.entries[k].status, state.entries[k].status);
    EXPECT_EQ(back.entries[k].old_note_hash, state.entries[k].old_note_hash);
  }
  // Each entry is one line.
  EXPECT_EQ(count_of(format_note_state(state), "\n"), 5u);
}

// A disk that fills after some writes, then space again: whole notes only, and
// the second run brings in the rest, each event once.
TEST(Import, AFullDiskThenARunAgainGivesEveryEventOnce) {
  // Twelve events on three days, four on each (i % 3 + 1 gives 1 to 3), so a failure can fall
  // between the notes of one day as well as between days.
  std::string events;
  for (int i = 0; i < 12; ++i)
    events += event("full-" + std::to_string(i), "DTSTART:2024030" + std::to_string(i % 3 + 1), "Event " + std::to_string(i));
  // The failing write moves on by one in each round, each in a fresh folder, so that the run is
  // interrupted at one point after another. Once the import makes fewer writes than fail_at,
  // nothing fails, the status is 0 and the loop ends; 30 is just an upper bound.
  for (int fail_at = 1; fail_at <= 30; ++fail_at) {
    SCOPED_TRACE("writes fail from " + std::to_string(fail_at));
    ToolDir dir;
    const std::string text = calendar(events);
    dir.write("in.ics", {text.begin(), text.end()});
    PosixFileLayer real(dir.fd());
    FaultFileLayer faults(real);
    faults.fail_write(fail_at, ENOSPC, true, true);
    ToolOptions options;
    options.dir = dir.path();
    options.input_file = dir.file("in.ics");
    std::istringstream in;
    std::ostringstream out, err;
    // Called directly and not through run_tool, because the faulty file layer has to be handed in.
    const int status = run_import(dir.fd(), options, in, out, err, &faults);
    if (status == 0) break;
    EXPECT_NE(err.str().find("No space left on device"), std::string::npos) << err.str();
    // The files have to be sound right after the failure, before a second run could repair them.
    expect_sound(dir);
    const ToolRun again = run_tool({"--dir", dir.path(), "import", dir.file("in.ics")});
    EXPECT_EQ(again.status, 0) << again.err;
    const std::string list = run_tool({"--dir", dir.path(), "list"}).out;
    // The line end belongs to the text searched for: without it "Event 1" would also be found in
    // "Event 10" and "Event 11". A count of 0 is a lost event, 2 is one that was brought in again.
    for (int i = 0; i < 12; ++i)
      EXPECT_EQ(count_of(list, "Event " + std::to_string(i) + "\n"), 1u) << list;
    expect_sound(dir);
  }
}

// Updates that a failed write stops are named and counted, as adds are.
TEST(Import, UpdatesThatAFailedWriteStoppedAreCountedAsNotImported) {
  // Three notes to update and one event to add, with writes failing from the second on. One update
  // gets through; the two other updates and the new event make the 3 that are reported and counted
  // as skipped.
  ToolDir dir;
  std::string before, after;
  for (int i = 0; i < 3; ++i) {
    before += event("up-" + std::to_string(i), "DTSTART:20240301", "Old " + std::to_string(i));
    after += event("up-" + std::to_string(i), "DTSTART:20240301", "New " + std::to_string(i));
  }
  after += event("up-new", "DTSTART:20240302", "Added");
  ASSERT_EQ(import_text(dir, calendar(before)).status, 0);
  const std::string text = calendar(after);
  dir.write("in.ics", {text.begin(), text.end()});
  PosixFileLayer real(dir.fd());
  FaultFileLayer faults(real);
  faults.fail_write(2, EIO, true);  // the second update and everything after it
  ToolOptions options;
  options.dir = dir.path();
  options.input_file = dir.file("in.ics");
  std::istringstream in;
  std::ostringstream out, err;
  EXPECT_EQ(run_import(dir.fd(), options, in, out, err, &faults), 1);
  EXPECT_NE(err.str().find("3 event(s) were not imported"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "imported " + dir.file("in.ics") + ": 0 added, 1 updated, 0 already there, 3 skipped\n");
  const ToolRun again = run_tool({"--dir", dir.path(), "import", dir.file("in.ics")});
  EXPECT_EQ(again.status, 0) << again.err;
  // The second run finds the one finished update already there, so it must have been recorded
  // although the first run failed. The rest is made up for: 2 updates and 1 addition.
  EXPECT_NE(again.out.find("1 added, 2 updated, 1 already there, 0 skipped"), std::string::npos) << again.out;
  expect_sound(dir);
}

// The same calendar in dir as in.ics to import, and as vdir_file in a vdir
// to sync with.
bool write_event_sources(const ToolDir& dir, const std::string& text, const char* vdir_file) {
  dir.write("in.ics", {text.begin(), text.end()});
  // The folder has to exist before vdir_file, whose path lies in it, can be written. A second call
  // for the same dir returns false, since the folder is there already.
  if (::mkdirat(dir.fd(), "vdir", 0700) != 0) return false;
  dir.write(vdir_file, {text.begin(), text.end()});
  return true;
}

// A first import or sync that records nothing leaves no state file of its own;
// a state file that was there before keeps what it held.
TEST(WriteCommands, AFailedFirstRunLeavesNoStateFileOfItsOwn) {
  const std::string text = calendar(event("s@t", "DTSTART:19920315", "Event"));
  enum class Setup { empty, day_damaged };
  const struct {
    const char* name;
    bool sync;
    Setup setup;
    bool earlier_import;  // a state file is there before the run
  } rows[] = {
      {"import, the note write refused, in an empty folder", false, Setup::empty, false},
      {"import, the event's day damaged", false, Setup::day_damaged, false},
      {"import, the note write refused, after an earlier import", false, Setup::empty, true},
      {"sync, the note write refused, in an empty folder", true, Setup::empty, false},
      {"sync, the note write refused, after an earlier import", true, Setup::empty, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The sources lie in a folder of their own, so dir holds just the files of the set-up and
    // those that the command makes.
    ToolDir dir, elsewhere;
    ASSERT_TRUE(write_event_sources(elsewhere, text, "vdir/s.ics"));
    if (row.setup == Setup::day_damaged) {
      NoteFilesBuilder notes;
      // The note has to be on the event's day, 15 March, so the builder's month 2 counts from 0.
      // The chain of that day is then broken, and the event has no place where it could be linked.
      notes.add(1992, 2, 15, "  ", "  ", {"Kept"});
      // The day's first note points past the end of the note file.
      notes.set_next(0, 10 * static_cast<std::int32_t>(NOTE_RECORD_SIZE));
      notes.write(dir);
    }
    std::string state_before;
    if (row.earlier_import) {
      // Another UID on another day, imported without faults, gives the folder a real state file.
      // Its bytes are kept to be compared with those after the failed run.
      const std::string other = calendar(event("earlier@t", "DTSTART:19920314", "Earlier"));
      dir.write("earlier.ics", {other.begin(), other.end()});
      ASSERT_EQ(run_tool({"--dir", dir.path(), "import", dir.file("earlier.ics")}).status, 0);
      const std::vector<std::uint8_t> bytes = dir.read(STATE_FILE_NAME);
      state_before.assign(bytes.begin(), bytes.end());
    }
    // Taken after the whole set-up, so earlier.ics and the files of the earlier import count as
    // found and not as made by the run.
    const std::vector<std::string> before = dir.names();
    PosixFileLayer real(dir.fd());
    FaultFileLayer faults(real);
    // With the damaged day nothing is made to fail here: that run has to fail by itself, on the
    // chain that leads out of the file.
    if (row.setup == Setup::empty) faults.fail_write(1, EIO, true);
    ToolOptions options;
    options.dir = dir.path();
    options.input_file = elsewhere.file("in.ics");
    options.sync_dir = elsewhere.file("vdir");
    std::istringstream in;
    std::ostringstream out, err;
    const int status = row.sync ? run_sync(dir.fd(), options, out, err, TOOL_TEST_NOW, &faults)
                                : run_import(dir.fd(), options, in, out, err, &faults);
    EXPECT_EQ(status, 1) << err.str();
    EXPECT_NE(out.str().find(row.sync ? "0 notes written" : "0 added"), std::string::npos)
        << out.str();
    // Equal names cover both cases: after a first run no state file may have appeared, and after
    // an earlier import the state file must not have been removed with the failed run's other
    // traces.
    EXPECT_EQ(dir.names(), before) << err.str();
    if (row.earlier_import) {
      const std::vector<std::uint8_t> bytes = dir.read(STATE_FILE_NAME);
      const std::string state(bytes.begin(), bytes.end());
      // A sync adds the vdir it tried to the state; the import's entries stay.
      if (row.sync) {
        // What the sync adds has to come after the earlier text, which therefore must be found
        // unchanged at the start of the file.
        EXPECT_EQ(state.substr(0, state_before.size()), state_before);
      } else {
        EXPECT_EQ(state, state_before);
      }
    }
  }
}

// A command that is refused, or finds nothing to store, leaves no note file of
// its own making behind; a folder's files that were there stay as they were.
TEST(WriteCommands, ARefusedCommandLeavesTheFolderAsItFoundIt) {
  enum class Setup { empty, notes_a_directory, notes_another_users_link, notes_a_dangling_link, index_only };
  const std::string one_event = calendar(event("w@t", "DTSTART:19920315", "Event"));
  // IN and VDIR stand for paths in a folder that does not exist until the row runs; they are
  // replaced when the arguments are put together. Nothing creates the vdir, so the sync rows name
  // a folder that is not there.
  const struct {
    const char* name;
    Setup setup;
    std::vector<std::string> command;
  } rows[] = {
      {"delete in an empty folder", Setup::empty, {"delete", "1992-03-15", "1"}},
      {"delete beside an index alone", Setup::index_only, {"delete", "1992-03-15", "1"}},
      {"sync with nothing on either side", Setup::empty, {"sync", "VDIR"}},
      {"add through a directory", Setup::notes_a_directory, {"add", "1992-03-15", "x"}},
      {"import through a directory", Setup::notes_a_directory, {"import", "IN"}},
      {"add through another user's link", Setup::notes_another_users_link, {"add", "1992-03-15", "x"}},
      {"sync through another user's link", Setup::notes_another_users_link, {"sync", "VDIR"}},
      {"add through a link to nothing", Setup::notes_a_dangling_link, {"add", "1992-03-15", "x"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ToolDir dir, elsewhere;
    elsewhere.write("in.ics", {one_event.begin(), one_event.end()});
    // A directory has the name of the note file: the name is taken, but it cannot be opened for
    // writing.
    if (row.setup == Setup::notes_a_directory) {
      ASSERT_EQ(::mkdirat(dir.fd(), NOTES_FILE_NAME, 0700), 0);
    }
    // An index made by a builder without notes, and no note file beside it.
    if (row.setup == Setup::index_only) dir.write(INDEX_FILE_NAME, NoteFilesBuilder().index_bytes());
    // The link's target exists, so opening it would work; the refusal has to come from who owns
    // the link. AT_SYMLINK_NOFOLLOW gives away the link itself and not its target. Changing an
    // owner takes privileges, so without them this row is skipped and the others still run.
    if (row.setup == Setup::notes_another_users_link) {
      elsewhere.write("target", {});
      ASSERT_EQ(::symlinkat(elsewhere.file("target").c_str(), dir.fd(), NOTES_FILE_NAME), 0);
      if (::fchownat(dir.fd(), NOTES_FILE_NAME, 65534, 65534, AT_SYMLINK_NOFOLLOW) != 0) {
        std::printf("%s: skipped, files of another user cannot be made here\n", row.name);
        continue;
      }
    }
    // Opening with O_CREAT through such a link would make the file in the other folder, where
    // dir.names() does not show it. The error text expected below is what proves that the link was
    // not followed that way.
    if (row.setup == Setup::notes_a_dangling_link) {
      ASSERT_EQ(::symlinkat(elsewhere.file("missing").c_str(), dir.fd(), NOTES_FILE_NAME), 0);
    }
    const std::vector<std::string> before = dir.names();
    std::vector<std::string> args = {"--dir", dir.path()};
    for (const std::string& word : row.command)
      args.push_back(word == "IN" ? elsewhere.file("in.ics") : word == "VDIR" ? elsewhere.file("vdir") : word);
    const ToolRun r = run_tool(args);
    EXPECT_EQ(dir.names(), before) << r.err;
    // In an empty folder the status is left open: those rows include a sync that has nothing to
    // do, which need not be a failure.
    if (row.setup != Setup::empty) {
      EXPECT_EQ(r.status, 1) << r.err;
    }
    if (row.setup == Setup::notes_a_dangling_link) {
      EXPECT_NE(r.err.find("cannot open " + dir.path() + "/notes.d$t: No such file or directory"),
                std::string::npos) << r.err;
    }
  }
}

// The real files, one of which loses its name at the first flush: taken away or
// renamed by another program while a command writes to it.
class NameLostAtFirstFlush : public PosixFileLayer {
 public:
  // Keeps the pointer and not a copy of the name, so the name has to outlive the object; the test
  // passes the file name constants.
  NameLostAtFirstFlush(int dir_fd, const char* name, bool renamed)
      : PosixFileLayer(dir_fd), name_(name), renamed_(renamed) {}
  // The real flush comes first and its result is returned unchanged, so the command sees no error.
  // An open file stays usable after its name is gone, and later writes succeed as well: only a
  // look at the name itself can reveal the loss.
  int sync(int handle) override {
    const int err = PosixFileLayer::sync(handle);
    // Once is enough, and which file is being flushed does not matter. Without the flag a later
    // flush would also take away a file that was made anew under the name.
    if (!lost_) {
      lost_ = true;
      if (renamed_) ::renameat(directory_fd_, name_, directory_fd_, "moved");
      else ::unlinkat(directory_fd_, name_, 0);
    }
    return err;
  }

 private:
  const char* name_;
  bool renamed_;
  bool lost_ = false;
};

// A writing command whose note file lost its name while it wrote stored nothing
// that a later run finds: it says so and fails instead of telling success.
TEST(WriteCommands, ANoteFileThatLosesItsNameMeanwhileIsAFailure) {
  enum class Command { add, remove, import, sync };
  const struct {
    const char* name;
    Command command;
    const char* file;
    bool renamed;
  } rows[] = {
      {"add, the note file removed", Command::add, NOTES_FILE_NAME, false},
      {"add, the index renamed", Command::add, INDEX_FILE_NAME, true},
      {"delete, the index removed", Command::remove, INDEX_FILE_NAME, false},
      {"import, the note file renamed", Command::import, NOTES_FILE_NAME, true},
      {"import, the index renamed", Command::import, INDEX_FILE_NAME, true},
      {"sync, the note file removed", Command::sync, NOTES_FILE_NAME, false},
  };
  const std::string text = calendar(event("n@t", "DTSTART:19920315", "Event"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ToolDir dir, elsewhere;
    ASSERT_TRUE(write_event_sources(elsewhere, text, "vdir/n.ics"));
    // delete needs a note to empty; the other commands start in an empty folder and make their
    // files themselves.
    if (row.command == Command::remove) {
      ASSERT_EQ(run_tool({"--dir", dir.path(), "add", "1992-03-15", "x"}).status, 0);
    }
    // Made after the set-up, so the first flush it sees is one of the command under test.
    NameLostAtFirstFlush files(dir.fd(), row.file, row.renamed);
    ToolOptions options;
    options.dir = dir.path();
    options.date_text = "1992-03-15";
    options.words = {"Event"};
    options.note_number = 1;
    options.input_file = elsewhere.file("in.ics");
    options.sync_dir = elsewhere.file("vdir");
    std::istringstream in;
    std::ostringstream out, err;
    // A value that no command is expected to return, so a case that ran nothing would not pass for
    // a failure of the command.
    int status = -1;
    switch (row.command) {
      case Command::add: status = run_add(dir.fd(), options, in, out, err, &files); break;
      case Command::remove: status = run_delete(dir.fd(), options, out, err, &files); break;
      case Command::import: status = run_import(dir.fd(), options, in, out, err, &files); break;
      case Command::sync:
        status = run_sync(dir.fd(), options, out, err, TOOL_TEST_NOW, &files);
        break;
    }
    EXPECT_EQ(status, 1) << out.str();
    // Standard output has to stay empty, unlike after a failed write, where the counts are still
    // printed: no line may tell of a note stored or emptied.
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(dir.file(row.file) + ": file no longer in the directory"),
              std::string::npos)
        << err.str();
    // The import's event is not recorded as brought in: the next run finds the
    // note it wrote, which no index reaches now, and links it, once.
    if (row.command == Command::import && std::string(row.file) == INDEX_FILE_NAME) {
      const ToolRun again = run_tool({"--dir", dir.path(), "import", elsewhere.file("in.ics")});
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(count_of(run_tool({"--dir", dir.path(), "list"}).out, "    Event\n"), 1u);
      expect_sound(dir);
    }
  }
}

TEST(Delete, EmptiesInPlaceAndKeepsTheOtherUids) {
  ToolDir dir;
  for (const char* text : {"one", "two", "three"})
    ASSERT_EQ(run_tool({"--dir", dir.path(), "add", "1992-03-15", text}).status, 0);
  const std::string before = run_tool({"--dir", dir.path(), "export", "--format", "ics"}).out;
  // The size must not change: the record is emptied where it stands, so the records behind it keep
  // their offsets.
  const std::size_t size = dir.read(NOTES_FILE_NAME).size();
  const ToolRun r = run_tool({"--dir", dir.path(), "delete", "1992-03-15", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "emptied note 2 of 1992-03-15: two\n");
  EXPECT_EQ(dir.read(NOTES_FILE_NAME).size(), size);
  EXPECT_EQ(run_tool({"--dir", dir.path(), "list"}).out, "1992-03-15\n    one\n\n1992-03-15\n    three\n");
  // "two" has a t as well and would be found if its text were still there.
  EXPECT_EQ(run_tool({"--dir", dir.path(), "search", "t"}).out, "1992-03-15\n    three\n");
  const std::string after = run_tool({"--dir", dir.path(), "export", "--format", "ics"}).out;
  // Two events are left, and n2 is still one of them: it is "three", counted from 0, with the
  // emptied note keeping its place as n1. Numbering the remaining notes anew would make it n1, and
  // other calendars would take it for another event.
  EXPECT_EQ(count_of(after, "BEGIN:VEVENT"), 2u);
  EXPECT_NE(after.find("UID:1992-03-s17-n2@perpcal-notes"), std::string::npos);
  EXPECT_EQ(count_of(before, "UID:1992-03-s17-n2@perpcal-notes"), 1u);
  // Numbers follow list: "three" is now the second.
  EXPECT_EQ(run_tool({"--dir", dir.path(), "delete", "1992-03-15", "2"}).out,
            "emptied note 2 of 1992-03-15: three\n");
  // Two of the three notes are emptied by now, so the day counts 1 note; emptied records are not
  // part of the numbers a user gives.
  const ToolRun none = run_tool({"--dir", dir.path(), "delete", "1992-03-15", "2"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("1992-03-15 has 1 note(s), no note 2"), std::string::npos) << none.err;
  expect_sound(dir);
}

// A time without text is a note, stored as the note screen stores a time typed
// alone, whether the text is left out or given empty.
TEST(Add, ATimeAloneIsANote) {
  // The same command in two folders, once without the text argument and once with an empty one.
  // Comparing the bytes of both files shows that the two are stored alike, beyond what list would
  // print.
  ToolDir left_out, empty;
  const ToolRun r = run_tool({"--dir", left_out.path(), "add", "1992-03-15", "--time", "09:30"});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(run_tool({"--dir", empty.path(), "add", "1992-03-15", "--time", "09:30", ""}).status, 0);
  EXPECT_EQ(run_tool({"--dir", left_out.path(), "list"}).out, "1992-03-15 09:30\n");
  EXPECT_EQ(left_out.read(NOTES_FILE_NAME), empty.read(NOTES_FILE_NAME));
  EXPECT_EQ(left_out.read(INDEX_FILE_NAME), empty.read(INDEX_FILE_NAME));
}

// add refuses where import would shorten the text or put in '?'. The table stands at the limits: a
// note holds 4 lines of 40, so 161 characters are one too many, as is a fifth line; 1984 and 2986
// lie just outside the years 1985 to 2985.
TEST(Add, RefusesWhatItCannotStoreWhole) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } rows[] = {
      {{"1992-03-15", std::string(161, 'x')}, "does not fit"},
      {{"1992-03-15", "a\nb\nc\nd\ne"}, "does not fit"},
      {{"1992-03-15", "\xE2\x82\xAC"}, "code page 437"},
      {{"1992-03-15", "\xFF"}, "not valid UTF-8"},
      {{"1984-12-31", "x"}, "year 1984 is outside"},
      {{"2986-01-01", "x"}, "year 2986 is outside"},
      {{"1993-02-29", "x"}, "does not exist"},
      {{"1992-13-01", "x"}, "no month 13"},
      {{"1992-3-1", "x"}, "is not YYYY-MM-DD"},
      {{"1992-03-15", "--time", "24:00", "x"}, "is not HH:MM"},
      {{"1992-03-15", "--time", "9:30", "x"}, "is not HH:MM"},
      {{"1992-03-15", ""}, "nothing to add"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.said);
    ToolDir dir;
    std::vector<std::string> args = {"--dir", dir.path(), "add"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const ToolRun r = run_tool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
    // The arguments have to be judged before a file is opened for writing, or the refusal would
    // leave empty note files in a new folder.
    EXPECT_TRUE(dir.names().empty());
  }
}

}  // namespace
