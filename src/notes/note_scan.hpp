#pragma once
// Read-only walks over the two note files: the index record by record, and each
// day's chain with the pointer rule the calendar's store applies, and loop
// checks besides. Nothing here writes, and every walk ends: a chain is
// followed only forwards, so its offsets strictly increase, and a step counter
// caps it at the note file's length.

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "calendar/year_grid.hpp"
#include "calendar/year_range.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "notes/note_status.hpp"

// Asks for every cache line of the note record at note: its 179 bytes may
// span four. For walks that know which notes they will read next.
inline void prefetch_note_lines(const std::uint8_t* note) {
  __builtin_prefetch(note);
  __builtin_prefetch(note + 64);
  __builtin_prefetch(note + 128);
  __builtin_prefetch(note + NOTE_RECORD_SIZE - 1);
}

// The years the calendar can show; a record of any other year is unreachable.
inline constexpr int NOTE_FIRST_YEAR = FIRST_YEAR;
inline constexpr int NOTE_LAST_YEAR = LAST_YEAR;
inline constexpr int NOTE_YEAR_COUNT = NOTE_LAST_YEAR - NOTE_FIRST_YEAR + 1;

// Note records are read through a cache of large blocks: a listing walks every
// day's chain, and the chains of notes added over years cross the file back
// and forth, so a read per note would cost more in calls than in bytes. The
// cache holds at most NOTE_CACHE_BLOCKS blocks (32 MiB) whatever the file's
// length; a longer file's blocks take turns in their slots.
inline constexpr std::size_t NOTE_BLOCK_RECORDS = 1464;  // 262,056 bytes
inline constexpr std::size_t NOTE_CACHE_BLOCKS = 128;
inline constexpr std::size_t NOTE_BLOCK_BYTES = NOTE_BLOCK_RECORDS * NOTE_RECORD_SIZE;
inline constexpr std::size_t NOTE_CACHE_BYTES = NOTE_CACHE_BLOCKS * NOTE_BLOCK_BYTES;
// What a walk over a note file read whole may hold beside it, per record: the
// link table (4 bytes), and room for the walk's own table of the order of
// reads (NOTE_WALK_ENTRIES_PER_RECORD entries of 4 bytes).
inline constexpr std::size_t NOTE_WALK_ENTRIES_PER_RECORD = 4;
inline constexpr std::size_t NOTE_WALK_BYTES_PER_RECORD = 4 + 4 * NOTE_WALK_ENTRIES_PER_RECORD;
// Index records are read this many at a time when the whole index is scanned.
inline constexpr std::size_t INDEX_BLOCK_RECORDS = 32;

// Both note files open for reading through a FileLayer, closed on destruction.
class NoteScanFiles {
 public:
  explicit NoteScanFiles(FileLayer& files) : files_(files) {}
  ~NoteScanFiles();
  NoteScanFiles(const NoteScanFiles&) = delete;
  NoteScanFiles& operator=(const NoteScanFiles&) = delete;

  // Opens the index, then the note file, and takes both lengths, in that order:
  // every note an index entry read later can name was written before it.
  StoreStatus open();
  std::int64_t index_bytes() const { return index_bytes_; }
  std::int64_t notes_bytes() const { return notes_bytes_; }
  // Whole records in the index; a trailing part is not counted.
  std::int64_t index_records() const;
  // Reads whole index record number (0-based, below index_records()).
  StoreStatus read_index_record(std::int64_t number, NoteIndexRecord& record);
  // Reads whole index records first to first + count - 1 (count at most
  // INDEX_BLOCK_RECORDS) into records.
  StoreStatus read_index_records(std::int64_t first, std::int64_t count, IndexRecordBytes* records);
  // Reads the note at offset, which must lie inside the note file.
  StoreStatus read_note(std::int32_t offset, NoteRecord& note);
  // Asks the processor for the note at offset when its block is held, so that a
  // walk's next note is on its way while the current one is put out.
  void prefetch_note(std::int32_t offset) const;
  // When the whole note file fits in the cache together with the tables of a
  // walk over it (NOTE_WALK_BYTES_PER_RECORD a record): reads all of it in one
  // go and takes each record's next pointer into a table, over which a walk
  // follows the chains without touching the notes themselves. The file and
  // those tables, rounded up to whole huge pages, and one block more (for a
  // last block read again) stay within NOTE_CACHE_BYTES. A longer file, or a
  // read that fails, leaves no table; the notes are read through the cache's
  // blocks all the same.
  //
  // The table is filled in pieces, each on its own part of it. Given spread,
  // take_links hands it the pieces to run, each once, in any order and on any
  // thread, before it returns (on several threads at once, the table is
  // filled sooner); without it, it runs them itself.
  using PieceRunner = std::function<void(const std::function<void(std::size_t)>& piece,
                                         std::size_t pieces)>;
  void take_links(const PieceRunner& spread = {});
  // Takes the memory take_links() reads the file into, as take_links() does
  // when it has not been taken: for a caller that takes more memory before the
  // read, and wants the read's taken first.
  void reserve_whole();
  // The next pointer of every whole record read, by record number; empty when
  // no table was taken.
  std::span<const std::int32_t> link_table() const { return {links_, link_count_}; }
  // Room beside the link table for a walk's own table, NOTE_WALK_ENTRIES_PER_RECORD
  // entries a record; empty when no table was taken. What it holds is the
  // walk's.
  std::span<std::uint32_t> walk_room() { return {walk_room_, walk_room_count_}; }
  // The bytes of the file read whole (whole_len() of them); null when none.
  const std::uint8_t* whole_bytes() const { return whole_len_ > 0 ? whole_.get() : nullptr; }
  std::size_t whole_len() const { return whole_len_; }
  // Bytes of the note file held in the cache now; never above NOTE_CACHE_BYTES.
  std::size_t cached_bytes() const;
  // Takes the note file's length again; true when it has grown since. The
  // calendar may be saving while this reads: it writes a note before any
  // pointer to it, so a pointer read past the length taken at open names a
  // note that is in the file by now.
  bool retake_notes_length();

 private:
  struct Block {
    std::uint8_t* bytes = nullptr;          // NOTE_BLOCK_BYTES, in own or in whole_
    std::unique_ptr<std::uint8_t[]> own;    // allocated on first use, unless whole_ holds it
    std::int64_t number = -1;               // the block of the file it holds, -1 none
    std::size_t len = 0;                    // bytes read into it (fewer at the file's end)
  };

  // Reads block number of the note file into its slot (again, when held).
  StoreStatus load_block(std::int64_t number, Block& block);

  FileLayer& files_;
  std::array<Block, NOTE_CACHE_BLOCKS> blocks_{};
  // Every block back to back, read in one go, and after them the link table
  // and the walk's room.
  std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)> whole_{nullptr, nullptr};
  std::size_t whole_room_ = 0;  // bytes allocated for whole_
  std::size_t whole_len_ = 0;  // bytes of the file in whole_, 0 when it holds none
  std::int32_t* links_ = nullptr;
  std::size_t link_count_ = 0;
  std::uint32_t* walk_room_ = nullptr;
  std::size_t walk_room_count_ = 0;
  int index_handle_ = -1;
  int notes_handle_ = -1;
  std::int64_t index_bytes_ = 0;
  std::int64_t notes_bytes_ = 0;
};

// Called by scan_index for what it finds beyond the year table itself.
class IndexScanReport {
 public:
  virtual ~IndexScanReport() = default;
  virtual void duplicate_year(std::int64_t record, int year, std::int64_t first_record) = 0;
  virtual void year_out_of_range(std::int64_t record, int year) = 0;
};

// Where each year's record lies: the first record of a year is the one the
// calendar reads, as the lookup stops at it.
struct YearTable {
  std::array<std::int32_t, NOTE_YEAR_COUNT> first_record{};  // -1: no record
  std::int64_t records = 0;
  std::int64_t years = 0;
  std::int64_t duplicates = 0;
  std::int64_t out_of_range = 0;
  std::int64_t trailing_bytes = 0;
  std::int32_t record_of(int year) const;
};

// Reads every whole index record once and fills table; report may be null.
StoreStatus scan_index(NoteScanFiles& files, YearTable& table, IndexScanReport* report);

// Which day each of a year's 42 slots stands for, from the January row of the
// year's grid, and how long each month is in that grid.
struct YearSlots {
  static constexpr std::int8_t UNUSED = -1;
  // Day 1-31, 0 for the month's shared empty-cell slot, UNUSED for any other.
  std::array<std::int8_t, NOTE_SLOTS> slot_day{};
  std::array<std::int8_t, NOTE_MONTHS> month_length{};
  // The slot of day d (1-31), or of the empty cell at index 0.
  std::array<std::int8_t, 32> day_slot{};
};

// Maps the grid's January cells to days, as the note screen finds its slots.
void map_year_slots(const YearGrid& grid, YearSlots& slots);

// How a chain walk ended.
enum class ChainEnd {
  walking,        // not ended yet
  last_note,      // next_note 0: the chain is whole
  out_of_bounds,  // a pointer to no whole note inside the note file
  off_boundary,   // a pointer into the middle of a record, which the calendar refuses
  backwards,      // a pointer to an earlier note outside this chain
  loop,           // a pointer back into this chain
  read_failed,    // the file could not be read
};

// One day's chain, followed from its first note. Each call of next() yields the
// following note; the walk stops at the first bad pointer and says why.
class ChainWalk {
 public:
  ChainWalk(NoteScanFiles& files, std::int32_t first_note);

  // Reads the next note into note and its offset into offset; false at the end.
  bool next(NoteRecord& note, std::int32_t& offset);
  ChainEnd end() const { return end_; }
  // The offending pointer and the offset of the note that holds it (-1 for the
  // index entry) when the walk ended on a bad pointer.
  std::int32_t bad_pointer() const { return bad_pointer_; }
  std::int32_t bad_pointer_from() const { return bad_from_; }
  StoreStatus read_status() const { return read_status_; }
  // Notes yielded so far.
  std::int64_t notes() const { return steps_; }

 private:
  bool stop(ChainEnd why, std::int32_t pointer);
  bool pointer_into_chain(std::int32_t target);

  NoteScanFiles& files_;
  std::int32_t first_;
  std::int32_t current_ = -1;
  std::int32_t pending_;
  std::int32_t next_of_current_ = 0;
  std::int64_t steps_ = 0;
  ChainEnd end_ = ChainEnd::walking;
  std::int32_t bad_pointer_ = 0;
  std::int32_t bad_from_ = -1;
  StoreStatus read_status_{};
};

// Marks the whole note record at offset in a bitmap of one bit per record;
// returns whether it was marked already. Offsets off a record boundary are not
// marked and return false.
bool mark_note(std::span<std::uint8_t> seen, std::int32_t offset);
// Bytes of bitmap mark_note needs for a note file of that length.
std::int64_t note_bitmap_bytes(std::int64_t notes_bytes);
