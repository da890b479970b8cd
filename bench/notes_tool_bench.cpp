// perpcal-notes writing: an import of 100,000 events into empty note files, a
// second import of the same file (nothing to add), and one add into a year
// that holds 100,000 notes (a few hundred on the day). Each is measured beside plain writes of the same
// bytes: once with a single flush at the end (the least the machine can do),
// and once with the flushes the write order needs (every note on the disk
// before anything points to it: a flush per note and one per pointer).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "note_files_dir.hpp"
#include "notes/note_format.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/notes_tool.hpp"

namespace {

constexpr int EVENTS = 100000;
constexpr int YEAR_NOTES = 100000;

// Every figure's files go in one of these, removed with all it holds when the
// figure or the run ends.
constexpr const char* SCRATCH_PREFIX = "perpcal-bench";

int tool(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"perpcal-notes", "--dir", dir});
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  return notes_tool_main(static_cast<int>(argv.size()), argv.data(), out, err, 0);
}

// EVENTS timed events over a century of days, as a phone calendar exports them.
std::string events_file(const std::string& dir) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
  char line[256];
  for (int i = 0; i < EVENTS; ++i) {
    const int year = 1990 + i % 100, month = i / 100 % 12 + 1, day = i / 1200 % 28 + 1;
    std::snprintf(line, sizeof line,
                  "BEGIN:VEVENT\r\nUID:event-%d@bench.example\r\nDTSTAMP:20240101T000000Z\r\n"
                  "DTSTART:%04d%02d%02dT%02d%02d00\r\nSUMMARY:Event %d\\, a meeting\r\n"
                  "DESCRIPTION:Room %d\\nbring the notes\r\nEND:VEVENT\r\n",
                  i, year, month, day, i % 24, i % 60, i, i % 500);
    text += line;
  }
  text += "END:VCALENDAR\r\n";
  const std::string path = dir + "/in.ics";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Writes count records of size bytes to a new file, with a flush after every
// record (flush_each) or only after the last.
bool plain_writes(const std::string& path, int count, std::size_t size, bool flush_each) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::vector<char> record(size, 'x');
  bool good = true;
  for (int k = 0; k < count && good; ++k) {
    good = ::pwrite(fd, record.data(), size, static_cast<off_t>(k) * static_cast<off_t>(size)) ==
           static_cast<ssize_t>(size);
    if (flush_each) good = good && ::fsync(fd) == 0;
  }
  good = good && ::fsync(fd) == 0;
  return ::close(fd) == 0 && good;
}

// One import of the events file into empty note files, made by whichever of
// the import figures runs first (their order is random) and kept for the other.
// It runs in a child process, whose peak RSS is the import's own.
struct ImportedOnce {
  NoteFilesDirectory scratch{SCRATCH_PREFIX};
  const std::string& dir = scratch.path;
  bool ok = false;
  double seconds = 0;
  double input_mib = 0;
  double peak_rss_mib = 0;

  ImportedOnce() {
    if (dir.empty()) return;
    const std::string input = events_file(dir);
    struct stat st{};
    if (::stat(input.c_str(), &st) == 0) input_mib = static_cast<double>(st.st_size) / (1 << 20);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    // The child leaves at once, past every destructor: the directory is the parent's.
    if (pid == 0) ::_exit(tool(dir, {"import", input}) == 0 ? 0 : 1);
    int status = 0;
    rusage usage{};
    ok = pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024;
  }
};

ImportedOnce& imported_once() {
  static ImportedOnce once;
  return once;
}

// The import's time is taken as it ran, once: a second run into the same
// files would find everything there.
void BM_import_100k_events(benchmark::State& state) {
  for (auto _ : state) {
    ImportedOnce& once = imported_once();
    if (!once.ok) state.SkipWithError("the import failed");
    state.SetIterationTime(once.seconds);
    state.counters["peak_rss_mib"] = once.peak_rss_mib;
    state.counters["input_mib"] = once.input_mib;
  }
  state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_import_100k_events)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1)->UseManualTime();

// The same file again over the notes it made: every event is found in the
// state file, nothing is written to the notes.
void BM_import_100k_again(benchmark::State& state) {
  ImportedOnce& once = imported_once();
  if (!once.ok) return state.SkipWithError("the first import failed");
  for (auto _ : state)
    if (tool(once.dir, {"import", once.dir + "/in.ics"}) != 0)
      state.SkipWithError("the second import failed");
  state.SetItemsProcessed(state.iterations() * EVENTS);
}
BENCHMARK(BM_import_100k_again)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(1);

// Reference: the import's bytes (a note per event, and at most one index
// record per year), written plainly.
void import_reference(benchmark::State& state, bool flush_each) {
  const NoteFilesDirectory scratch{SCRATCH_PREFIX};
  const std::string& dir = scratch.path;
  if (dir.empty()) return state.SkipWithError("no scratch directory");
  for (auto _ : state) {
    if (!plain_writes(dir + "/plain.notes", EVENTS, NOTE_RECORD_SIZE, flush_each) ||
        !plain_writes(dir + "/plain.index", 100, INDEX_RECORD_SIZE, flush_each))
      state.SkipWithError("plain writes failed");
  }
  state.SetItemsProcessed(state.iterations() * EVENTS);
}
void BM_import_reference_one_flush(benchmark::State& state) { import_reference(state, false); }
BENCHMARK(BM_import_reference_one_flush)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);
void BM_import_reference_flush_each(benchmark::State& state) { import_reference(state, true); }
BENCHMARK(BM_import_reference_flush_each)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// A year with YEAR_NOTES notes, a few hundred on each day of 2024, written
// byte by byte as the calendar would have chained them.
struct FullYear {
  NoteFilesDirectory scratch{SCRATCH_PREFIX};
  const std::string& dir = scratch.path;
  bool ok = false;
  FullYear() {
    constexpr int YEAR = 2024;
    YearSlots slots;
    year_slots_of(YEAR, slots);
    std::vector<std::pair<int, int>> days;  // (month 0-11, day)
    for (int month = 0; month < NOTE_MONTHS; ++month)
      for (int day = 1; day <= slots.month_length[month]; ++day) days.emplace_back(month, day);
    const int count = static_cast<int>(days.size());
    NoteIndexRecord record;
    record.year = YEAR;
    record.note_offsets.fill(NO_NOTE);
    std::vector<std::uint8_t> notes(static_cast<std::size_t>(YEAR_NOTES) * NOTE_RECORD_SIZE);
    for (int i = 0; i < YEAR_NOTES; ++i) {
      const auto [month, day] = days[static_cast<std::size_t>(i % count)];
      NoteRecord note;
      note.hour_text = {' ', ' '};
      note.minute_text = {' ', ' '};
      char date[16];
      std::snprintf(date, sizeof date, "%s %2d,%04d", MONTH_ABBREVIATIONS[month], day, YEAR);
      std::memcpy(note.date_text.data(), date, NOTE_DATE_CHARS);
      std::snprintf(note.lines.data(), NOTE_LINE_CHARS, "Note %d", i);
      const auto offset = static_cast<std::int32_t>(static_cast<std::size_t>(i) * NOTE_RECORD_SIZE);
      note.next_note = i + count < YEAR_NOTES ? offset + static_cast<std::int32_t>(count * NOTE_RECORD_SIZE) : 0;
      if (i < count) record.entry(month, slots.day_slot[day]) = offset;
      const NoteRecordBytes bytes = encode_note_record(note);
      std::memcpy(notes.data() + offset, bytes.data(), bytes.size());
    }
    const IndexRecordBytes index = encode_index_record(record);
    std::ofstream(dir + "/" + INDEX_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(index.data()), static_cast<std::streamsize>(index.size()));
    std::ofstream(dir + "/" + NOTES_FILE_NAME, std::ios::binary)
        .write(reinterpret_cast<const char*>(notes.data()), static_cast<std::streamsize>(notes.size()));
    ok = !dir.empty() && tool(dir, {"check"}) == 0;
  }
};

FullYear& full_year() {
  static FullYear year;
  return year;
}

void BM_add_into_full_year(benchmark::State& state) {
  FullYear& year = full_year();
  if (!year.ok) return state.SkipWithError("cannot make the year");
  for (auto _ : state)
    if (tool(year.dir, {"add", "2024-06-15", "--time", "10:30", "One more, from the shell"}) != 0)
      state.SkipWithError("add failed");
}
BENCHMARK(BM_add_into_full_year)->Unit(benchmark::kMicrosecond);

// Reference: an add's writes done plainly, the note and the relinked last note
// of the day, each flushed.
void BM_add_reference(benchmark::State& state) {
  const NoteFilesDirectory scratch{SCRATCH_PREFIX};
  if (scratch.path.empty()) return state.SkipWithError("no scratch directory");
  const std::string path = scratch.path + "/plain.notes";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  char record[NOTE_RECORD_SIZE] = {};
  off_t end = 0;
  for (auto _ : state) {
    if (::pwrite(fd, record, sizeof record, end) != static_cast<ssize_t>(sizeof record) ||
        ::fsync(fd) != 0 || ::pwrite(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record) ||
        ::fsync(fd) != 0)
      state.SkipWithError("plain writes failed");
    end += sizeof record;
  }
  ::close(fd);
}
BENCHMARK(BM_add_reference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
