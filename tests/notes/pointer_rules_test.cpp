// One table of pointers read from the note files, each judged by the rule and
// then followed by the calendar's store and by the scanner perpcal-notes reads
// with: all three must agree on which pointers may be followed.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "notes/file_layer.hpp"
#include "notes/note_pointer.hpp"
#include "notes/note_scan.hpp"
#include "notes/note_store.hpp"
#include "support/scratch_dir.hpp"

namespace {

constexpr std::int32_t R = static_cast<std::int32_t>(NOTE_RECORD_SIZE);
constexpr int NOTES = 4;  // records at 0, R, 2R and 3R
constexpr std::int16_t YEAR = 1992;
constexpr int MONTH = 0;
constexpr int SLOT = 10;
constexpr std::int32_t FROM_INDEX = -1;

struct PointerCase {
  const char* name;
  std::int32_t holder;  // FROM_INDEX: the day's index entry is the pointer
  std::int32_t pointer;
  NotePointer verdict;
  int trailing_bytes = 0;  // a part of a record after the last whole one
};

const PointerCase CASES[] = {
    {"entry to the first record", FROM_INDEX, 0, NotePointer::whole_note},
    {"entry to the last record", FROM_INDEX, 3 * R, NotePointer::whole_note},
    {"entry to the file's end", FROM_INDEX, 4 * R, NotePointer::out_of_bounds},
    {"entry to a part of a record at the end", FROM_INDEX, 4 * R, NotePointer::out_of_bounds, 50},
    {"entry overlapping the end", FROM_INDEX, 3 * R + 1, NotePointer::out_of_bounds},
    {"entry before the start", FROM_INDEX, -R, NotePointer::out_of_bounds},
    {"entry at the largest offset", FROM_INDEX, std::numeric_limits<std::int32_t>::max(),
     NotePointer::out_of_bounds},
    {"entry into a record", FROM_INDEX, R + 1, NotePointer::off_boundary},
    {"link to the next record", R, 2 * R, NotePointer::whole_note},
    {"link over a record", R, 3 * R, NotePointer::whole_note},
    {"link to its own note", R, R, NotePointer::backwards},
    {"link to an earlier note", 2 * R, R, NotePointer::backwards},
    {"link into an earlier record", 2 * R, R + 5, NotePointer::backwards},
    {"link into a later record", R, 2 * R + 5, NotePointer::off_boundary},
    {"link to the file's end", R, 4 * R, NotePointer::out_of_bounds},
    {"link before the start", R, -1, NotePointer::out_of_bounds},
};

// The two files for one case: four notes, each the last of its day, except that
// the holder links to the pointer; the day's index entry names the holder, or
// is the pointer itself.
void write_files(const ScratchDir& dir, const PointerCase& c) {
  std::vector<std::uint8_t> notes;
  for (int n = 0; n < NOTES; ++n) {
    NoteRecord note;
    note.next_note = n * R == c.holder ? c.pointer : 0;
    const NoteRecordBytes bytes = encode_note_record(note);
    notes.insert(notes.end(), bytes.begin(), bytes.end());
  }
  notes.resize(notes.size() + static_cast<std::size_t>(c.trailing_bytes), 0);
  dir.write(NOTES_FILE_NAME, notes);

  NoteIndexRecord index;
  index.year = YEAR;
  index.note_offsets.fill(NO_NOTE);
  index.entry(MONTH, SLOT) = c.holder == FROM_INDEX ? c.pointer : c.holder;
  const IndexRecordBytes bytes = encode_index_record(index);
  dir.write(INDEX_FILE_NAME, {bytes.begin(), bytes.end()});
}

struct NoReports : StoreReporter {
  void report(const StoreStatus& status) override {
    ADD_FAILURE() << "opening reported failure " << static_cast<int>(status.failure);
  }
};

// Whether the calendar's store follows the pointer: opening the day for an
// index entry; for a link, stepping to the next note or, with through_new_note,
// walking to the day's end to add a note there (F3).
bool store_follows(const ScratchDir& dir, const PointerCase& c, bool through_new_note) {
  PosixFileLayer files(dir.fd());
  NoteStore store(files);
  NoReports reports;
  EXPECT_TRUE(open_note_files(store, reports));
  bool found = false;
  EXPECT_TRUE(find_year_record(store, YEAR, found).ok());
  EXPECT_TRUE(found);
  const StoreStatus first = load_first_note(store, found, MONTH, SLOT);
  if (c.holder == FROM_INDEX) {
    if (first.ok()) return store.current_note == c.pointer && !store.new_day;
    EXPECT_EQ(first.failure, StoreFailure::bad_offset);
    return false;
  }
  EXPECT_TRUE(first.ok());
  if (through_new_note) {
    // A bad link makes its holder the day's last note; the new note goes to
    // the file's end either way.
    const StoreStatus walked = link_new_note(store);
    EXPECT_EQ(store.current_note, NOTES * R);
    if (walked.ok()) return store.link_from == c.pointer;
    EXPECT_EQ(walked.failure, StoreFailure::bad_link);
    EXPECT_EQ(store.link_from, c.holder);
    return false;
  }
  bool another = false;
  const StoreStatus next = advance_to_next_note(store, another);
  if (next.ok()) return another && store.current_note == c.pointer;
  EXPECT_EQ(next.failure, StoreFailure::bad_link);
  EXPECT_FALSE(another);
  return false;
}

// What the scanner makes of it, with its offsets walked.
NotePointer scan_verdict(const ScratchDir& dir, const PointerCase& c) {
  PosixFileLayer layer(dir.fd());
  NoteScanFiles files(layer);
  EXPECT_TRUE(files.open().ok());
  ChainWalk walk(files, c.holder == FROM_INDEX ? c.pointer : c.holder);
  std::vector<std::int32_t> walked;
  NoteRecord note;
  std::int32_t offset = 0;
  while (walk.next(note, offset)) walked.push_back(offset);
  std::vector<std::int32_t> reachable;
  if (c.holder != FROM_INDEX) reachable.push_back(c.holder);
  if (c.verdict == NotePointer::whole_note) reachable.push_back(c.pointer);
  EXPECT_EQ(walked, reachable);
  switch (walk.end()) {
    case ChainEnd::last_note: return NotePointer::whole_note;
    case ChainEnd::out_of_bounds: return NotePointer::out_of_bounds;
    case ChainEnd::off_boundary: return NotePointer::off_boundary;
    case ChainEnd::backwards:
    case ChainEnd::loop: return NotePointer::backwards;
    case ChainEnd::walking:
    case ChainEnd::read_failed: break;
  }
  ADD_FAILURE() << "the walk ended with " << static_cast<int>(walk.end());
  return NotePointer::out_of_bounds;
}

TEST(PointerRules, TheStoreAndTheScannerFollowTheSamePointers) {
  for (const PointerCase& c : CASES) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("perpcal-pointers");
    write_files(dir, c);
    const std::int64_t notes_bytes = NOTES * R + c.trailing_bytes;
    const std::int64_t from = c.holder == FROM_INDEX ? POINTER_FROM_INDEX : c.holder;
    EXPECT_EQ(judge_note_pointer(c.pointer, from, notes_bytes), c.verdict);
    EXPECT_EQ(scan_verdict(dir, c), c.verdict);
    const bool followed = c.verdict == NotePointer::whole_note;
    EXPECT_EQ(store_follows(dir, c, false), followed);
    if (c.holder != FROM_INDEX) {
      EXPECT_EQ(store_follows(dir, c, true), followed);
    }
  }
}

}  // namespace
