// perpcal-notes sync over 10,000 notes, one a day from 1 January 1992, and the
// vdir of 10,000 files a first sync made of them: a sync with nothing changed,
// and one with 100 notes changed here and 100 other events changed in the
// folder. Each is measured beside its floor: the same folder listed and every
// file's status taken, both note files and the state read whole (and, for the
// changes, the 100 files read and written beside and renamed, the 100 note
// records rewritten, each flushed), with plain system calls.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "note_files_dir.hpp"
#include "notes/note_format.hpp"
#include "notes/note_scan.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/note_layout.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/notes_tool.hpp"

namespace {

constexpr int NOTES = 10000;
constexpr int CHANGED = 100;

std::string read_whole(int dir_fd, const char* name) {
  std::string text;
  const int fd = ::openat(dir_fd, name, O_RDONLY);
  if (fd < 0) return text;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

void write_file(int dir_fd, const std::string& name, const std::string& text) {
  const int fd = ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  write_all(fd, text.data(), text.size());
  ::close(fd);
}

// The notes and the vdir, synced once; removed at the end of the run.
struct SyncedFolders {
  NoteFilesDirectory notes{"perpcal-sync-bench"};
  std::string vdir;
  int vdir_fd = -1;
  std::vector<std::int32_t> offsets;  // of every note, in date order
  std::vector<std::string> files;     // the vdir's names
  bool ok = false;
  int round = 0;

  SyncedFolders() {
    if (notes.fd < 0) return;
    vdir = notes.path + "/vdir";
    std::vector<NoteIndexRecord> records;
    std::string note_bytes;
    std::chrono::sys_days day = std::chrono::year{1992} / std::chrono::January / 1;
    YearSlots slots;
    int slots_year = 0;
    for (int n = 0; n < NOTES; ++n, day += std::chrono::days{1}) {
      const std::chrono::year_month_day date{day};
      const int year = static_cast<int>(date.year());
      const int month = static_cast<int>(static_cast<unsigned>(date.month()));
      const int d = static_cast<int>(static_cast<unsigned>(date.day()));
      if (year != slots_year) {
        year_slots_of(year, slots);
        slots_year = year;
        NoteIndexRecord record;
        record.year = static_cast<std::int16_t>(year);
        record.note_offsets.fill(NO_NOTE);
        records.push_back(record);
      }
      NoteRecord note;
      set_note_date(note, year, month, d);
      set_note_time(note, 9 + n % 10, 0);
      LayoutLoss loss;
      lay_out_note_text("Note number " + std::to_string(n) + "\nsecond line of it", 0, note, loss);
      const auto offset = static_cast<std::int32_t>(note_bytes.size());
      records.back().entry(month - 1, slots.day_slot[d]) = offset;
      offsets.push_back(offset);
      const NoteRecordBytes bytes = encode_note_record(note);
      note_bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string index_bytes;
    for (const NoteIndexRecord& record : records) {
      const IndexRecordBytes bytes = encode_index_record(record);
      index_bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    write_file(notes.fd, INDEX_FILE_NAME, index_bytes);
    write_file(notes.fd, NOTES_FILE_NAME, note_bytes);
    if (sync() != 0) return;
    vdir_fd = ::open(vdir.c_str(), O_RDONLY | O_DIRECTORY);
    if (DIR* dir = ::opendir(vdir.c_str())) {
      while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') files.emplace_back(entry->d_name);
      ::closedir(dir);
    }
    ok = vdir_fd >= 0 && files.size() == NOTES;
  }
  // The vdir and the state file go with the notes' directory.
  ~SyncedFolders() {
    if (vdir_fd >= 0) ::close(vdir_fd);
  }

  int sync() {
    const char* argv[] = {"perpcal-notes", "--dir", notes.path.c_str(), "sync", vdir.c_str()};
    std::ostringstream out, err;
    return notes_tool_main(5, argv, out, err, 1700000000);
  }

  // Line 1 of notes 0, 2, 4 ... rewritten in place, and the summary of the files
  // of notes 1, 3, 5 ... changed, as the calendar and a phone would.
  void change_both_sides() {
    ++round;
    for (int k = 0; k < CHANGED; ++k) {
      char line[NOTE_LINE_CHARS] = {};
      std::snprintf(line, sizeof line, "Changed here, round %d", round);
      ::pwrite(notes.fd >= 0 ? note_fd() : -1, line, sizeof line,
               offsets[static_cast<std::size_t>(2 * k)] + NOTE_LINES_OFFSET);
    }
    ::close(note_fd_);
    note_fd_ = -1;
    std::sort(files.begin(), files.end());
    for (int k = 0; k < CHANGED; ++k) {
      const std::string& name = files[static_cast<std::size_t>(2 * k + 1)];
      std::string text = read_whole(vdir_fd, name.c_str());
      const std::size_t at = text.find("SUMMARY:");
      const std::size_t end = text.find("\r\n", at);
      text.replace(at, end - at, "SUMMARY:Changed there\\, round " + std::to_string(round));
      write_file(vdir_fd, name, text);
    }
  }

 private:
  int note_fd() {
    if (note_fd_ < 0) note_fd_ = ::openat(notes.fd, NOTES_FILE_NAME, O_WRONLY);
    return note_fd_;
  }
  int note_fd_ = -1;
};

SyncedFolders& folders() {
  static SyncedFolders made;
  return made;
}

// What any sync must do at least: list the folder, take each file's status,
// read both note files and the state.
void floor_unchanged(SyncedFolders& f) {
  DIR* dir = ::fdopendir(::dup(f.vdir_fd));
  ::rewinddir(dir);
  struct stat info{};
  std::size_t seen = 0;
  while (const dirent* entry = ::readdir(dir))
    if (::fstatat(f.vdir_fd, entry->d_name, &info, 0) == 0) ++seen;
  ::closedir(dir);
  benchmark::DoNotOptimize(seen);
  benchmark::DoNotOptimize(read_whole(f.notes.fd, INDEX_FILE_NAME));
  benchmark::DoNotOptimize(read_whole(f.notes.fd, NOTES_FILE_NAME));
  benchmark::DoNotOptimize(read_whole(f.notes.fd, STATE_FILE_NAME));
}

void BM_sync_unchanged(benchmark::State& state) {
  SyncedFolders& f = folders();
  if (!f.ok) return state.SkipWithError("the folders could not be made");
  for (auto _ : state)
    if (f.sync() != 0) return state.SkipWithError("a sync failed");
}
BENCHMARK(BM_sync_unchanged)->Unit(benchmark::kMillisecond);

void BM_sync_unchanged_floor(benchmark::State& state) {
  SyncedFolders& f = folders();
  if (!f.ok) return state.SkipWithError("the folders could not be made");
  for (auto _ : state) floor_unchanged(f);
}
BENCHMARK(BM_sync_unchanged_floor)->Unit(benchmark::kMillisecond);

void BM_sync_100_each_side(benchmark::State& state) {
  SyncedFolders& f = folders();
  if (!f.ok) return state.SkipWithError("the folders could not be made");
  for (auto _ : state) {
    state.PauseTiming();
    f.change_both_sides();
    state.ResumeTiming();
    if (f.sync() != 0) return state.SkipWithError("a sync failed");
  }
}
BENCHMARK(BM_sync_100_each_side)->Unit(benchmark::kMillisecond);

// The floor of the changes: the unchanged floor, the 100 changed files read,
// 100 files written beside, flushed and renamed over, and 100 note records
// rewritten and flushed, with the state written once.
void BM_sync_100_each_side_floor(benchmark::State& state) {
  SyncedFolders& f = folders();
  if (!f.ok) return state.SkipWithError("the folders could not be made");
  const std::string record(NOTE_RECORD_SIZE, 'x');
  for (auto _ : state) {
    floor_unchanged(f);
    const int notes_fd = ::openat(f.notes.fd, "floor.d", O_WRONLY | O_CREAT, 0644);
    for (int k = 0; k < CHANGED; ++k) {
      const std::string& name = f.files[static_cast<std::size_t>(2 * k + 1)];
      const std::string text = read_whole(f.vdir_fd, name.c_str());
      const int fd = ::openat(f.vdir_fd, ".floor.tmp", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      write_all(fd, text.data(), text.size());
      ::fsync(fd);
      ::close(fd);
      ::renameat(f.vdir_fd, ".floor.tmp", f.vdir_fd, ".floor.ics");
      ::fsync(f.vdir_fd);
      ::pwrite(notes_fd, record.data(), record.size(), k * NOTE_RECORD_SIZE);
      ::fsync(notes_fd);
    }
    ::close(notes_fd);
    const std::string state_text = read_whole(f.notes.fd, STATE_FILE_NAME);
    write_file(f.notes.fd, "floor.state", state_text);
  }
  ::unlinkat(f.vdir_fd, ".floor.ics", 0);
  ::unlinkat(f.notes.fd, "floor.d", 0);
  ::unlinkat(f.notes.fd, "floor.state", 0);
}
BENCHMARK(BM_sync_100_each_side_floor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
