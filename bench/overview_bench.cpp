// The overviews on a year with 100,000 notes, spread over its 366 days (273 or
// 274 a day, each day one chain in the order the notes were written): the
// calendar page and the HTML planner, beside the listing they stand on and two
// floors, one read of the whole note file and one pread per note record.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

#include "notes/note_format.hpp"
#include "notes/note_scan.hpp"
#include "notes_tool/day_notes.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/read_only_files.hpp"
#include "notes_tool/year_overview.hpp"
#include "notes_tool/year_planner_html.hpp"
#include "note_files_dir.hpp"

namespace {

// The note spread follows from these two numbers: 100,000 is 366 * 273 + 82, so the first 82 days
// get 274 notes and the others 273.
constexpr int YEAR = 2024;
constexpr int NOTES = 100000;

// The two files in a scratch directory, made once: note n goes to day n % 366.
struct YearFiles {
  // Members are initialised in the order they are declared, so scratch must stay above
  // directory_fd, which copies its descriptor.
  NoteFilesDirectory scratch{"perpcal-overview"};
  int directory_fd = scratch.fd;
  bool ok = false;

  // Without a descriptor nothing is written and ok stays false, which run_overview turns into a
  // skipped benchmark.
  YearFiles() { ok = directory_fd >= 0 && write_files(); }

  bool write_files() const {
    YearSlots slots;
    year_slots_of(YEAR, slots);
    struct Day {
      int month, day;
    };
    std::vector<Day> days;
    // Months count from 0 and days from 1, in calendar order: days[0] is 1 January and days[31] is
    // 1 February.
    for (int m = 0; m < NOTE_MONTHS; ++m)
      for (int d = 1; d <= slots.month_length[m]; ++d) days.push_back({m, d});
    NoteIndexRecord record;
    record.year = YEAR;
    record.note_offsets.fill(NO_NOTE);
    // Byte offset of the latest note of each day. Empty is -1 because 0 is a real offset, that of
    // note 0.
    std::vector<std::int32_t> last(days.size(), -1);
    std::vector<NoteRecord> notes(NOTES);
    for (int n = 0; n < NOTES; ++n) {
      // Notes 0, 366 and 732 all fall on 1 January, so neighbours in a chain lie 366 records apart
      // in the file.
      const std::size_t k = static_cast<std::size_t>(n) % days.size();
      NoteRecord& note = notes[static_cast<std::size_t>(n)];
      note.hour_text = {'1', '0'};
      note.minute_text = {'3', '0'};
      // A one-digit day is padded with a space, so the 5th ends in " 5,2024" and the text has the
      // same width on all days.
      std::snprintf(note.date_text.data(), NOTE_DATE_CHARS, "%s %2d,%04d",
                    MONTH_ABBREVIATIONS[days[k].month], days[k].day, YEAR);
      // n runs through the whole year, so no two notes share a text: the second one of 1 January
      // is "note 366 of the day".
      std::snprintf(note.lines.data(), NOTE_LINE_CHARS, "note %d of the day", n);
      // The product is formed in std::size_t and then narrowed, so NOTES * NOTE_RECORD_SIZE has to
      // stay within 32 signed bits.
      const auto offset = static_cast<std::int32_t>(static_cast<std::size_t>(n) * NOTE_RECORD_SIZE);
      // A day's first note is reached from the index, a later one from the note before it. Note 0
      // sets the entry of 1 January to 0; note 366 finds last[0] == 0 and puts its own offset into
      // notes[0].next_note.
      if (last[k] < 0) record.entry(days[k].month, slots.day_slot[days[k].day]) = offset;
      else notes[static_cast<std::size_t>(last[k]) / NOTE_RECORD_SIZE].next_note = offset;
      last[k] = offset;
    }
    std::vector<std::uint8_t> all;
    // Records are appended in the order of n, which is what makes the offsets computed above point
    // at the right ones.
    for (const NoteRecord& note : notes) {
      const NoteRecordBytes bytes = encode_note_record(note);
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    const IndexRecordBytes index = encode_index_record(record);
    return write_file(INDEX_FILE_NAME, index.data(), index.size()) &&
           write_file(NOTES_FILE_NAME, all.data(), all.size());
  }

  bool write_file(const char* name, const void* data, std::size_t len) const {
    const int fd = ::openat(directory_fd, name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool good = write_all(fd, data, len);
    // close comes first in the expression so that the descriptor is released even after a failed
    // write; an error from either fails the file.
    return ::close(fd) == 0 && good;
  }
};

// The static is built on the first call and shared by all benchmarks here. Each calls this ahead
// of its loop, which keeps the file making out of the timings.
YearFiles& year_files() {
  static YearFiles files;
  return files;
}

// Counts what is written and keeps none of it.
class CountingBuffer : public std::streambuf {
 public:
  std::int64_t bytes = 0;

 protected:
  // No put area is ever set, so single characters arrive here one by one. Returning c, not eof,
  // reports success.
  int_type overflow(int_type c) override {
    ++bytes;
    return c;
  }
  // Claiming all n characters as written keeps the stream good; a smaller count would set badbit
  // and stop later output.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += n;
    return n;
  }
};

class NullSink : public NoteSink {
 public:
  void note(const ListedNote&) override {}
};

// Runs one overview as the command does: open, gather, write.
template <typename Write>
void run_overview(benchmark::State& state, std::size_t keep, Write write) {
  YearFiles& files = year_files();
  if (!files.ok) {
    state.SkipWithError("cannot make the note files");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    // Layer, scan and notes are made anew each round, so every round pays for opening and
    // gathering.
    ReadOnlyFileLayer layer(files.directory_fd);
    NoteScanFiles scan(layer);
    CountingBuffer counted;
    std::ostream out(&counted);
    std::vector<YearNotes> notes;
    // The stream for the page is also handed to the gathering, so anything written there is
    // counted, too.
    if (!scan.open().ok() || !gather_year_notes(scan, YEAR, YEAR, keep, notes, out).status.ok()) {
      state.SkipWithError("cannot read the note files");
      return;
    }
    write(out, notes);
    // Assigned, not added up: output_bytes is the size of one round's output.
    bytes = counted.bytes;
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  // The library multiplies this by the iterations and divides by the time: 10 rounds in 2 seconds
  // give 500,000 notes per second.
  state.counters["notes_per_second"] =
      benchmark::Counter(static_cast<double>(NOTES), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_overview_calendar(benchmark::State& state) {
  // A fixed CivilDate{} stands where a current date could go, so the output does not vary with the
  // day of the run.
  run_overview(state, 1, [](std::ostream& out, const std::vector<YearNotes>& notes) {
    write_year_overview(out, MonthRange{YEAR, 1, 12}, notes, CivilDate{}, OverviewStyle{});
  });
}
BENCHMARK(BM_overview_calendar)->Unit(benchmark::kMillisecond);

void BM_overview_print(benchmark::State& state) {
  run_overview(state, PLANNER_DAY_LINES,
               [](std::ostream& out, const std::vector<YearNotes>& notes) {
                 // front() needs at least one gathered year; run_overview asks for the range YEAR
                 // to YEAR.
                 write_year_planner_html(out, notes.front(), CivilDate{}, PaperSize::a4);
               });
}
BENCHMARK(BM_overview_print)->Unit(benchmark::kMillisecond);

// The listing every overview is gathered from, with nothing done per note.
void BM_overview_listing(benchmark::State& state) {
  YearFiles& files = year_files();
  for (auto _ : state) {
    ReadOnlyFileLayer layer(files.directory_fd);
    NoteScanFiles scan(layer);
    NullSink sink;
    CountingBuffer counted;
    std::ostream err(&counted);
    NoteFilter filter;
    filter.year = YEAR;
    if (!scan.open().ok() || !list_notes(scan, filter, sink, err).status.ok()) {
      state.SkipWithError("cannot read the note files");
      return;
    }
  }
}
BENCHMARK(BM_overview_listing)->Unit(benchmark::kMillisecond);

// Floors: the whole note file in one read, and one pread per note record.
void BM_overview_read_reference(benchmark::State& state) {
  YearFiles& files = year_files();
  // The vector zero-fills its memory here, so first-touch page faults stay out of the timed reads.
  std::vector<char> buffer(static_cast<std::size_t>(NOTES) * NOTE_RECORD_SIZE);
  for (auto _ : state) {
    const int fd = ::openat(files.directory_fd, NOTES_FILE_NAME, O_RDONLY);
    const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
    ::close(fd);
    if (got != static_cast<ssize_t>(buffer.size())) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_overview_read_reference)->Unit(benchmark::kMillisecond);

void BM_overview_pread_reference(benchmark::State& state) {
  YearFiles& files = year_files();
  char record[NOTE_RECORD_SIZE];
  for (auto _ : state) {
    const int fd = ::openat(files.directory_fd, NOTES_FILE_NAME, O_RDONLY);
    // Reads go in file order, not along the day chains.
    for (int n = 0; n < NOTES; ++n)
      if (::pread(fd, record, sizeof record, static_cast<off_t>(n) * NOTE_RECORD_SIZE) !=
          static_cast<ssize_t>(sizeof record))
        state.SkipWithError("short read");
    ::close(fd);
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_overview_pread_reference)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
