// The note store on real files in a scratch directory: what each way of adding
// a note writes, byte for byte, and how a day finds its slot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes/note_store.hpp"
#include "notes/note_test_fixture.hpp"
#include "pages/note_store_message.hpp"
#include "support/chrono_grid.hpp"

namespace {

constexpr int JAN = 0, FEB = 1, MAR = 2, JUN = 5;

struct NoteToAdd {
  int year;
  int month;
  const char* day;  // as the calendar shows it: "15", " 5", "  "
  const char* time;  // four characters
  const char* line;  // line 1; line 3 gets the same text reversed
};

::testing::AssertionResult ok(const StoreStatus& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  char message[STORE_MESSAGE_CHARS];
  store_message(status, message);
  return ::testing::AssertionFailure() << message << " (errno " << status.error << ")";
}

// Keeps what the store reports, in order.
struct StoreLog : StoreReporter {
  std::vector<StoreStatus> seen;
  void report(const StoreStatus& status) override { seen.push_back(status); }
};

// Adds one note the way the note screen does, through the store alone; returns
// whether the day was new.
bool add_note(FileLayer& files, const NoteToAdd& add) {
  NoteStore store(files);
  StoreLog log;
  EXPECT_TRUE(open_note_files(store, log));
  // The first use reports the two files it could not open, then creates them.
  for (const StoreStatus& status : log.seen) EXPECT_EQ(status.failure, StoreFailure::open);
  const YearGrid grid = chrono_year_grid(add.year);
  const char day[2] = {add.day[0], add.day[1]};
  const int slot = find_day_slot(grid, day);
  EXPECT_NE(slot, NO_DAY_SLOT);
  bool found = false;
  EXPECT_TRUE(ok(find_year_record(store, static_cast<std::int16_t>(add.year), found)));
  EXPECT_TRUE(ok(load_first_note(store, found, add.month, slot)));
  const bool new_day = store.new_day;
  if (new_day) {
    store.note = NoteRecord{};
    char date[NOTE_DATE_CHARS + 1];
    std::snprintf(date, sizeof date, "%s %c%c,%04d", MONTH_ABBREVIATIONS[add.month], day[0],
                  day[1], add.year);
    std::memcpy(store.note.date_text.data(), date, NOTE_DATE_CHARS);
  } else {
    EXPECT_TRUE(ok(link_new_note(store)));
  }
  store.note.hour_text = {add.time[0], add.time[1]};
  store.note.minute_text = {add.time[2], add.time[3]};
  store.note.lines.fill(0);
  const std::string line = add.line;
  std::memcpy(store.note.lines.data(), line.data(), line.size());
  const std::string reversed(line.rbegin(), line.rend());
  std::memcpy(store.note.lines.data() + 2 * NOTE_LINE_CHARS, reversed.data(), reversed.size());
  store.note.next_note = 0;
  NoteKey key;
  key.year = static_cast<std::int16_t>(add.year);
  key.month = static_cast<std::int8_t>(add.month);
  EXPECT_TRUE(ok(new_day ? store_first_note(store, key, slot) : write_note(store)));
  return new_day;
}

struct StoreCase {
  const char* name;  // also the golden file: tests/golden/notes_NAME.txt
  std::vector<NoteToAdd> notes;
  std::vector<bool> new_days;
};

const StoreCase STORE_CASES[] = {
    {"first_note_ever", {{1992, MAR, "15", "1015", "hello"}}, {true}},
    // 15 March is on another January cell in 1993: a second record, its own slot.
    {"second_year",
     {{1992, MAR, "15", "0900", "ninety-two"}, {1993, MAR, "15", "2100", "ninety-three"}},
     {true, true}},
    // The year's record is rewritten in place: the index stays one record long.
    {"new_day_in_known_year",
     {{1992, MAR, "15", "0900", "fifteenth"}, {1992, MAR, " 5", "0700", "fifth"}},
     {true, true}},
    {"third_note_on_a_day",
     {{1992, MAR, "15", "0900", "first"},
      {1992, MAR, "15", "1230", "second"},
      {1992, MAR, "15", "2300", "third"}},
     {true, false, false}},
    {"same_day_two_months",
     {{1992, MAR, "15", "0900", "march"}, {1992, JUN, "15", "1000", "june"}},
     {true, true}},
    // Every empty cell of a month shares one slot: the second finds the first's note.
    {"shared_empty_cell_slot",
     {{1992, FEB, "  ", "0800", "no day"}, {1992, FEB, "  ", "0900", "no day again"}},
     {true, false}},
    // A new year after a year whose record is last starts from an empty record.
    {"new_year_after_other_years",
     {{1992, JAN, " 1", "0000", "a"}, {1993, JAN, " 1", "0000", "b"},
      {1994, JAN, " 1", "0000", "c"}},
     {true, true, true}},
};

TEST(NoteStore, WritesBothFilesByteForByte) {
  for (const StoreCase& c : STORE_CASES) {
    SCOPED_TRACE(c.name);
    NoteDir dir;
    std::vector<bool> new_days;
    for (const NoteToAdd& add : c.notes) new_days.push_back(add_note(dir.files(), add));
    EXPECT_EQ(new_days, c.new_days);
    EXPECT_TRUE(matches_text_golden(
        dump_note_files(dir.read(INDEX_FILE_NAME), dir.read(NOTES_FILE_NAME)),
        std::string("notes_") + c.name + ".txt"));
  }
}

TEST(NoteStore, FindsTheSlotOfTheFirstJanuaryCellShowingTheDay) {
  struct Row {
    const char* name;
    int year;
    const char* day;
    int slot;
  };
  const Row rows[] = {
      // 1 January 1992 is a Wednesday: cell 3.
      {"day 1 of 1992", 1992, " 1", 3},
      {"day 15 of 1992", 1992, "15", 17},
      {"day 31 of 1992", 1992, "31", 33},
      {"empty cell of 1992: the first one", 1992, "  ", 0},
      // 1 January 2017 is a Sunday: no empty cell before the 1st.
      {"day 1 of 2017", 2017, " 1", 0},
      {"empty cell of 2017: behind the 31st", 2017, "  ", 31},
      {"day 15 of 1985", 1985, "15", 16},
      {"day 15 of 2985", 2985, "15", 20},
      {"left-aligned digit", 1992, "1 ", NO_DAY_SLOT},
      {"no day text", 1992, "ab", NO_DAY_SLOT},
      {"day 32", 1992, "32", NO_DAY_SLOT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const YearGrid grid = chrono_year_grid(row.year);
    const char day[2] = {row.day[0], row.day[1]};
    const int slot = find_day_slot(grid, day);
    EXPECT_EQ(slot, row.slot);
    if (slot != NO_DAY_SLOT) {
      EXPECT_EQ(grid.rows[0].day_text[2 * slot], day[0]);
      EXPECT_EQ(grid.rows[0].day_text[2 * slot + 1], day[1]);
    }
  }
}

}  // namespace

TEST(NoteStore, FindsAYearAnywhereInALongIndexAndNoneInItsTrailingPart) {
  // 70 years, then the first bytes of a 71st record (a save cut short): the
  // index is read in blocks, so the years at the blocks' edges are looked up.
  constexpr int RECORDS = 70;
  Bytes index;
  for (int k = 0; k < RECORDS; ++k) {
    NoteIndexRecord record;
    record.year = static_cast<std::int16_t>(2000 + k);
    record.note_offsets.fill(NO_NOTE);
    record.entry(k % NOTE_MONTHS, 3) = static_cast<std::int32_t>(k * NOTE_RECORD_SIZE);
    const IndexRecordBytes bytes = encode_index_record(record);
    index.insert(index.end(), bytes.begin(), bytes.end());
  }
  NoteIndexRecord partial;
  partial.year = 2100;
  const IndexRecordBytes partial_bytes = encode_index_record(partial);
  index.insert(index.end(), partial_bytes.begin(), partial_bytes.begin() + 100);
  NoteDir dir;
  dir.write(INDEX_FILE_NAME, index);
  dir.write(NOTES_FILE_NAME, Bytes(RECORDS * NOTE_RECORD_SIZE, 0));

  NoteStore store(dir.files());
  StoreLog log;
  ASSERT_TRUE(open_note_files(store, log));
  EXPECT_TRUE(log.seen.empty());
  for (const int k : {0, 31, 32, 33, 63, 64, 69}) {
    SCOPED_TRACE(k);
    bool found = false;
    ASSERT_TRUE(ok(find_year_record(store, static_cast<std::int16_t>(2000 + k), found)));
    EXPECT_TRUE(found);
    EXPECT_EQ(store.index_position, static_cast<std::int64_t>(k) * INDEX_RECORD_SIZE);
    EXPECT_EQ(store.index_record.entry(k % NOTE_MONTHS, 3), k * NOTE_RECORD_SIZE);
  }
  for (const int year : {1999, 2070, 2100}) {
    SCOPED_TRACE(year);
    bool found = true;
    ASSERT_TRUE(ok(find_year_record(store, static_cast<std::int16_t>(year), found)));
    EXPECT_FALSE(found);
    EXPECT_EQ(store.index_position, static_cast<std::int64_t>(RECORDS) * INDEX_RECORD_SIZE);
  }
}
