// The note screen over a scripted console: what it shows, what it stores, and
// that the caller's screen and cursor come back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pages/note_lines.hpp"
#include "notes/note_test_fixture.hpp"
#include "support/fault_file_layer.hpp"
#include "support/golden.hpp"

namespace {

// Queues every key in advance on a console that records a frame for each key awaited, runs the
// note screen to its end, then checks the frames, the messages, the stored records and the
// caller's screen. The NoteScreen tests work through real files in a NoteDir, while the NoteLines
// tests call the line editor directly on a record in memory. Frame numbers count waits, so adding
// or removing a key in a script shifts each later index used with it. Months are 0-based here,
// which makes March 2.
constexpr int MAR = 2;
const char* const DAY_PROMPT = DAY_PROMPT_TEXT;

void seed_note(NoteDir& dir, const char* day, const std::string& hhmm,
               const std::array<std::string, 4>& lines) {
  // The flag is worked out before anything is written, so the first note seeded in a fresh
  // directory passes false and later ones pass true. It looks only at whether the notes file has
  // content, not at the day, so seed a single day per directory through this helper.
  const bool has_day = dir.exists(NOTES_FILE_NAME) && !dir.read(NOTES_FILE_NAME).empty();
  ::seed_note(dir, 1992, MAR, day, hhmm, lines, has_day);
}

// A console showing a frame, for a golden comparison.
struct FrameConsole : ScriptedConsole {
  // Copies the flat, row-major cells of the frame into a live console, because the golden
  // comparison takes a console and not a frame.
  explicit FrameConsole(const RecordingConsole::Frame& frame) {
    for (int r = 0; r < SCREEN_ROWS; ++r)
      for (int c = 0; c < SCREEN_COLS; ++c) screen_cell(r, c) = frame.cells[r * SCREEN_COLS + c];
  }
};

// Draws the expected screen afresh on a second console instead of keeping a copy from before the
// visit. Pass the same day text the visit was given, since it decides both the cells drawn and the
// cursor column expected.
void expect_caller_screen_back(const RecordingConsole& console, const char* day) {
  RecordingConsole reference;
  draw_caller_screen(reference, day);
  EXPECT_TRUE(console.cells() == reference.cells()) << "the caller's screen was not put back";
  EXPECT_EQ(console.cursor_row(), VISIT_ROW);
  EXPECT_EQ(console.cursor_col(), visit_col(day));
}

TEST(NoteScreen, FirstUseReportsBothFilesThenTakesTheNewDaysNote) {
  NoteDir dir;
  RecordingConsole console;
  // The two Enters answer one message for each file; the remaining keys type 10:15 and the four
  // lines, the third left empty.
  const VisitResult r =
      visit_day(console, dir.files(), 1992, MAR, "15",
                repeat_key(scan::ENTER, 2) + note_keys("1015", {"hello", "world", "", "end"}));
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.keys_left, 0u);
  // The lower bound is fatal because the next two checks index the list; the exact count comes
  // after them, so an extra message still fails once the first two have been compared.
  ASSERT_GE(console.messages.size(), 2u);
  EXPECT_EQ(console.messages[0], message_open(INDEX_FILE_NAME));
  EXPECT_EQ(console.messages[1], message_open(NOTES_FILE_NAME));
  EXPECT_EQ(console.messages.size(), 2u);
  // The last prompt answered was the second message, with Enter.
  EXPECT_EQ(r.result, scan::ENTER);

  // Waits 0-1: the messages; 2-5: hour and minute; 6: the first key of line 1.
  ASSERT_GT(console.frames.size(), 6u);
  EXPECT_TRUE(matches_golden(FrameConsole(console.frames[6]), "notes_window_new_day.golden"));

  const std::vector<NoteRecord> notes = notes_in(dir);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(time_of(notes[0]), "10:15");
  EXPECT_EQ(std::string(notes[0].date_text.data(), NOTE_DATE_CHARS), "MAR 15,1992");
  EXPECT_EQ(line_of(notes[0], 0), "hello");
  EXPECT_EQ(line_of(notes[0], 1), "world");
  EXPECT_EQ(line_of(notes[0], 2), "");
  EXPECT_EQ(line_of(notes[0], 3), "end");
  expect_caller_screen_back(console, "15");
}

TEST(NoteScreen, ANewDayWithBothFilesFoundReturnsZero) {
  NoteDir dir;
  // Seeding the 15th creates both files while the 20th stays without notes. The visit below
  // therefore meets neither a file message nor the day prompt, and its script starts straight at
  // the hour.
  seed_note(dir, "15", "0900", {"first", "", "", ""});
  RecordingConsole console;
  const VisitResult r =
      visit_day(console, dir.files(), 1992, MAR, "20", note_keys("0800", {"x", "", "", ""}));
  ASSERT_TRUE(r.returned);
  EXPECT_TRUE(console.messages.empty());
  EXPECT_EQ(r.result, 0);
}

TEST(NoteScreen, ReadsTheDayUnderTheCallersCursor) {
  struct Row {
    const char* name;
    // The third cell matters as much as the digits: it shows that reading stops at the box side or
    // gap and takes nothing beyond it.
    std::array<std::uint8_t, 3> cells;  // at VISIT_COL, +1, +2
    int col;                            // passed to the note screen
    const char* date;
  };
  // A single digit ends up right-aligned in the date, so '5' gives "MAR  5". In the third row the
  // '1' after the gap must not be joined to the 5, and in the last row blank cells still open the
  // window, with a blank day.
  const Row rows[] = {
      {"two digits, on the first", {'1', '5', 0xB3}, VISIT_COL, "MAR 15,1992"},
      {"one digit before a box side", {'5', 0xB3, ' '}, VISIT_COL, "MAR  5,1992"},
      {"one digit before a gap", {'5', ' ', '1'}, VISIT_COL, "MAR  5,1992"},
      {"an empty cell, on its second position", {' ', ' ', 0xB3}, VISIT_COL + 1, "MAR   ,1992"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NoteDir dir;
    RecordingConsole console;
    draw_caller_screen(console, "  ");
    for (int i = 0; i < 3; ++i) console.screen_cell(VISIT_ROW, VISIT_COL + i).character = row.cells[i];
    // Taken after the three cells are overwritten, so the final comparison covers the altered
    // cells too.
    const ScreenBuffer before = console.cells();
    console.push_all(repeat_key(scan::ENTER, 2) + note_keys("1200", {"day", "", "", ""}));
    // Only the year and month are filled in; the day in the expected date has to come from the
    // screen cells.
    NoteKey key;
    key.year = 1992;
    key.month = MAR;
    open_day_notes(console, dir.files(), chrono_year_grid(1992), key, row.col, VISIT_ROW);
    // Wait 2 is the hour field: the window's date line shows the day read.
    ASSERT_GT(console.frames.size(), 2u);
    EXPECT_EQ(frame_chars(console.frames[2], 11, 27, NOTE_DATE_CHARS), row.date);
    const std::vector<NoteRecord> notes = notes_in(dir);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(std::string(notes[0].date_text.data(), NOTE_DATE_CHARS), row.date);
    EXPECT_TRUE(console.cells() == before);
    EXPECT_EQ(console.cursor_row(), VISIT_ROW);
    EXPECT_EQ(console.cursor_col(), row.col);
  }
}

TEST(NoteScreen, TextOfNoDayTouchesNoFileAndLeavesTheScreen) {
  NoteDir dir;
  // Wraps the real files to log the calls made, so an empty log shows that no file was even looked
  // for, which checking the directory afterwards could not.
  FaultFileLayer files(dir.files());
  RecordingConsole console;
  const VisitResult r = visit_day(console, files, 1992, MAR, "ab", {});
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(files.calls().empty());
  expect_caller_screen_back(console, "ab");
}

// Three notes on the 15th, for the prompt's keys.
class ExistingDay : public ::testing::Test {
 protected:
  // Seeding order is chain order, so the notes lie in the file as records 0, 1 and 2. A failed
  // ASSERT here keeps the test body from running on a half-built chain.
  void SetUp() override {
    seed_note(dir, "15", "0900", {"first", "of the", "fifteenth", ""});
    seed_note(dir, "15", "1230", {"second", "", "", "last"});
    seed_note(dir, "15", "1800", {"third", "", "", ""});
    ASSERT_EQ(notes_in(dir).size(), 3u);
  }
  NoteDir dir;
};

TEST_F(ExistingDay, F3AddsANoteAtTheEndOfTheChainWithEmptyLines) {
  RecordingConsole console;
  const VisitResult r = visit_day(console, dir.files(), 1992, MAR, "15",
                                  std::vector<KeyEvent>{key_scan(scan::F3)} +
                                      note_keys("2000", {"fourth", "", "", ""}));
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.keys_left, 0u);
  ASSERT_EQ(console.messages.size(), 1u);
  EXPECT_EQ(console.messages[0], DAY_PROMPT);
  EXPECT_EQ(r.result, scan::F3);
  // Wait 5 is line 1: the lines start as underscores, nothing of the last note.
  ASSERT_GT(console.frames.size(), 5u);
  for (int n = 0; n < 4; ++n)
    EXPECT_EQ(frame_chars(console.frames[5], 14 + n, 20, 40), std::string(40, '_'));

  const std::vector<NoteRecord> notes = notes_in(dir);
  ASSERT_EQ(notes.size(), 4u);
  // Links are byte offsets into the notes file: the third note must now point at the fourth
  // record, which starts at 3 * NOTE_RECORD_SIZE, and 0 marks the end of the chain.
  EXPECT_EQ(notes[2].next_note, static_cast<std::int32_t>(3 * NOTE_RECORD_SIZE));
  EXPECT_EQ(notes[3].next_note, 0);
  EXPECT_EQ(time_of(notes[3]), "20:00");
  EXPECT_EQ(std::string(notes[3].date_text.data(), NOTE_DATE_CHARS), "MAR 15,1992");
  // "fourth" fills positions 0 to 5, hence the loop below starts at 6. The underscores shown on
  // screen must not reach the record.
  EXPECT_EQ(line_of(notes[3], 0), "fourth");
  // Positions never typed stay 0.
  for (std::size_t i = 6; i < NOTE_LINES_CHARS; ++i) EXPECT_EQ(notes[3].lines[i], 0) << i;
  expect_caller_screen_back(console, "15");
}

TEST_F(ExistingDay, EveryOtherKeyWalksTheNotesInOrderForUpdate) {
  struct Row {
    const char* name;
    std::uint8_t key;
    int result;
  };
  // Esc walks the notes like the other two keys but is reported as 0, not as its own scan code.
  const Row rows[] = {{"F4", scan::F4, scan::F4}, {"Esc", scan::ESC, 0}, {"Enter", scan::ENTER, scan::ENTER}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes index_before = dir.read(INDEX_FILE_NAME);
    const Bytes notes_before = dir.read(NOTES_FILE_NAME);
    RecordingConsole console;
    // Each note: hour, minute, four lines; the second note's time is changed.
    const std::vector<KeyEvent> keep = repeat_key(scan::ENTER, 6);
    // Six Enters leave a note as it is: hour, minute and four lines. For the second note the four
    // digits of 1330 fill both time fields without an Enter, so only the four lines still need
    // one.
    const VisitResult r = visit_day(
        console, dir.files(), 1992, MAR, "15",
        std::vector<KeyEvent>{key_scan(row.key)} + keep +
            (key_text("1330") + repeat_key(scan::ENTER, 4)) + keep);
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.keys_left, 0u);
    EXPECT_EQ(r.result, row.result);

    // Waits: 0 the prompt, then per note 2 time waits (Enter each) and 4 line
    // waits; the second note's time takes 4 keys. Line 1 of each note shows its lines.
    ASSERT_EQ(console.frames.size(), 1u + 6 + 8 + 6);
    const RecordingConsole::Frame& first = console.frames[3];
    const RecordingConsole::Frame& second = console.frames[1 + 6 + 4];
    const RecordingConsole::Frame& third = console.frames[1 + 6 + 8 + 2];
    EXPECT_EQ(frame_chars(first, 14, 20, 12), "first_______");
    EXPECT_EQ(frame_chars(first, 15, 20, 8), "of the__");
    EXPECT_EQ(frame_chars(first, 16, 20, 10), "fifteenth_");
    EXPECT_EQ(frame_chars(first, 10, 27, 5), "09:00");
    EXPECT_EQ(frame_chars(second, 14, 20, 7), "second_");
    EXPECT_EQ(frame_chars(second, 17, 20, 5), "last_");
    EXPECT_EQ(frame_chars(second, 10, 27, 5), "13:30");
    EXPECT_EQ(frame_chars(third, 14, 20, 6), "third_");
    EXPECT_EQ(frame_chars(third, 11, 27, NOTE_DATE_CHARS), "MAR 15,1992");
    if (row.key == scan::F4) {
      EXPECT_TRUE(matches_golden(FrameConsole(first), "notes_window_walk.golden"));
    }

    // Rewritten in place: the index is untouched, only the second note's time changed.
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), index_before);
    const std::vector<NoteRecord> notes = notes_in(dir);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(time_of(notes[0]), "09:00");
    EXPECT_EQ(time_of(notes[1]), "13:30");
    EXPECT_EQ(time_of(notes[2]), "18:00");
    // The time is the first four bytes of a record, so the second note's lies at offset
    // NOTE_RECORD_SIZE. Comparing the whole file also catches a changed link, a touched neighbour
    // or an appended record.
    Bytes expected = notes_before;
    std::memcpy(&expected[NOTE_RECORD_SIZE], "1330", 4);
    EXPECT_EQ(dir.read(NOTES_FILE_NAME), expected);
    expect_caller_screen_back(console, "15");

    // Put the second note's time back for the next row.
    std::memcpy(&expected[NOTE_RECORD_SIZE], "1230", 4);
    // Without this the next row would start from 13:30, and typing 1330 again would look the same
    // as writing nothing.
    dir.write(NOTES_FILE_NAME, expected);
  }
}

TEST(NoteLines, UpAndDownMoveBetweenLinesAndKeepWhatWasTyped) {
  struct Row {
    const char* name;
    std::vector<KeyEvent> keys;
    std::array<const char*, 4> lines;
    std::vector<int> rows_visited;  // the screen row of each line edited, in order
  };
  const auto T = [](const char* s) { return key_text(s); };
  // One-key vectors, not bare events, so they join with + to the vectors key_text returns.
  const std::vector<KeyEvent> UP{key_scan(scan::UP)}, DOWN{key_scan(scan::DOWN)},
      ENTER{key_scan(scan::ENTER)}, ESC{key_scan(scan::ESC)};
  // Coming back to a line puts the cursor on its first character and typing replaces what is
  // there: in the third row "2" over "two" leaves "2wo", and rows 14, 15, 16 are followed by 15
  // again before 16 and 17.
  const Row rows[] = {
      {"Enter on each line", T("one") + ENTER + T("two") + ENTER + T("three") + ENTER + ENTER,
       {"one", "two", "three", ""}, {14, 15, 16, 17}},
      {"Down leaves line 2 and keeps it", T("one") + ENTER + T("two") + DOWN + ENTER + ENTER,
       {"one", "two", "", ""}, {14, 15, 16, 17}},
      {"Up from line 3 keeps it and goes back to line 2",
       ENTER + T("two") + ENTER + T("three") + UP + T("2") + ENTER + ENTER + ENTER,
       {"", "2wo", "three", ""}, {14, 15, 16, 15, 16, 17}},
      {"Up from line 2 goes back to line 1, which goes on to line 2",
       T("one") + ENTER + T("two") + UP + T("ONE") + ENTER + DOWN + ENTER + ENTER,
       {"ONE", "two", "", ""}, {14, 15, 14, 15, 16, 17}},
      {"Up on line 1 goes on to line 2", UP + T("two") + ENTER + ENTER + ENTER,
       {"", "two", "", ""}, {14, 15, 16, 17}},
      {"Down from line 4 ends", ENTER + ENTER + ENTER + T("four") + DOWN, {"", "", "", "four"},
       {14, 15, 16, 17}},
      {"Esc goes on to the next line", T("one") + ESC + T("two") + ESC + ESC + ESC,
       {"one", "two", "", ""}, {14, 15, 16, 17}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingConsole console;
    console.push_all(row.keys);
    NoteRecord note;
    std::uint8_t end_key = 0;
    NoteLineBuffer buffer{};
    EXPECT_EQ(edit_note_lines(console, note, end_key, buffer), 0);
    EXPECT_EQ(console.keys_left(), 0u);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(line_of(note, n), row.lines[n]) << "line " << n + 1;
    std::vector<int> visited;
    // Each key typed records a frame, so runs on one row are folded into a single entry: "one" and
    // Enter are four waits but one 14.
    for (const RecordingConsole::Frame& f : console.frames)
      if (visited.empty() || visited.back() != f.cursor_row) visited.push_back(f.cursor_row);
    EXPECT_EQ(visited, row.rows_visited);
  }
}

TEST(NoteScreen, LinesLeftWithUpOrDownAreStored) {
  NoteDir dir;
  RecordingConsole console;
  const std::vector<KeyEvent> UP{key_scan(scan::UP)}, DOWN{key_scan(scan::DOWN)},
      ENTER{key_scan(scan::ENTER)};
  // Time; line 1; line 2 left with Down; line 3 left with Up, back to line 2,
  // which goes on to line 3 with Down and to line 4 with Enter.
  const std::vector<KeyEvent> keys = repeat_key(scan::ENTER, 2) + key_text("0700") +
                                     key_text("one") + ENTER + key_text("two") + DOWN +
                                     key_text("three") + UP + DOWN + ENTER + key_text("four") +
                                     DOWN;
  // Unlike the editor tests above, this goes through to the file. "three" has to survive both the
  // Up that leaves it and the second pass, where only Enter is pressed.
  const VisitResult r = visit_day(console, dir.files(), 1992, MAR, "15", keys);
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(r.keys_left, 0u);
  const std::vector<NoteRecord> notes = notes_in(dir);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(line_of(notes[0], 0), "one");
  EXPECT_EQ(line_of(notes[0], 1), "two");
  EXPECT_EQ(line_of(notes[0], 2), "three");
  EXPECT_EQ(line_of(notes[0], 3), "four");
  expect_caller_screen_back(console, "15");
}

TEST(NoteLines, KeepsStoredCharactersWhereNothingWasTyped) {
  RecordingConsole console;
  NoteRecord note;
  std::memcpy(note.lines.data(), "stored text", 11);
  std::memcpy(note.lines.data() + 40, "second line", 11);
  console.push_all(key_text("NEW") + repeat_key(scan::ENTER, 1) +
                   std::vector<KeyEvent>{key_scan(scan::DOWN)} + repeat_key(scan::ENTER, 2));
  std::uint8_t end_key = 0;
  NoteLineBuffer buffer{};
  edit_note_lines(console, note, end_key, buffer);
  EXPECT_EQ(line_of(note, 0), "NEWred text");
  EXPECT_EQ(line_of(note, 1), "second line");
}

}  // namespace
