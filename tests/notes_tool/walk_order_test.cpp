// A note file held whole is listed in an order worked out over its links
// alone; every other file is walked note by note. Both must reach the same
// notes in the same order and say the same about every bad pointer, whatever
// the pointers are: damaged, looping, off a record boundary, out of bounds,
// shared by many days.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <random>
#include <sstream>

#include "notes_tool/note_listing.hpp"
#include "first_note_read.hpp"
#include "notes_tool/read_only_files.hpp"
#include "random_note_files.hpp"
#include "tool_fixture.hpp"

namespace {

struct Record : NoteSink {
  std::ostringstream seen;
  void note(const ListedNote& note) override {
    seen << note.year << '-' << note.month << '-' << note.day << '/' << note.slot << '#'
         << note.position << '@' << note.offset << ' '
         << std::string(note.record.lines.data(), ::strnlen(note.record.lines.data(), NOTE_LINE_CHARS))
         << '\n';
  }
  bool wants_empty_notes() const override { return true; }
};

struct Listing {
  std::string notes, warnings;
  bool damaged = false;
  bool ok = false;
};

Listing list_with(FileLayer& layer) {
  NoteScanFiles files(layer);
  Listing listing;
  if (!files.open().ok()) return listing;
  Record sink;
  std::ostringstream err;
  const ListingResult result = list_notes(files, NoteFilter{}, sink, err);
  listing.ok = result.status.ok();
  listing.damaged = result.damaged;
  listing.notes = sink.seen.str();
  listing.warnings = err.str();
  return listing;
}

TEST(WalkOrder, HeldWholeListsWhatTheNoteByNoteWalkLists) {
  // Sound chains, chains damaged every way, and many days sharing a few long
  // chains (more notes to visit than the order can hold, so the later days
  // are walked note by note).
  struct Case {
    unsigned seed;
    int records;
    bool shared;
  };
  for (const Case c : {Case{1, 300, false}, Case{2, 3000, false}, Case{3, 50, false},
                       Case{4, 400, true}, Case{5, 150, true}, Case{6, 1, false}}) {
    SCOPED_TRACE(c.seed);
    ToolDir dir;
    std::mt19937 random(c.seed);
    write_random_files(dir, random, c.records, c.shared);
    ReadOnlyFileLayer whole(dir.fd());
    BlockReadsOnly blocks(dir.fd());
    const Listing held = list_with(whole);
    const Listing walked = list_with(blocks);
    ASSERT_TRUE(held.ok);
    ASSERT_TRUE(walked.ok);
    EXPECT_FALSE(walked.notes.empty());
    EXPECT_EQ(held.notes, walked.notes);
    EXPECT_EQ(held.warnings, walked.warnings);
    EXPECT_EQ(held.damaged, walked.damaged);
  }
}

// Appends bytes to the note file just before that read, after its length was
// taken: a save that came in between.
class AppendBeforeRead : public FirstNoteRead {
 public:
  AppendBeforeRead(int dir, std::string path, std::vector<std::uint8_t> bytes)
      : FirstNoteRead(dir), path_(std::move(path)), bytes_(std::move(bytes)) {}

 private:
  int before_first_read() override {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND);
    EXPECT_EQ(::write(fd, bytes_.data(), bytes_.size()), static_cast<ssize_t>(bytes_.size()));
    ::close(fd);
    return 0;
  }

  std::string path_;
  std::vector<std::uint8_t> bytes_;
};

TEST(WalkOrder, ANoteAddedAfterTheFileWasReadIsReadAfterIt) {
  // The first day's last note names a note appended after the file's length
  // was taken, and more than a record of it: that note is read from the file
  // again, beside the tables the later days are listed from.
  const auto size = static_cast<std::int32_t>(NOTE_RECORD_SIZE);
  const auto record = [&](const std::string& text, std::int32_t next) {
    NoteRecord note;
    std::memcpy(note.hour_text.data(), "1200", 4);
    std::memcpy(note.lines.data(), text.data(), text.size());
    note.next_note = next;
    const NoteRecordBytes bytes = encode_note_record(note);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  constexpr int DAYS = 12;
  std::vector<std::uint8_t> notes;
  std::vector<std::uint8_t> index(INDEX_RECORD_SIZE);
  index[0] = 1992 & 0xFF;
  index[1] = 1992 >> 8;
  for (int entry = 0; entry < NOTE_MONTHS * NOTE_SLOTS; ++entry)
    put32(index, INDEX_OFFSETS_OFFSET + 4 * static_cast<std::size_t>(entry), NO_NOTE);
  // Day 0 (March 15th) holds one note that links past the file; each later day
  // (from March 16th) two notes.
  const std::int32_t appended_at = (1 + 2 * (DAYS - 1)) * size;
  auto first = record("day 0 note 0", appended_at);
  notes.insert(notes.end(), first.begin(), first.end());
  put32(index, INDEX_OFFSETS_OFFSET + 4 * static_cast<std::size_t>(2 * NOTE_SLOTS + slot_of_day(1992, 15)), 0);
  for (int day = 1; day < DAYS; ++day) {
    const auto at = static_cast<std::int32_t>(notes.size());
    auto a = record("day " + std::to_string(day) + " note 0", at + size);
    auto b = record("day " + std::to_string(day) + " note 1", 0);
    notes.insert(notes.end(), a.begin(), a.end());
    notes.insert(notes.end(), b.begin(), b.end());
    put32(index, INDEX_OFFSETS_OFFSET + 4 * static_cast<std::size_t>(2 * NOTE_SLOTS + slot_of_day(1992, 15 + day)), at);
  }
  std::vector<std::uint8_t> later;
  for (int k = 0; k < 8; ++k) {
    auto more = record(k == 0 ? "day 0 note 1" : "not linked", 0);
    later.insert(later.end(), more.begin(), more.end());
  }
  ToolDir dir;
  dir.write(NOTES_FILE_NAME, notes);
  dir.write(INDEX_FILE_NAME, index);
  AppendBeforeRead layer(dir.fd(), dir.file(NOTES_FILE_NAME), later);
  const Listing listing = list_with(layer);
  ASSERT_TRUE(listing.ok);
  EXPECT_EQ(listing.warnings, "");
  std::ostringstream expected;
  expected << "1992-3-15/" << slot_of_day(1992, 15) << "#0@0 day 0 note 0\n"
           << "1992-3-15/" << slot_of_day(1992, 15) << "#1@" << appended_at << " day 0 note 1\n";
  for (int day = 1; day < DAYS; ++day)
    for (int k = 0; k < 2; ++k)
      expected << "1992-3-" << 15 + day << '/' << slot_of_day(1992, 15 + day) << '#' << k << '@'
               << (1 + 2 * (day - 1) + k) * size << " day " << day << " note " << k << '\n';
  EXPECT_EQ(listing.notes, expected.str());
}

}  // namespace
