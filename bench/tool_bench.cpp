// perpcal-notes on 100,000 notes: list, search and export as iCalendar, each
// run as a program with its output to a file, beside the floor (a C program
// that reads both note files whole, one read each, and writes as many bytes),
// taking turns in the same run; and each one's peak resident set.
//
// The notes are those of a heavy user: 20 years, each day's notes added in
// random order over time, so that every day's chain runs through the whole file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "calendar/year_build.hpp"
#include "median.hpp"
#include "notes/note_format.hpp"
#include "notes/note_scan.hpp"
#include "note_files_dir.hpp"

namespace {

constexpr int NOTES = 100000;
constexpr int FIRST = 2000;
constexpr int YEARS = 20;
// Runs of each, taking turns with the floor. This machine's speed moves from
// one run to the next by a fifth and more: with 7, two medians of the same
// programs a minute apart differed by 40%.
constexpr int SAMPLES = 31;

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// The two files of 100,000 notes in directory.
bool make_notes(const std::string& directory) {
  struct Day {
    int year, month, slot;
    std::int32_t last = -1;  // the offset of its latest note
  };
  std::vector<Day> days;
  std::vector<NoteIndexRecord> index(YEARS);
  for (int y = 0; y < YEARS; ++y) {
    YearGrid grid;
    build_year_grid(static_cast<std::int16_t>(FIRST + y), grid);
    YearSlots slots;
    map_year_slots(grid, slots);
    index[y].year = static_cast<std::int16_t>(FIRST + y);
    index[y].note_offsets.fill(NO_NOTE);
    for (int month = 0; month < NOTE_MONTHS; ++month)
      for (int day = 1; day <= slots.month_length[month]; ++day)
        days.push_back({y, month, slots.day_slot[day]});
  }
  std::vector<NoteRecord> notes(NOTES);
  std::mt19937 random(18);
  static const char* const WORDS[] = {"meeting", "dentist", "call", "Anna", "project",
                                      "review", "train", "lunch", "report", "birthday"};
  for (int n = 0; n < NOTES; ++n) {
    Day& day = days[random() % days.size()];
    NoteRecord& note = notes[static_cast<std::size_t>(n)];
    const auto offset = static_cast<std::int32_t>(n * NOTE_RECORD_SIZE);
    if (day.last < 0) {
      index[day.year].entry(day.month, day.slot) = offset;
    } else {
      notes[static_cast<std::size_t>(day.last / static_cast<std::int32_t>(NOTE_RECORD_SIZE))]
          .next_note = offset;
    }
    day.last = offset;
    char text[8];
    std::snprintf(text, sizeof text, "%02u%02u", static_cast<unsigned>(random() % 24),
                  static_cast<unsigned>(random() % 60));
    note.hour_text = {text[0], text[1]};
    note.minute_text = {text[2], text[3]};
    char date[24];
    std::snprintf(date, sizeof date, "%s %2d,%04d", MONTH_ABBREVIATIONS[day.month], 1,
                  (FIRST + day.year) % 10000);
    std::memcpy(note.date_text.data(), date, note.date_text.size());
    for (std::size_t line = 0; line < 1 + random() % NOTE_LINES; ++line) {
      std::string words;
      while (words.size() < 24) words += std::string(WORDS[random() % 10]) + " ";
      std::memcpy(note.lines.data() + line * NOTE_LINE_CHARS, words.data(),
                  std::min(words.size(), NOTE_LINE_CHARS));
    }
  }
  std::vector<std::uint8_t> index_bytes, note_bytes;
  for (const NoteIndexRecord& record : index) {
    const IndexRecordBytes bytes = encode_index_record(record);
    index_bytes.insert(index_bytes.end(), bytes.begin(), bytes.end());
  }
  for (const NoteRecord& note : notes) {
    const NoteRecordBytes bytes = encode_note_record(note);
    note_bytes.insert(note_bytes.end(), bytes.begin(), bytes.end());
  }
  return write_file(directory + "/" + INDEX_FILE_NAME, index_bytes) &&
         write_file(directory + "/" + NOTES_FILE_NAME, note_bytes);
}

struct Run {
  double ms = 0;
  long rss_kib = 0;
  long long bytes = -1;  // written; -1 when the program failed
};

// Runs argv in directory with its output to a file there. The previous run's
// output is emptied before the clock starts: freeing its pages is not the work
// of whichever program happens to run next.
Run run(const std::string& directory, const std::vector<std::string>& argv) {
  Run result;
  const std::string out = directory + "/out";
  (void)::truncate(out.c_str(), 0);
  const std::int64_t started = now_ns();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || chdir(directory.c_str()) != 0) _exit(126);
    dup2(fd, STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return result;
  result.ms = static_cast<double>(now_ns() - started) / 1e6;
  result.rss_kib = usage.ru_maxrss;
  struct stat st{};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && ::stat(out.c_str(), &st) == 0)
    result.bytes = st.st_size;
  return result;
}

// With TOOL_BENCH_KEEP set, the files stay behind (their directory is printed
// on standard error), for a profiler.
void BM_tool(benchmark::State& state) {
  // The note files, with the last run's output beside them.
  NoteFilesDirectory scratch{"perpcal-tool"};
  const std::string& directory = scratch.path;
  scratch.keep = std::getenv("TOOL_BENCH_KEEP") != nullptr;
  if (scratch.keep) std::fprintf(stderr, "note files in %s\n", directory.c_str());
  if (directory.empty() || !make_notes(directory))
    return state.SkipWithError("cannot make the note files");
  struct Command {
    const char* name;
    std::vector<std::string> argv;
  };
  const Command commands[] = {
      {"list", {NOTES_TOOL_BINARY, "list"}},
      {"search", {NOTES_TOOL_BINARY, "search", "anna"}},
      {"export", {NOTES_TOOL_BINARY, "export", "--format", "ics"}},
  };
  for (auto _ : state) {
    for (const Command& command : commands) {
      std::vector<double> ms, floor_ms, rss;
      // A first run, not counted, gives the number of bytes the floor writes.
      const long long bytes = run(directory, command.argv).bytes;
      if (bytes <= 0) return state.SkipWithError("perpcal-notes failed");
      for (int k = 0; k < SAMPLES; ++k) {
        // The two take turns going first: what one leaves to the system (pages
        // to zero, to reclaim) lands on the other as often as the other way.
        const auto run_floor = [&] {
          return run(directory, {TOOL_FLOOR_BINARY, std::to_string(bytes)});
        };
        const Run floor_first = k % 2 == 1 ? run_floor() : Run{};
        const Run ours = run(directory, command.argv);
        const Run floor = k % 2 == 1 ? floor_first : run_floor();
        if (ours.bytes != bytes) return state.SkipWithError("perpcal-notes failed");
        if (floor.bytes != bytes) return state.SkipWithError("the floor failed");
        ms.push_back(ours.ms);
        floor_ms.push_back(floor.ms);
        rss.push_back(static_cast<double>(ours.rss_kib));
      }
      const std::string name = command.name;
      state.counters[name + "_ms"] = median(ms);
      state.counters[name + "_floor_ms"] = median(floor_ms);
      state.counters[name + "_rss_mib"] = median(rss) / 1024;
      state.counters[name + "_bytes"] = static_cast<double>(bytes);
    }
  }
}
BENCHMARK(BM_tool)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
