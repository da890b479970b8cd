// The note store on large files: 1,001 year records in "index.n$t" and 100,000
// notes in "notes.d$t", one day of the last year holding a chain of 1,000 notes
// spread over the whole file. Each operation is measured beside its floor: the
// same files opened and their bytes read with plain calls (the whole index in
// one read for a day's lookup, one pread per note for a chain, which each link
// needs before the next).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "notes/note_store.hpp"
#include "note_files_dir.hpp"

namespace {

constexpr int YEAR_RECORDS = 1001;
constexpr int NOTES = 100000;
constexpr int CHAIN_NOTES = 1000;
constexpr int CHAIN_STRIDE = NOTES / CHAIN_NOTES;  // every 100th note is the day's
constexpr std::int16_t FIRST_RECORD_YEAR = 1985;
// The chained day is in the last record, so that the lookup reads every record.
constexpr std::int16_t CHAIN_YEAR = FIRST_RECORD_YEAR + YEAR_RECORDS - 1;
constexpr int CHAIN_MONTH = 2;
constexpr int CHAIN_SLOT = 20;

std::int32_t chain_offset(int k) {
  return static_cast<std::int32_t>(k * CHAIN_STRIDE * NOTE_RECORD_SIZE);
}

// The two files in a scratch directory, made once for the whole run.
struct NoteFiles {
  NoteFilesDirectory scratch{"perpcal-notes"};
  int directory_fd = scratch.fd;
  bool ok = false;

  NoteFiles() { ok = directory_fd >= 0 && write_index() && write_notes(); }

  bool write_index() const {
    const int fd = ::openat(directory_fd, INDEX_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    bool good = true;
    for (int k = 0; k < YEAR_RECORDS && good; ++k) {
      NoteIndexRecord record;
      record.year = static_cast<std::int16_t>(FIRST_RECORD_YEAR + k);
      record.note_offsets.fill(NO_NOTE);
      // Every year has one note somewhere, as a used index would.
      record.entry(k % NOTE_MONTHS, k % NOTE_SLOTS) =
          static_cast<std::int32_t>((k * 97 % NOTES) * NOTE_RECORD_SIZE);
      if (record.year == CHAIN_YEAR) record.entry(CHAIN_MONTH, CHAIN_SLOT) = chain_offset(0);
      const IndexRecordBytes bytes = encode_index_record(record);
      good = write_all(fd, bytes.data(), bytes.size());
    }
    return ::close(fd) == 0 && good;
  }

  bool write_notes() const {
    const int fd = ::openat(directory_fd, NOTES_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<std::uint8_t> all(static_cast<std::size_t>(NOTES) * NOTE_RECORD_SIZE);
    for (int n = 0; n < NOTES; ++n) {
      NoteRecord note;
      note.hour_text = {'1', '0'};
      note.minute_text = {'3', '0'};
      std::memcpy(note.date_text.data(), "MAR 21,2984", NOTE_DATE_CHARS);
      std::snprintf(note.lines.data(), NOTE_LINE_CHARS, "note %d", n);
      const bool chained = n % CHAIN_STRIDE == 0;
      const int k = n / CHAIN_STRIDE;
      note.next_note = chained && k + 1 < CHAIN_NOTES ? chain_offset(k + 1) : 0;
      const NoteRecordBytes bytes = encode_note_record(note);
      std::memcpy(all.data() + static_cast<std::size_t>(n) * NOTE_RECORD_SIZE, bytes.data(),
                  bytes.size());
    }
    const bool good = write_all(fd, all.data(), all.size());
    return ::close(fd) == 0 && good;
  }
};

NoteFiles& note_files() {
  static NoteFiles files;
  return files;
}

// The files exist, so opening them reports nothing worth keeping.
struct IgnoredReports : StoreReporter {
  void report(const StoreStatus&) override {}
};

// Opens the visit and finds the chained day, as the note screen does before drawing.
bool open_chained_day(NoteStore& store) {
  IgnoredReports reports;
  if (!open_note_files(store, reports)) return false;
  bool found = false;
  if (!find_year_record(store, CHAIN_YEAR, found).ok() || !found) return false;
  return load_first_note(store, found, CHAIN_MONTH, CHAIN_SLOT).ok() && !store.new_day;
}

// The chained day opened once, for the walks that start from its first note.
struct ChainedDay {
  PosixFileLayer layer{note_files().directory_fd};
  NoteStore store{layer};
  bool ok = note_files().ok && open_chained_day(store);
};

// A walk's rates: the chain's notes and their bytes per second.
void set_chain_rates(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * CHAIN_NOTES);
  state.SetBytesProcessed(state.iterations() * CHAIN_NOTES * NOTE_RECORD_SIZE);
}

void BM_store_open_day(benchmark::State& state) {
  NoteFiles& files = note_files();
  if (!files.ok) return state.SkipWithError("cannot make the note files");
  PosixFileLayer layer(files.directory_fd);
  for (auto _ : state) {
    NoteStore store(layer);
    if (!open_chained_day(store)) return state.SkipWithError("open_day failed");
    benchmark::DoNotOptimize(store.note);
  }
  state.SetBytesProcessed(state.iterations() *
                          (YEAR_RECORDS * INDEX_RECORD_SIZE + NOTE_RECORD_SIZE));
}
BENCHMARK(BM_store_open_day);

// Floor: open both files, read the whole index in one call and the first note, close.
void BM_store_open_day_reference(benchmark::State& state) {
  NoteFiles& files = note_files();
  if (!files.ok) return state.SkipWithError("cannot make the note files");
  std::vector<std::uint8_t> index_bytes(static_cast<std::size_t>(YEAR_RECORDS) * INDEX_RECORD_SIZE);
  std::uint8_t note[NOTE_RECORD_SIZE];
  for (auto _ : state) {
    const int index = ::openat(files.directory_fd, INDEX_FILE_NAME, O_RDWR);
    const int notes = ::openat(files.directory_fd, NOTES_FILE_NAME, O_RDWR);
    if (::pread(index, index_bytes.data(), index_bytes.size(), 0) !=
        static_cast<ssize_t>(index_bytes.size()))
      return state.SkipWithError("short read");
    if (::pread(notes, note, sizeof note, chain_offset(0)) != static_cast<ssize_t>(sizeof note))
      return state.SkipWithError("short read");
    benchmark::DoNotOptimize(index_bytes.data());
    benchmark::DoNotOptimize(note);
    ::close(index);
    ::close(notes);
  }
  state.SetBytesProcessed(state.iterations() *
                          (YEAR_RECORDS * INDEX_RECORD_SIZE + NOTE_RECORD_SIZE));
}
BENCHMARK(BM_store_open_day_reference);

// F3 on the chained day: from the first note, walk to the last and place the new
// note. The append itself (a write and a flush) is left out: it is the same
// two writes whatever the chain's length.
void BM_store_f3_chain(benchmark::State& state) {
  ChainedDay day;
  if (!day.ok) return state.SkipWithError("cannot open the chained day");
  NoteStore& store = day.store;
  for (auto _ : state) {
    if (!load_first_note(store, true, CHAIN_MONTH, CHAIN_SLOT).ok() ||
        !link_new_note(store).ok() || store.link_from != chain_offset(CHAIN_NOTES - 1))
      return state.SkipWithError("the chain walk went wrong");
    benchmark::DoNotOptimize(store.note);
  }
  set_chain_rates(state);
}
BENCHMARK(BM_store_f3_chain);

// F4 on the chained day: every note of the chain loaded in turn. The rewrite
// of each note (a write and a flush per note) is left out, as for F3.
void BM_store_f4_walk(benchmark::State& state) {
  ChainedDay day;
  if (!day.ok) return state.SkipWithError("cannot open the chained day");
  NoteStore& store = day.store;
  for (auto _ : state) {
    if (!load_first_note(store, true, CHAIN_MONTH, CHAIN_SLOT).ok())
      return state.SkipWithError("load_first_note failed");
    int seen = 1;
    bool another = true;
    while (another) {
      if (!advance_to_next_note(store, another).ok()) return state.SkipWithError("bad link");
      seen += another ? 1 : 0;
    }
    if (seen != CHAIN_NOTES) return state.SkipWithError("the walk missed notes");
    benchmark::DoNotOptimize(store.note);
  }
  set_chain_rates(state);
}
BENCHMARK(BM_store_f4_walk);

// Reference for both walks: the same 1,000 notes read with pread, each link
// taken from the bytes just read.
void BM_store_chain_reference(benchmark::State& state) {
  NoteFiles& files = note_files();
  if (!files.ok) return state.SkipWithError("cannot make the note files");
  const int notes = ::openat(files.directory_fd, NOTES_FILE_NAME, O_RDONLY);
  std::uint8_t note[NOTE_RECORD_SIZE];
  for (auto _ : state) {
    std::int32_t offset = chain_offset(0);
    int seen = 0;
    do {
      if (::pread(notes, note, sizeof note, offset) != static_cast<ssize_t>(sizeof note))
        return state.SkipWithError("short read");
      ++seen;
      std::memcpy(&offset, note + NOTE_NEXT_OFFSET, sizeof offset);  // little-endian host
    } while (offset != 0);
    if (seen != CHAIN_NOTES) return state.SkipWithError("the walk missed notes");
    benchmark::DoNotOptimize(note);
  }
  ::close(notes);
  set_chain_rates(state);
}
BENCHMARK(BM_store_chain_reference);

}  // namespace

BENCHMARK_MAIN();
