// Note files damaged from outside: index entries and links that name no note,
// chains that loop, records cut short. Each is reported on the bottom line and
// never followed into a crash, a hang or a write through the bad pointer.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "notes/stored_notes_fixture.hpp"
#include "support/fault_file_layer.hpp"

namespace {

const std::string BAD_OFFSET = "Error has occurred: bad note offset -- index.n$t --";
const std::string BAD_LINK = "Error has occurred: bad note link -- notes.d$t --";

// The offsets written in "notes.d$t", in order.
std::vector<std::int64_t> note_writes(const FaultFileLayer& files) {
  std::vector<std::int64_t> offsets;
  for (const FaultFileLayer::Call& c : files.calls())
    if (c.op == "write" && c.file == NOTES_FILE_NAME) offsets.push_back(c.offset);
  return offsets;
}

struct Damage {
  const char* name;
  const char* file;
  std::size_t at;        // where the 32-bit value goes (or the length the file is cut to)
  std::int64_t value;    // the value, or -1 with cut set
  bool cut = false;
};

class DamagedNotes : public StoredNotes {
 protected:
  void SetUp() override {
    StoredNotes::SetUp();
    sound_index = index_before;
    sound_notes = notes_before;
  }
  // The sound files with one damage done to them.
  void damage(const Damage& d) {
    dir.write(INDEX_FILE_NAME, sound_index);
    dir.write(NOTES_FILE_NAME, sound_notes);
    if (d.cut) {
      Bytes bytes = dir.read(d.file);
      bytes.resize(d.at);
      dir.write(d.file, bytes);
    } else {
      patch32(d.file, d.at, static_cast<std::int32_t>(d.value));
    }
  }
  std::size_t entry_of_15_march() const { return index_entry_at(0, MAR, slot_of(1992, "15")); }
  Bytes sound_index;
  Bytes sound_notes;
};

TEST_F(DamagedNotes, AnIndexEntryThatNamesNoWholeNoteIsReportedAndLeftAlone) {
  const std::size_t entry = entry_of_15_march();
  const Damage rows[] = {
      {"negative", INDEX_FILE_NAME, entry, -2},
      {"the lowest 32-bit number", INDEX_FILE_NAME, entry, std::numeric_limits<std::int32_t>::min()},
      {"inside a note", INDEX_FILE_NAME, entry, 100},
      {"at the end of the file", INDEX_FILE_NAME, entry, NOTES_BYTES},
      {"far past the end", INDEX_FILE_NAME, entry, std::numeric_limits<std::int32_t>::max()},
      // The file ends inside the 15th's first note.
      {"a note cut short", NOTES_FILE_NAME, 100, -1, true},
  };
  for (const Damage& row : rows) {
    SCOPED_TRACE(row.name);
    damage(row);
    remember();
    for (const std::uint8_t key : {scan::F4, scan::F3}) {
      SCOPED_TRACE(key == scan::F3 ? "F3" : "F4");
      FaultFileLayer files(dir.files());
      RecordingConsole console;
      const VisitResult r = visit_day(console, files, 1992, MAR, "15",
                                      with_spare_enters({key_scan(key)}));
      ASSERT_TRUE(r.returned);
      EXPECT_EQ(console.messages, std::vector<std::string>{BAD_OFFSET});
      EXPECT_EQ(console.frames.size(), 1u) << "a note window was shown";
      EXPECT_EQ(files.count("write"), 0);
      EXPECT_EQ(files.open_handles(), 0);
      expect_files_unchanged();
      expect_screen_back(console, "15");
    }
  }
}

TEST_F(DamagedNotes, ALinkThatNamesNoLaterWholeNoteEndsTheDayThere) {
  struct Row {
    Damage damage;
    std::vector<std::int64_t> walked;  // the notes F4 shows and rewrites
  };
  const Row rows[] = {
      {{"negative", NOTES_FILE_NAME, next_field_of(FIRST), -SECOND}, {FIRST}},
      {{"inside a note", NOTES_FILE_NAME, next_field_of(FIRST), 200}, {FIRST}},
      {{"past the end", NOTES_FILE_NAME, next_field_of(FIRST), NOTES_BYTES}, {FIRST}},
      {{"looping back to an earlier note", NOTES_FILE_NAME, next_field_of(THIRD), SECOND},
       {FIRST, SECOND, THIRD}},
      {{"pointing at itself", NOTES_FILE_NAME, next_field_of(THIRD), THIRD},
       {FIRST, SECOND, THIRD}},
      {{"to the next note cut short", NOTES_FILE_NAME, SECOND + 100, -1, true}, {FIRST}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.damage.name);
    {
      SCOPED_TRACE("F4");
      damage(row.damage);
      remember();
      FaultFileLayer files(dir.files());
      RecordingConsole console;
      const VisitResult r = visit_day(console, files, 1992, MAR, "15",
                                      with_spare_enters({key_scan(scan::F4)}));
      ASSERT_TRUE(r.returned);
      EXPECT_EQ(console.messages, (std::vector<std::string>{DAY_PROMPT_TEXT, BAD_LINK}));
      EXPECT_EQ(note_writes(files), row.walked);
      EXPECT_EQ(files.open_handles(), 0);
      // Passed unchanged, the notes were rewritten as they were.
      expect_files_unchanged();
      expect_screen_back(console, "15");
    }
    {
      SCOPED_TRACE("F3");
      damage(row.damage);
      const std::int64_t size = static_cast<std::int64_t>(dir.read(NOTES_FILE_NAME).size());
      const std::int64_t append_at = size / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE;
      FaultFileLayer files(dir.files());
      RecordingConsole console;
      const VisitResult r = visit_day(
          console, files, 1992, MAR, "15",
          with_spare_enters(std::vector<KeyEvent>{key_scan(scan::F3), key_scan(scan::ENTER)} +
                            note_keys("2000", {"after the break", "", "", ""})));
      ASSERT_TRUE(r.returned);
      // The message comes before the new note's time is asked for.
      EXPECT_EQ(console.messages, (std::vector<std::string>{DAY_PROMPT_TEXT, BAD_LINK}));
      // The new note goes at the end, and the last good note is linked to it:
      // nothing is written where the bad link pointed.
      EXPECT_EQ(note_writes(files), (std::vector<std::int64_t>{append_at, row.walked.back()}));
      const Bytes notes = dir.read(NOTES_FILE_NAME);
      EXPECT_EQ(note_at(notes, static_cast<std::size_t>(row.walked.back())).next_note, append_at);
      EXPECT_EQ(line_of(note_at(notes, static_cast<std::size_t>(append_at)), 0), "after the break");
      expect_screen_back(console, "15");
    }
  }
}

TEST_F(StoredNotes, ANewYearAfterATrailingPartOfTheIndexIsFoundNextTime) {
  Bytes index = index_before;
  index.insert(index.end(), 1000, 0xAB);
  dir.write(INDEX_FILE_NAME, index);
  {
    // Only reading: the trailing part stays as it is.
    RecordingConsole console;
    ASSERT_TRUE(
        visit_day(console, dir.files(), 1992, MAR, "15", with_spare_enters({key_scan(scan::F4)}))
            .returned);
    EXPECT_EQ(dir.read(INDEX_FILE_NAME), index);
  }
  seed_note(dir, 1994, MAR, "15", "1000", {"ninety-four", "", "", ""});
  const Bytes grown = dir.read(INDEX_FILE_NAME);
  ASSERT_EQ(grown.size(), INDEX_BYTES + INDEX_RECORD_SIZE);
  EXPECT_TRUE(std::equal(index_before.begin(), index_before.end(), grown.begin()))
      << "an earlier record changed";
  // The next lookup finds 1994: its day has a note, so the prompt is shown.
  RecordingConsole console;
  const VisitResult r =
      visit_day(console, dir.files(), 1994, MAR, "15", with_spare_enters({key_scan(scan::F4)}));
  ASSERT_TRUE(r.returned);
  EXPECT_EQ(console.messages, std::vector<std::string>{DAY_PROMPT_TEXT});
  ASSERT_GT(console.frames.size(), 3u);
  EXPECT_EQ(frame_chars(console.frames[3], 14, 20, 11), "ninety-four");
  EXPECT_EQ(reachable_notes(dir).notes.size(), 6u);
}

}  // namespace
