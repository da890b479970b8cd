// A listing spread over threads writes what one thread writes, byte for byte,
// with the same warnings and result: for list, search (ASCII and not) and the
// iCalendar export, over random sound files and every filter, in parts small
// enough that days' chains are cut everywhere. A damaged file is listed on
// one thread, a write that fails stops the listing as it always has, and a
// listing with no memory for its parts is made on one thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <random>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "first_note_read.hpp"
#include "notes_tool/fd_output.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/note_text.hpp"
#include "notes_tool/read_only_files.hpp"
#include "notes_tool/text_output.hpp"
#include "random_note_files.hpp"
#include "tool_fixture.hpp"

namespace {

enum class Form { list, search, ics };

struct Listing {
  std::string out, err;
  ListingResult result;
};

// With one_stream, the warnings go into the output's stream, as where a
// terminal or a file takes both.
Listing list_as(const ToolDir& dir, Form form, const std::string& search, const NoteFilter& filter,
                const ListingThreads& threads, bool one_stream = false) {
  ReadOnlyFileLayer layer(dir.fd());
  NoteScanFiles files(layer);
  Listing listing;
  EXPECT_TRUE(files.open().ok());
  std::ostringstream out, warnings;
  std::ostream& err = one_stream ? out : warnings;
  switch (form) {
    case Form::list: {
      TextNoteSink text(out);
      listing.result = list_notes(files, filter, text, err, threads);
      break;
    }
    case Form::search: {
      std::u32string folded;
      EXPECT_TRUE(fold_case_utf8(search, folded));
      TextNoteSink text(out);
      SearchNoteSink found(folded, text);
      listing.result = list_notes(files, filter, found, err, threads);
      break;
    }
    case Form::ics: {
      IcsNoteSink ics(out, TOOL_TEST_NOW);
      ics.start();
      listing.result = list_notes(files, filter, ics, err, threads);
      ics.finish();
      break;
    }
  }
  listing.out = out.str();
  listing.err = warnings.str();
  return listing;
}

void expect_same(const Listing& one, const Listing& spread) {
  EXPECT_EQ(one.out, spread.out);
  EXPECT_EQ(one.err, spread.err);
  EXPECT_EQ(one.result.status.ok(), spread.result.status.ok());
  EXPECT_EQ(one.result.damaged, spread.result.damaged);
  EXPECT_EQ(one.result.notes, spread.result.notes);
}

// text without its lines that are warnings.
std::string without_warnings(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size() - 1) + 1;
    if (!text.starts_with(std::string(TOOL_NAME) + ": ")) kept += text.substr(0, end);
    text.remove_prefix(end);
  }
  return kept;
}

struct Query {
  const char* name;
  Form form;
  const char* search;
};

constexpr Query QUERIES[] = {
    {"list", Form::list, ""},
    {"search anna", Form::search, "anna"},
    {"search N (a letter most notes hold)", Form::search, "N"},
    {"search with no text", Form::search, ""},
    {"search \xc3\xa4 (not ASCII)", Form::search, "\xc3\x84"},
    {"export ics", Form::ics, ""},
};

const ListingThreads ONE_THREAD{1, LISTING_PART_NOTES, LISTING_MIN_NOTES};

TEST(ListingThreads, SoundFilesListTheSameInPartsOfAnySize) {
  struct Spread {
    unsigned threads;
    std::size_t part_notes;
    bool late;  // the spread needs half the notes: a filtered one begins when half is planned
  };
  for (const unsigned seed : {1u, 2u, 3u}) {
    ToolDir dir;
    std::mt19937 random(seed);
    // Few days and many notes: days longer than most parts hold, which are
    // listed as on one thread, beside days that parts take whole.
    const bool long_days = seed == 3;
    write_sound_random_files(dir, random, seed == 1 ? 1500 : 600, long_days ? 5 : 120);
    const NoteFilter filters[] = {{}, {2024, 0, 0}, {1992, 3, 0}, {0, 2, 0}, {0, 0, 10}};
    for (const NoteFilter& filter : filters) {
      for (const Query& query : QUERIES) {
        SCOPED_TRACE(std::string(query.name) + ", seed " + std::to_string(seed) + ", year " +
                     std::to_string(filter.year) + ", month " + std::to_string(filter.month) +
                     ", day " + std::to_string(filter.day));
        const Listing one = list_as(dir, query.form, query.search, filter, ONE_THREAD);
        EXPECT_EQ(one.result.parts, 0u);
        EXPECT_EQ(one.err, "");
        for (const Spread spread :
             {Spread{4, 7, false}, Spread{3, 1, false}, Spread{2, 64, false}, Spread{3, 5, true},
              Spread{LISTING_THREAD_CAP, 9, false}}) {
          const auto min_notes = spread.late ? static_cast<std::size_t>(one.result.notes / 2) : 0;
          const Listing parts = list_as(dir, query.form, query.search, filter,
                                        {spread.threads, spread.part_notes, min_notes});
          expect_same(one, parts);
          if (one.result.notes > 0 && (!long_days || spread.part_notes == 64)) {
            EXPECT_GT(parts.result.parts, 0u);
          }
        }
      }
    }
  }
}

TEST(ListingThreads, DamagedFilesListAsOnOneThread) {
  // Broken chains, loops, pointers off a record, slots that name no day, and
  // days sharing chains past what the order holds: each is said where the
  // listing meets it, between the same notes as on one thread.
  for (const unsigned seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    ToolDir dir;
    std::mt19937 random(seed);
    write_random_files(dir, random, 300, seed == 12);
    for (const Query& query : {QUERIES[0], QUERIES[1], QUERIES[4], QUERIES[5]}) {
      SCOPED_TRACE(query.name);
      const Listing one = list_as(dir, query.form, query.search, {}, ONE_THREAD);
      const Listing spread = list_as(dir, query.form, query.search, {}, {4, 5, 0});
      EXPECT_NE(one.err, "");
      expect_same(one, spread);
    }
  }
}

TEST(ListingThreads, AroundDamageTheSoundDaysAreStillSpread) {
  ToolDir dir;
  std::mt19937 random(41);
  write_sound_random_files(dir, random, 3000, 200);
  // On four chains over the file, a pointer back to an earlier note, to the
  // note itself, into a record and past the end...
  std::vector<std::uint8_t> notes = dir.read(NOTES_FILE_NAME);
  const auto records = static_cast<std::int32_t>(notes.size() / NOTE_RECORD_SIZE);
  const auto size = static_cast<std::int32_t>(NOTE_RECORD_SIZE);
  const auto next_of = [&](std::int32_t k) {
    std::int32_t next = 0;
    for (std::size_t b = 4; b-- > 0;)
      next = next << 8 | notes[static_cast<std::size_t>(k * size) + NOTE_NEXT_OFFSET + b];
    return next;
  };
  std::int32_t damaged = records / 5;
  const std::function<std::int32_t(std::int32_t)> pointers[] = {
      [&](std::int32_t k) { return (k - 7) * size; },
      [&](std::int32_t k) { return k * size; },
      [&](std::int32_t k) { return next_of(k) + 3; },
      [&](std::int32_t) { return (records + 2) * size; }};
  for (const auto& pointer : pointers) {
    while (damaged < records && next_of(damaged) == 0) ++damaged;
    ASSERT_LT(damaged, records);
    put32(notes, static_cast<std::size_t>(damaged * size) + NOTE_NEXT_OFFSET, pointer(damaged));
    damaged += records / 6;
  }
  dir.write(NOTES_FILE_NAME, notes);
  // ... an index entry in a slot that names no day of its month, and a day's
  // entry that points before the file's start.
  std::vector<std::uint8_t> index = dir.read(INDEX_FILE_NAME);
  const int year = index[0] | index[1] << 8;
  YearSlots slots;
  year_slots_of(year, slots);
  int slot = 0;
  while (slots.slot_day[static_cast<std::size_t>(slot)] != YearSlots::UNUSED) ++slot;
  put32(index, INDEX_OFFSETS_OFFSET + 4 * static_cast<std::size_t>(6 * NOTE_SLOTS + slot), 0);
  std::size_t entry = 9 * NOTE_SLOTS;
  const auto entry_at = [&](std::size_t k) { return INDEX_OFFSETS_OFFSET + 4 * k; };
  while (index[entry_at(entry)] == 0xFF && index[entry_at(entry) + 3] == 0xFF) ++entry;
  put32(index, entry_at(entry), -size);
  dir.write(INDEX_FILE_NAME, index);

  for (const Query& query : {QUERIES[0], QUERIES[1], QUERIES[5]}) {
    SCOPED_TRACE(query.name);
    const Listing one = list_as(dir, query.form, query.search, {}, ONE_THREAD);
    const Listing spread = list_as(dir, query.form, query.search, {}, {4, 16, 0});
    EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 6) << one.err;
    expect_same(one, spread);
    EXPECT_GT(spread.result.parts, 0u);
    // Where both streams go to one place, each warning stands after the
    // notes listed before it, however the listing was spread.
    const Listing both = list_as(dir, query.form, query.search, {}, ONE_THREAD, true);
    EXPECT_EQ(list_as(dir, query.form, query.search, {}, {4, 16, 0}, true).out, both.out);
    EXPECT_EQ(without_warnings(both.out), one.out);
  }
}

TEST(ListingThreads, AFileNotHeldWholeListsOnOneThreadOnceTheThreadsHaveEnded) {
  // The threads start before the read; when it leaves no file held whole,
  // the listing goes on on one thread, which must not meet the thread still
  // working out the years' layouts (a thread sanitizer sees it when it does).
  ToolDir dir;
  std::mt19937 random(51);
  write_sound_random_files(dir, random, 2000, 150);
  for (const NoteFilter& filter : {NoteFilter{}, NoteFilter{2000, 0, 0}}) {
    const Listing one = list_as(dir, Form::list, "", filter, ONE_THREAD);
    BlockReadsOnly layer(dir.fd());
    NoteScanFiles files(layer);
    ASSERT_TRUE(files.open().ok());
    std::ostringstream out, err;
    ListingResult result;
    {
      TextNoteSink text(out);
      result = list_notes(files, filter, text, err, {4, 16, 0});
    }
    EXPECT_TRUE(files.link_table().empty());
    EXPECT_EQ(out.str(), one.out);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(result.notes, one.result.notes);
    EXPECT_EQ(result.parts, 0u);
  }
}

TEST(ListingThreads, AFailedWriteIsReportedAsOnOneThread) {
  // Enough notes that the tool spreads its listing over threads wherever the
  // machine has more than one processor.
  ToolDir dir;
  std::mt19937 random(21);
  write_sound_random_files(dir, random, static_cast<int>(LISTING_MIN_NOTES) + 500, 300);
  const std::string dir_arg = dir.path();
  // A full disk, and a reader that has gone.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  const auto ignored = std::signal(SIGPIPE, SIG_IGN);
  const int full = ::open("/dev/full", O_WRONLY);
  for (const int fd : {full, pipe_ends[1]}) {
    if (fd < 0) continue;
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"perpcal-notes", "--dir", dir_arg.c_str(), "list"},
          std::vector<const char*>{"perpcal-notes", "--dir", dir_arg.c_str(), "search", "anna"},
          std::vector<const char*>{"perpcal-notes", "--dir", dir_arg.c_str(), "export", "--format", "ics"}}) {
      SCOPED_TRACE(std::string(args[3]) + (fd == full ? " to /dev/full" : " to a closed pipe"));
      FdOutputBuffer buffer(fd);
      std::ostream out(&buffer);
      std::ostringstream err;
      const int status =
          notes_tool_main(static_cast<int>(args.size()), args.data(), out, err, TOOL_TEST_NOW);
      EXPECT_EQ(status, TOOL_EXIT_FAILURE);
      EXPECT_EQ(err.str(), "perpcal-notes: cannot write the output\n");
    }
  }
  if (full >= 0) ::close(full);
  ::close(pipe_ends[1]);
  std::signal(SIGPIPE, ignored);

  // And through the listing itself, spread for certain: it stops early.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  FdOutputBuffer buffer(fd);
  std::ostream out(&buffer);
  {
    TextNoteSink text(out);
    ReadOnlyFileLayer layer(dir.fd());
    NoteScanFiles files(layer);
    ASSERT_TRUE(files.open().ok());
    std::ostringstream err;
    const ListingResult result = list_notes(files, {}, text, err, {4, 64, 0});
    EXPECT_TRUE(result.status.ok());
    EXPECT_GT(result.parts, 0u);
    EXPECT_LT(result.notes, static_cast<std::int64_t>(LISTING_MIN_NOTES));
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_TRUE(out.bad());
  ::close(fd);
}

// Takes the heap that is free now, piece by piece, so that what is asked
// for from here on is new address space.
void take_free_heap() {
  constexpr std::size_t PIECE = 64u << 10;
  std::size_t free_now = ::mallinfo2().fordblks;
  for (int k = 0; k < 4096 && free_now > PIECE; ++k) {
    if (std::malloc(PIECE) == nullptr) return;
    const std::size_t after = ::mallinfo2().fordblks;
    if (after >= free_now) return;  // the rest lies in smaller pieces
    free_now = after;
  }
}

// Whether malloc has heaps besides the main one, made for threads that have
// run. Those grow inside room they took at the start, so a limit on the
// address space does not bound what a child may take from them.
bool thread_heaps_made() {
  char* text = nullptr;
  std::size_t len = 0;
  FILE* info = ::open_memstream(&text, &len);
  if (info == nullptr) return true;
  ::malloc_info(0, info);
  std::fclose(info);
  const bool made = std::string_view(text, len).find("<heap nr=\"1\"") != std::string_view::npos;
  std::free(text);
  return made;
}

// Runs body in a child process; its exit status, or -1 when it did not exit.
int status_of_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 4;
    try {
      status = body();
    } catch (...) {  // never into the test's own runner in the child
    }
    ::_exit(status);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// How a listing in a child process ended.
enum class ChildEnd { failed, one_thread, spread };

// Lists dir's notes into the file at out_path in a child process whose
// address space may grow by at most extra bytes (any, when extra is 0).
ChildEnd list_in_limited_child(const ToolDir& dir, const std::string& out_path, std::size_t extra,
                               const ListingThreads& threads) {
  const int status = status_of_child([&] {
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The heap this process left free would serve the listing beyond the limit.
    take_free_heap();
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (out_fd < 0 || pages <= 0) return 3;
    const rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const rlimit limit{size + extra, size + extra};
    if (extra > 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
    FdOutputBuffer buffer(out_fd);
    std::ostream out(&buffer);
    TextNoteSink text(out);
    ReadOnlyFileLayer layer(dir.fd());
    NoteScanFiles files(layer);
    if (!files.open().ok()) return 3;
    std::ostringstream err;
    const ListingResult result = list_notes(files, {}, text, err, threads);
    out.flush();
    if (!result.status.ok() || !out.good() || !err.str().empty()) return 3;
    return result.parts > 0 ? 2 : 1;
  });
  if (status == 1) return ChildEnd::one_thread;
  if (status == 2) return ChildEnd::spread;
  return ChildEnd::failed;
}

TEST(ListingThreads, WithoutMemoryForItsPartsAListingStaysOnOneThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator ends the program when the address space runs out, "
                  "where the C++ allocator throws";
#endif
  if (thread_heaps_made())
    GTEST_SKIP() << "threads run before left heaps that no address-space limit bounds; "
                    "the test runs alone, as ctest runs it";
  ToolDir dir;
  ASSERT_EQ(status_of_child([&] {
              std::mt19937 random(31);
              write_sound_random_files(dir, random, static_cast<int>(LISTING_MIN_NOTES) + 500, 300);
              return 0;
            }),
            0);
  ScratchDir outs("perpcal-tool-out");
  const std::string out_path = outs.file("list");
  ASSERT_EQ(list_in_limited_child(dir, out_path, 0, ONE_THREAD), ChildEnd::one_thread);
  const std::vector<std::uint8_t> expected = outs.read("list");
  ASSERT_GT(expected.size(), 0u);
  const ListingThreads spread_threads{3, LISTING_PART_NOTES, 0};
  // Address-space limits a MiB apart, from below what one thread needs to
  // where the parts fit: wherever one thread lists, the spread listing
  // lists the same, first on one thread and then in parts.
  bool stayed = false, spread = false;
  for (std::size_t mib = 1; mib <= 128 && !spread; ++mib) {
    SCOPED_TRACE(std::to_string(mib) + " MiB more address space");
    if (list_in_limited_child(dir, out_path, mib << 20, ONE_THREAD) == ChildEnd::failed) continue;
    const ChildEnd end = list_in_limited_child(dir, out_path, mib << 20, spread_threads);
    ASSERT_NE(end, ChildEnd::failed);
    ASSERT_EQ(outs.read("list"), expected);
    stayed = stayed || end == ChildEnd::one_thread;
    spread = end == ChildEnd::spread;
  }
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(spread);
}

}  // namespace
