#include "notes/note_scan.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "notes/note_pointer.hpp"

namespace {

// Memory for the whole note file, in huge pages where the system gives them:
// the notes are read all over it, and with small pages nearly every read would
// first have to look up its page.
constexpr std::size_t HUGE_PAGE = 2u << 20;

std::size_t huge_pages_for(std::size_t len) { return (len + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE; }

std::unique_ptr<std::uint8_t[], void (*)(std::uint8_t*)> allocate_whole(std::size_t len) {
  const std::size_t rounded = huge_pages_for(len);
  auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(HUGE_PAGE, rounded));
  if (bytes == nullptr) throw std::bad_alloc();
  ::madvise(bytes, rounded, MADV_HUGEPAGE);  // a hint; refused, small pages serve as well
  return {bytes, [](std::uint8_t* p) { std::free(p); }};
}


int cell_day(const MonthRow& row, int cell) {
  const char tens = row.day_text[2 * cell];
  const char units = row.day_text[2 * cell + 1];
  if (units < '0' || units > '9') return 0;
  const int high = (tens >= '0' && tens <= '9') ? tens - '0' : 0;
  return high * 10 + (units - '0');
}

bool cell_blank(const MonthRow& row, int cell) {
  return row.day_text[2 * cell] == ' ' && row.day_text[2 * cell + 1] == ' ';
}

}  // namespace

NoteScanFiles::~NoteScanFiles() {
  files_.close(index_handle_);
  files_.close(notes_handle_);
}

StoreStatus NoteScanFiles::open() {
  if (int err = files_.open_existing(INDEX_FILE_NAME, index_handle_); err != 0)
    return {StoreFailure::open, INDEX_FILE_NAME, err};
  if (int err = files_.file_size(index_handle_, index_bytes_); err != 0)
    return {StoreFailure::seek, INDEX_FILE_NAME, err};
  if (int err = files_.open_existing(NOTES_FILE_NAME, notes_handle_); err != 0)
    return {StoreFailure::open, NOTES_FILE_NAME, err};
  if (int err = files_.file_size(notes_handle_, notes_bytes_); err != 0)
    return {StoreFailure::seek, NOTES_FILE_NAME, err};
  return {};
}

std::int64_t NoteScanFiles::index_records() const {
  return index_bytes_ / static_cast<std::int64_t>(INDEX_RECORD_SIZE);
}

StoreStatus NoteScanFiles::read_index_record(std::int64_t number, NoteIndexRecord& record) {
  IndexRecordBytes bytes{};
  std::size_t got = 0;
  const std::int64_t at = number * static_cast<std::int64_t>(INDEX_RECORD_SIZE);
  if (int err = files_.read_at(index_handle_, at, bytes.data(), bytes.size(), got); err != 0)
    return {StoreFailure::read, INDEX_FILE_NAME, err};
  // The file shrank under us: report it rather than decode a part.
  if (got != bytes.size()) return {StoreFailure::read, INDEX_FILE_NAME, EIO};
  record = decode_index_record(bytes);
  return {};
}

StoreStatus NoteScanFiles::read_index_records(std::int64_t first, std::int64_t count,
                                              IndexRecordBytes* records) {
  static_assert(sizeof(IndexRecordBytes) == INDEX_RECORD_SIZE, "records back to back");
  const auto len = static_cast<std::size_t>(count) * INDEX_RECORD_SIZE;
  std::size_t got = 0;
  const std::int64_t at = first * static_cast<std::int64_t>(INDEX_RECORD_SIZE);
  if (int err = files_.read_at(index_handle_, at, records, len, got); err != 0)
    return {StoreFailure::read, INDEX_FILE_NAME, err};
  if (got != len) return {StoreFailure::read, INDEX_FILE_NAME, EIO};
  return {};
}

bool NoteScanFiles::retake_notes_length() {
  std::int64_t now = 0;
  if (files_.file_size(notes_handle_, now) != 0 || now <= notes_bytes_) return false;
  notes_bytes_ = now;
  return true;
}

StoreStatus NoteScanFiles::read_note(std::int32_t offset, NoteRecord& note) {
  // The whole file read in one go holds the note: nothing to look up.
  if (offset >= 0 && static_cast<std::size_t>(offset) + NOTE_RECORD_SIZE <= whole_len_) {
    decode_note_record(whole_.get() + offset, note);
    return {};
  }
  NoteRecordBytes bytes;
  const std::int64_t number = offset / static_cast<std::int64_t>(NOTE_BLOCK_BYTES);
  const std::size_t within =
      static_cast<std::size_t>(offset) - static_cast<std::size_t>(number) * NOTE_BLOCK_BYTES;
  std::size_t got = 0;
  const bool across = offset < 0 || within + bytes.size() > NOTE_BLOCK_BYTES;
  Block* const slot = across ? nullptr : &blocks_[static_cast<std::size_t>(number) % NOTE_CACHE_BLOCKS];
  // A slot that holds a whole block of the file read whole keeps it, as the
  // notes held whole are read there (by other threads too): a note of a later
  // block, in a file grown past what the slots hold since, is read on its own.
  const bool whole_slice = slot != nullptr && !slot->own && slot->bytes != nullptr &&
                           slot->len == NOTE_BLOCK_BYTES && slot->number != number;
  if (across || whole_slice) {
    // Across two blocks (an offset off the records' boundaries), or such a
    // note: read on its own.
    if (int err = files_.read_at(notes_handle_, offset, bytes.data(), bytes.size(), got); err != 0)
      return {StoreFailure::read, NOTES_FILE_NAME, err};
    if (got != bytes.size()) return {StoreFailure::read, NOTES_FILE_NAME, EIO};
    note = decode_note_record(bytes);
    return {};
  }
  Block& block = *slot;
  // A block read short at the file's end is read again for a note past what it
  // holds: a save may have added the note since.
  const bool short_of_note = within + bytes.size() > block.len && block.len < NOTE_BLOCK_BYTES;
  if (block.number != number || short_of_note) {
    if (StoreStatus status = load_block(number, block); !status.ok()) return status;
  }
  // The file shrank under us: report it rather than decode a part.
  if (within + bytes.size() > block.len) return {StoreFailure::read, NOTES_FILE_NAME, EIO};
  decode_note_record(block.bytes + within, note);
  return {};
}

StoreStatus NoteScanFiles::load_block(std::int64_t number, Block& block) {
  // A slice of the whole file shorter than a block ends where the file did
  // when it was read, and the tables lie right after it.
  const bool short_slice = block.bytes && !block.own && block.len < NOTE_BLOCK_BYTES;
  if (!block.bytes || short_slice) {
    block.own = std::make_unique_for_overwrite<std::uint8_t[]>(NOTE_BLOCK_BYTES);
    block.bytes = block.own.get();
  }
  block.number = -1;
  const std::int64_t at = number * static_cast<std::int64_t>(NOTE_BLOCK_BYTES);
  std::size_t got = 0;
  if (int err = files_.read_at(notes_handle_, at, block.bytes, NOTE_BLOCK_BYTES, got); err != 0)
    return {StoreFailure::read, NOTES_FILE_NAME, err};
  block.number = number;
  block.len = got;
  return {};
}

namespace {

// Records whose links are taken as one piece of the link table.
constexpr std::size_t LINK_PIECE_RECORDS = 8192;

// Where the tables follow len bytes of the file read whole, and the room of
// both; 0 when the file is not read whole. The tables follow the file's bytes
// closely, so that no huge page is taken for the little of them a walk uses.
// A block at the file's end that has to be read again (the file has grown)
// gets memory of its own: one block more.
std::size_t whole_room(std::size_t len, std::size_t& tables_at) {
  tables_at = (len + 63) / 64 * 64;
  const std::size_t room = tables_at + len / NOTE_RECORD_SIZE * NOTE_WALK_BYTES_PER_RECORD;
  if (len == 0 || len > NOTE_CACHE_BYTES || huge_pages_for(room) + NOTE_BLOCK_BYTES > NOTE_CACHE_BYTES)
    return 0;
  return room;
}

}  // namespace

void NoteScanFiles::reserve_whole() {
  std::size_t tables_at = 0;
  const std::size_t room =
      notes_bytes_ > 0 ? whole_room(static_cast<std::size_t>(notes_bytes_), tables_at) : 0;
  if (room == 0 || whole_room_ >= room) return;
  whole_ = allocate_whole(room);
  whole_room_ = room;
}

void NoteScanFiles::take_links(const PieceRunner& spread) {
  links_ = nullptr;
  link_count_ = 0;
  walk_room_ = nullptr;
  walk_room_count_ = 0;
  whole_len_ = 0;
  if (notes_bytes_ <= 0 || notes_bytes_ > static_cast<std::int64_t>(NOTE_CACHE_BYTES)) return;
  const auto len = static_cast<std::size_t>(notes_bytes_);
  const std::size_t blocks = (len + NOTE_BLOCK_BYTES - 1) / NOTE_BLOCK_BYTES;
  const std::size_t records = len / NOTE_RECORD_SIZE;
  std::size_t tables_at = 0;
  if (whole_room(len, tables_at) == 0) return;
  // One allocation and one read for the whole file, as a program that only
  // reads it would do; the blocks are slices of it.
  reserve_whole();
  std::size_t got = 0;
  const int err = files_.read_at(notes_handle_, 0, whole_.get(), len, got);
  for (std::size_t number = 0; number < blocks; ++number) {
    Block& block = blocks_[number];
    block.own.reset();
    block.bytes = whole_.get() + number * NOTE_BLOCK_BYTES;
    const std::size_t start = number * NOTE_BLOCK_BYTES;
    block.number = err == 0 ? static_cast<std::int64_t>(number) : -1;
    block.len = err == 0 && got > start ? std::min(got - start, NOTE_BLOCK_BYTES) : 0;
  }
  if (err != 0) return;
  whole_len_ = got;
  links_ = reinterpret_cast<std::int32_t*>(whole_.get() + tables_at);
  link_count_ = got / NOTE_RECORD_SIZE;
  walk_room_ = reinterpret_cast<std::uint32_t*>(links_ + records);
  walk_room_count_ = records * NOTE_WALK_ENTRIES_PER_RECORD;
  // Pieces of LINK_PIECE_RECORDS records, each a pass over its part of the
  // file that the memory system can stream.
  const std::size_t pieces = (link_count_ + LINK_PIECE_RECORDS - 1) / LINK_PIECE_RECORDS;
  const std::function<void(std::size_t)> piece = [this](std::size_t number) {
    const std::size_t first = number * LINK_PIECE_RECORDS;
    const std::size_t end = std::min(link_count_, first + LINK_PIECE_RECORDS);
    const std::uint8_t* record = whole_.get() + first * NOTE_RECORD_SIZE;
    for (std::size_t k = first; k < end; ++k, record += NOTE_RECORD_SIZE)
      links_[k] = stored_next_note(record);
  };
  if (spread && pieces > 1) {
    spread(piece, pieces);
    return;
  }
  for (std::size_t number = 0; number < pieces; ++number) piece(number);
}

void NoteScanFiles::prefetch_note(std::int32_t offset) const {
  if (offset <= 0) return;
  if (static_cast<std::size_t>(offset) + NOTE_RECORD_SIZE <= whole_len_) {
    prefetch_note_lines(whole_.get() + offset);
    return;
  }
  const std::int64_t number = offset / static_cast<std::int64_t>(NOTE_BLOCK_BYTES);
  const Block& block = blocks_[static_cast<std::size_t>(number) % NOTE_CACHE_BLOCKS];
  const std::size_t within =
      static_cast<std::size_t>(offset) - static_cast<std::size_t>(number) * NOTE_BLOCK_BYTES;
  if (block.number != number || within + NOTE_RECORD_SIZE > block.len) return;
  prefetch_note_lines(block.bytes + within);
}

std::size_t NoteScanFiles::cached_bytes() const {
  std::size_t held = 0;
  for (const Block& block : blocks_) held += block.bytes ? NOTE_BLOCK_BYTES : 0;
  return held;
}

std::int32_t YearTable::record_of(int year) const {
  if (year < NOTE_FIRST_YEAR || year > NOTE_LAST_YEAR) return -1;
  return first_record[year - NOTE_FIRST_YEAR];
}

StoreStatus scan_index(NoteScanFiles& files, YearTable& table, IndexScanReport* report) {
  table = YearTable{};
  table.first_record.fill(-1);
  table.records = files.index_records();
  table.trailing_bytes =
      files.index_bytes() - table.records * static_cast<std::int64_t>(INDEX_RECORD_SIZE);
  std::array<IndexRecordBytes, INDEX_BLOCK_RECORDS> block;
  const auto block_records = static_cast<std::int64_t>(INDEX_BLOCK_RECORDS);
  for (std::int64_t number = 0; number < table.records; ++number) {
    const std::int64_t in_block = number % block_records;
    if (in_block == 0) {
      const std::int64_t count = std::min(block_records, table.records - number);
      if (StoreStatus status = files.read_index_records(number, count, block.data()); !status.ok())
        return status;
    }
    const int year = decode_index_year(block[static_cast<std::size_t>(in_block)]);
    if (year < NOTE_FIRST_YEAR || year > NOTE_LAST_YEAR) {
      ++table.out_of_range;
      if (report != nullptr) report->year_out_of_range(number, year);
      continue;
    }
    std::int32_t& first = table.first_record[year - NOTE_FIRST_YEAR];
    if (first >= 0) {
      ++table.duplicates;
      if (report != nullptr) report->duplicate_year(number, year, first);
      continue;
    }
    first = static_cast<std::int32_t>(number);
    ++table.years;
  }
  return {};
}

void map_year_slots(const YearGrid& grid, YearSlots& slots) {
  slots.slot_day.fill(YearSlots::UNUSED);
  slots.day_slot.fill(YearSlots::UNUSED);
  const MonthRow& january = grid.rows[0];
  bool empty_found = false;
  for (int cell = 0; cell < NOTE_SLOTS; ++cell) {
    // The first cell with a text wins, as the note screen's slot search does.
    if (cell_blank(january, cell)) {
      if (empty_found) continue;
      empty_found = true;
      slots.slot_day[cell] = 0;
      slots.day_slot[0] = static_cast<std::int8_t>(cell);
      continue;
    }
    const int day = cell_day(january, cell);
    if (day < 1 || day > 31 || slots.day_slot[day] != YearSlots::UNUSED) continue;
    slots.slot_day[cell] = static_cast<std::int8_t>(day);
    slots.day_slot[day] = static_cast<std::int8_t>(cell);
  }
  for (int month = 0; month < NOTE_MONTHS; ++month) {
    int longest = 0;
    for (int cell = 0; cell < NOTE_SLOTS; ++cell) {
      const int day = cell_day(grid.rows[month], cell);
      if (day > longest) longest = day;
    }
    slots.month_length[month] = static_cast<std::int8_t>(longest);
  }
}

ChainWalk::ChainWalk(NoteScanFiles& files, std::int32_t first_note)
    : files_(files), first_(first_note), pending_(first_note) {}

bool ChainWalk::stop(ChainEnd why, std::int32_t pointer) {
  end_ = why;
  bad_pointer_ = pointer;
  bad_from_ = current_;
  return false;
}

// Offsets along the chain so far strictly increase up to current_, so the
// target lies on it exactly when a walk from the first note meets it before
// passing it.
bool ChainWalk::pointer_into_chain(std::int32_t target) {
  std::int32_t at = first_;
  NoteRecord note;
  while (at < target) {
    if (!files_.read_note(at, note).ok()) return false;
    if (note.next_note <= at) return false;
    at = note.next_note;
  }
  return at == target;
}

bool ChainWalk::next(NoteRecord& note, std::int32_t& offset) {
  if (end_ != ChainEnd::walking) return false;
  if (current_ >= 0) {
    pending_ = next_of_current_;
    if (pending_ == 0) {
      end_ = ChainEnd::last_note;
      return false;
    }
  }
  const std::int64_t holder = current_ >= 0 ? current_ : POINTER_FROM_INDEX;
  NotePointer judged = judge_note_pointer(pending_, holder, files_.notes_bytes());
  // A pointer past the length taken at open may name a note a save has added
  // since; only past the file as it is now is it out of bounds.
  if (judged == NotePointer::out_of_bounds && files_.retake_notes_length())
    judged = judge_note_pointer(pending_, holder, files_.notes_bytes());
  switch (judged) {
    case NotePointer::out_of_bounds: return stop(ChainEnd::out_of_bounds, pending_);
    case NotePointer::backwards:
      return stop(pointer_into_chain(pending_) ? ChainEnd::loop : ChainEnd::backwards, pending_);
    case NotePointer::off_boundary: return stop(ChainEnd::off_boundary, pending_);
    case NotePointer::whole_note: break;
  }
  // Offsets only grow, so this cap is never reached by a sound chain; it keeps the
  // walk finite whatever the bytes say.
  if (steps_ >= files_.notes_bytes()) return stop(ChainEnd::loop, pending_);
  if (StoreStatus status = files_.read_note(pending_, note); !status.ok()) {
    read_status_ = status;
    return stop(ChainEnd::read_failed, pending_);
  }
  current_ = pending_;
  next_of_current_ = note.next_note;
  files_.prefetch_note(next_of_current_);
  offset = current_;
  ++steps_;
  return true;
}

bool mark_note(std::span<std::uint8_t> seen, std::int32_t offset) {
  if (offset < 0 || offset % static_cast<std::int32_t>(NOTE_RECORD_SIZE) != 0) return false;
  const std::int64_t number = offset / static_cast<std::int32_t>(NOTE_RECORD_SIZE);
  const std::int64_t byte = number / 8;
  if (byte >= static_cast<std::int64_t>(seen.size())) return false;
  const auto bit = static_cast<std::uint8_t>(1u << (number % 8));
  const bool was = (seen[static_cast<std::size_t>(byte)] & bit) != 0;
  seen[static_cast<std::size_t>(byte)] |= bit;
  return was;
}

std::int64_t note_bitmap_bytes(std::int64_t notes_bytes) {
  const std::int64_t records = notes_bytes / static_cast<std::int64_t>(NOTE_RECORD_SIZE);
  return (records + 7) / 8;
}
