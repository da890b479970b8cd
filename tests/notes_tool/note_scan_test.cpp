// The shared reader: slot layout from a grid, chain walks that stop at each kind
// of bad pointer, listings that go on past damage and say so, and the read-only
// file layer.

#include <cerrno>
#include <functional>
#include <span>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "notes/note_scan.hpp"
#include "notes_tool/read_only_files.hpp"
#include "tool_fixture.hpp"

namespace {

TEST(NoteScan, SlotsFollowJanuaryOfTheGrid) {
  YearSlots slots;
  map_year_slots(chrono_year_grid(1992), slots);
  // 1 January 1992 is a Wednesday: cells 0-2 empty, the 1st in cell 3.
  EXPECT_EQ(slots.slot_day[0], 0);
  EXPECT_EQ(slots.slot_day[1], YearSlots::UNUSED);
  EXPECT_EQ(slots.slot_day[2], YearSlots::UNUSED);
  EXPECT_EQ(slots.slot_day[3], 1);
  EXPECT_EQ(slots.slot_day[33], 31);
  EXPECT_EQ(slots.slot_day[34], YearSlots::UNUSED);
  EXPECT_EQ(slots.day_slot[0], 0);
  EXPECT_EQ(slots.day_slot[15], 17);
  EXPECT_EQ(slots.month_length[1], 29);
  EXPECT_EQ(slots.month_length[3], 30);

  // 2000 starts on a Saturday: six empty cells, the shared one first.
  map_year_slots(chrono_year_grid(2000), slots);
  EXPECT_EQ(slots.day_slot[0], 0);
  EXPECT_EQ(slots.day_slot[1], 6);
  EXPECT_EQ(slots.day_slot[31], 36);
  EXPECT_EQ(slots.month_length[1], 29);
}

struct WalkFixture {
  ToolDir dir;
  NoteFilesBuilder b;
  std::int32_t n0 = 0, n1 = 0, n2 = 0;
  WalkFixture() {
    b.add(1992, 0, 9, "  ", "  ", {"other day", nullptr, nullptr, nullptr});  // 0
    n0 = b.add(1992, 0, 10, "  ", "  ", {"a", nullptr, nullptr, nullptr});  // 179
    n1 = b.add(1992, 0, 10, "  ", "  ", {"b", nullptr, nullptr, nullptr});  // 358
    n2 = b.add(1992, 0, 10, "  ", "  ", {"c", nullptr, nullptr, nullptr});  // 537
  }
  // Offsets the walk from first yields, and how it ended.
  std::pair<std::vector<std::int32_t>, ChainEnd> walk(std::int32_t first) {
    b.write(dir);
    DirectoryHandle handle;
    EXPECT_EQ(handle.open(dir.path().c_str()), 0);
    ReadOnlyFileLayer layer(handle.fd());
    NoteScanFiles files(layer);
    EXPECT_TRUE(files.open().ok());
    ChainWalk chain(files, first);
    NoteRecord note;
    std::int32_t offset = 0;
    std::vector<std::int32_t> seen;
    while (chain.next(note, offset)) seen.push_back(offset);
    return {seen, chain.end()};
  }
};

TEST(NoteScan, ChainWalkStopsAtEachKindOfBadPointer) {
  struct Row {
    const char* name;
    std::function<std::int32_t(WalkFixture&)> damage;  // returns the first note
    std::vector<std::int32_t> offsets;
    ChainEnd end;
  };
  const std::vector<Row> rows = {
      {"whole chain", [](WalkFixture& f) { return f.n0; }, {179, 358, 537}, ChainEnd::last_note},
      {"first note past the end", [](WalkFixture&) { return 716; }, {}, ChainEnd::out_of_bounds},
      {"first note overlapping the end", [](WalkFixture&) { return 600; }, {}, ChainEnd::out_of_bounds},
      {"negative first note", [](WalkFixture&) { return -179; }, {}, ChainEnd::out_of_bounds},
      {"first note off a record boundary", [](WalkFixture& f) { return f.n1 + 1; }, {},
       ChainEnd::off_boundary},
      {"next past the end",
       [](WalkFixture& f) { f.b.set_next(f.n1, 1 << 30); return f.n0; }, {179, 358},
       ChainEnd::out_of_bounds},
      {"next off a record boundary",
       [](WalkFixture& f) { f.b.set_next(f.n0, f.n1 + 1); return f.n0; }, {179},
       ChainEnd::off_boundary},
      {"next to an earlier chain",
       [](WalkFixture& f) { f.b.set_next(f.n2, 0 + 1); return f.n0; }, {179, 358, 537},
       ChainEnd::backwards},
      {"next to the first note",
       [](WalkFixture& f) { f.b.set_next(f.n2, f.n0); return f.n0; }, {179, 358, 537},
       ChainEnd::loop},
      {"next to itself",
       [](WalkFixture& f) { f.b.set_next(f.n1, f.n1); return f.n0; }, {179, 358}, ChainEnd::loop},
      {"next into the middle of the chain",
       [](WalkFixture& f) { f.b.set_next(f.n2, f.n1); return f.n0; }, {179, 358, 537},
       ChainEnd::loop},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WalkFixture f;
    const std::int32_t first = row.damage(f);
    const auto [offsets, end] = f.walk(first);
    EXPECT_EQ(offsets, row.offsets);
    EXPECT_EQ(end, row.end);
  }
}

TEST(NoteScan, ListingGoesOnPastDamageAndSaysWhat) {
  ToolDir dir;
  NoteFilesBuilder b;
  b.add(1992, 2, 15, "  ", "  ", {"kept", nullptr, nullptr, nullptr});
  const std::int32_t second = b.add(1992, 2, 15, "  ", "  ", {"kept too", nullptr, nullptr, nullptr});
  b.add(1992, 2, 16, "  ", "  ", {"next day", nullptr, nullptr, nullptr});
  b.set_next(second, 99999);
  // A note on a slot no day of the year uses (1992: cells 1 and 2 are empty too).
  NoteRecord loose;
  std::memcpy(loose.lines.data(), "no day", 6);
  b.record_for(1992).entry(2, 1) = b.append(loose);
  b.write(dir);
  const ToolRun r = run_tool({"--dir", dir.path(), "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "1992-03\n    no day\n\n"
            "1992-03-15\n    kept\n\n"
            "1992-03-15\n    kept too\n\n"
            "1992-03-16\n    next day\n");
  EXPECT_NE(r.err.find("perpcal-notes: index.n$t: 1992-03 (MAR slot 1) has notes but names no day"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("perpcal-notes: 1992-03-15: the note at offset 179 points to offset 99999, "
                       "outside notes.d$t"),
            std::string::npos) << r.err;
}

TEST(NoteScan, ListingStopsAtAPointerIntoARecordAsTheCalendarDoes) {
  ToolDir dir;
  NoteFilesBuilder b;
  const std::int32_t first = b.add(1992, 2, 15, "  ", "  ", {"kept", nullptr, nullptr, nullptr});
  // Its first line empty, so that a record read from offset 180 ends its chain
  // there: the straddling bytes would pass for a whole, sound note.
  b.add(1992, 2, 16, "  ", "  ", {nullptr, "next day", nullptr, nullptr});
  b.add(1992, 2, 17, "  ", "  ", {"third day", nullptr, nullptr, nullptr});
  b.set_next(first, 180);
  b.write(dir);
  const ToolRun r = run_tool({"--dir", dir.path(), "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1992-03-15\n    kept\n\n1992-03-16\n    \n    next day\n\n1992-03-17\n    third day\n");
  EXPECT_NE(r.err.find("perpcal-notes: 1992-03-15: the note at offset 0 points to a note at "
                       "offset 180, not on a record boundary"),
            std::string::npos) << r.err;
}

TEST(NoteScan, ListingReadsOnlyTheFirstRecordOfAYear) {
  ToolDir dir;
  NoteFilesBuilder b;
  b.add(1992, 0, 1, "  ", "  ", {"first record", nullptr, nullptr, nullptr});
  NoteIndexRecord again = b.records()[0];
  NoteRecord shadow;
  std::memcpy(shadow.lines.data(), "second record", 13);
  again.entry(0, slot_of_day(1992, 2)) = b.append(shadow);
  b.records().push_back(again);
  b.write(dir);
  const ToolRun r = run_tool({"--dir", dir.path(), "list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1992-01-01\n    first record\n");
  EXPECT_NE(r.err.find("1 record(s) repeat a year"), std::string::npos) << r.err;
}

TEST(NoteScan, TheYearTableCoversALongIndexAndNotItsTrailingPart) {
  // 70 records read in blocks: a repeated year and one outside the calendar's
  // range in later blocks, then the start of a record cut short.
  ToolDir dir;
  NoteFilesBuilder b;
  for (int k = 0; k < 70; ++k) b.record_for(1990 + k);
  b.records()[40].year = 1995;
  b.records()[65].year = 3100;
  std::vector<std::uint8_t> index = b.index_bytes();
  index.resize(index.size() + 7, 0);
  dir.write(INDEX_FILE_NAME, index);
  dir.write(NOTES_FILE_NAME, {});
  ReadOnlyFileLayer layer(dir.fd());
  NoteScanFiles files(layer);
  ASSERT_TRUE(files.open().ok());
  YearTable table;
  ASSERT_TRUE(scan_index(files, table, nullptr).ok());
  EXPECT_EQ(table.records, 70);
  EXPECT_EQ(table.years, 68);
  EXPECT_EQ(table.duplicates, 1);
  EXPECT_EQ(table.out_of_range, 1);
  EXPECT_EQ(table.trailing_bytes, 7);
  EXPECT_EQ(table.record_of(1995), 5);
  EXPECT_EQ(table.record_of(2021), 31);
  EXPECT_EQ(table.record_of(2022), 32);
  EXPECT_EQ(table.record_of(2059), 69);
  EXPECT_EQ(table.record_of(2030), -1);  // its record names 1995 again
  EXPECT_EQ(table.record_of(2055), -1);  // and this one 3100
}

TEST(ReadOnlyFiles, NeverWritesCreatesOrBlocks) {
  ToolDir dir;
  dir.write("plain", {1, 2, 3});
  ::mkfifo(dir.file("fifo").c_str(), 0600);
  ::mkdir(dir.file("sub").c_str(), 0700);
  DirectoryHandle handle;
  ASSERT_EQ(handle.open(dir.path().c_str()), 0);
  ReadOnlyFileLayer layer(handle.fd());
  int fd = -1;
  ASSERT_EQ(layer.open_existing("plain", fd), 0);
  const std::uint8_t byte = 9;
  EXPECT_EQ(layer.write_at(fd, 0, &byte, 1), EROFS);
  layer.close(fd);
  EXPECT_EQ(layer.create_new("new", fd), EROFS);
  EXPECT_EQ(layer.open_existing("new", fd), ENOENT);
  EXPECT_EQ(layer.open_existing("fifo", fd), EINVAL);  // returns at once, never waits for a writer
  EXPECT_EQ(layer.open_existing("sub", fd), EISDIR);
  EXPECT_EQ(dir.read("plain"), (std::vector<std::uint8_t>{1, 2, 3}));
  struct stat st;
  EXPECT_NE(::stat(dir.file("new").c_str(), &st), 0);
}

}  // namespace

namespace {

// A note file that is never written out: record k holds k in its first four
// bytes of text, and the file grows when told, as a save makes it grow.
class GrowingNotes : public FileLayer {
 public:
  explicit GrowingNotes(std::int64_t records) : records_(records) {}
  void grow_to(std::int64_t records) { records_ = records; }

  int open_existing(const char* name, int& handle) override {
    handle = std::string(name) == NOTES_FILE_NAME ? NOTES : INDEX;
    return 0;
  }
  int create_new(const char*, int&) override { return EROFS; }
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override {
    const std::int64_t size = handle == NOTES ? bytes() : 0;
    got = offset >= size ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(len, size - offset));
    auto* out = static_cast<std::uint8_t*>(data);
    for (std::size_t k = 0; k < got; ++k) out[k] = byte_at(offset + static_cast<std::int64_t>(k));
    return 0;
  }
  int write_at(int, std::int64_t, const void*, std::size_t) override { return EROFS; }
  int file_size(int handle, std::int64_t& size) override {
    size = handle == NOTES ? bytes() : 0;
    return 0;
  }
  int sync(int) override { return 0; }
  int try_lock(int) override { return 0; }
  void close(int) override {}

  static std::uint32_t number_in(const NoteRecord& note) {
    std::uint32_t number = 0;
    for (int b = 3; b >= 0; --b) number = number << 8 | static_cast<std::uint8_t>(note.lines[b]);
    return number;
  }

 private:
  enum { INDEX = 1, NOTES = 2 };
  std::int64_t bytes() const { return records_ * static_cast<std::int64_t>(NOTE_RECORD_SIZE); }
  static std::uint8_t byte_at(std::int64_t offset) {
    const auto record = static_cast<std::uint64_t>(offset) / NOTE_RECORD_SIZE;
    const auto within = static_cast<std::size_t>(static_cast<std::uint64_t>(offset) % NOTE_RECORD_SIZE);
    if (within >= NOTE_LINES_OFFSET && within < NOTE_LINES_OFFSET + 4)
      return static_cast<std::uint8_t>(record >> (8 * (within - NOTE_LINES_OFFSET)));
    if (within >= NOTE_NEXT_OFFSET && within < NOTE_NEXT_OFFSET + 4)
      return static_cast<std::uint8_t>(next_of(record) >> (8 * (within - NOTE_NEXT_OFFSET)));
    return 'x';
  }

 public:
  // A next pointer of its own for every record (read as it stands, never followed).
  static std::uint32_t next_of(std::uint64_t record) {
    return static_cast<std::uint32_t>(record * 2654435761u) & 0x7FFFFFFFu;
  }
  std::int64_t records_;
};

}  // namespace

TEST(NoteScan, ANoteOfAFileGrownPastTheCacheLeavesTheFileHeldWholeAsItWas) {
  // Held whole with its tables, then grown by a save to more blocks than the
  // cache has slots: a note of a block past them shares a slot with a block
  // of the file held whole, which must still hold its own notes.
  constexpr auto block_records = static_cast<std::int64_t>(NOTE_BLOCK_RECORDS);
  GrowingNotes layer(100 * block_records);
  NoteScanFiles files(layer);
  ASSERT_TRUE(files.open().ok());
  files.take_links();
  ASSERT_FALSE(files.link_table().empty());
  layer.grow_to(140 * block_records);
  ASSERT_TRUE(files.retake_notes_length());
  const auto offset_of = [](std::int64_t record) {
    return static_cast<std::int32_t>(record * static_cast<std::int64_t>(NOTE_RECORD_SIZE));
  };
  const std::int64_t near = 2 * block_records + 5;
  const std::int64_t far = near + static_cast<std::int64_t>(NOTE_CACHE_BLOCKS) * block_records;
  NoteRecord note;
  for (const std::int64_t record : {far, near, far + 1, near + 1, far}) {
    SCOPED_TRACE(record);
    ASSERT_TRUE(files.read_note(offset_of(record), note).ok());
    EXPECT_EQ(GrowingNotes::number_in(note), static_cast<std::uint32_t>(record));
  }
  EXPECT_LE(files.cached_bytes(), NOTE_CACHE_BYTES);
}

TEST(NoteScan, TheLinkTableIsTheSameFilledInPiecesOnSeveralThreads) {
  // Enough records for several pieces, the last one short.
  constexpr std::int64_t records = 30011;
  GrowingNotes layer(records);
  NoteScanFiles plain(layer);
  ASSERT_TRUE(plain.open().ok());
  plain.take_links();
  NoteScanFiles spread(layer);
  ASSERT_TRUE(spread.open().ok());
  std::size_t pieces_given = 0;
  // The pieces run last first, shared out over three threads.
  spread.take_links([&](const std::function<void(std::size_t)>& piece, std::size_t pieces) {
    pieces_given = pieces;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 3; ++t)
      threads.emplace_back([&, t] {
        for (std::size_t n = t; n < pieces; n += 3) piece(pieces - 1 - n);
      });
    for (std::thread& thread : threads) thread.join();
  });
  EXPECT_GT(pieces_given, 2u);
  const std::span<const std::int32_t> links = spread.link_table();
  ASSERT_EQ(links.size(), static_cast<std::size_t>(records));
  ASSERT_EQ(plain.link_table().size(), links.size());
  for (std::size_t k = 0; k < links.size(); ++k) {
    ASSERT_EQ(links[k], static_cast<std::int32_t>(GrowingNotes::next_of(k))) << k;
    ASSERT_EQ(plain.link_table()[k], links[k]) << k;
  }
}
