// A headless session: 10,000 keys through the scripted console, visiting the
// start screen, the banner, the pager and its prompt, the main menu, the month
// pages and the note screen (new days and F3 on days that have notes), with
// the real note files in a scratch directory. Reports keys per second, and
// counts every allocation the program makes while it runs: the malloc family
// is wrapped in this executable (operator new alone under a sanitizer), and
// counting is on only inside run_program.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "calendar/weekday.hpp"
#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "shell/run_program.hpp"
#include "support/weekday_caches.hpp"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> allocations{0};

void count_one() {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer owns malloc: only operator new is replaced, which is what the
// program's own C++ code allocates with.
void* operator new(std::size_t size) {
  count_one();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The replacement pair itself is where new meets free, as it must.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#else
// Every allocation goes through these (operator new calls malloc).
extern "C" void* malloc(std::size_t size) {
  count_one();
  return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
  count_one();
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t size) {
  count_one();
  return __libc_realloc(p, size);
}
extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
  count_one();
  return __libc_memalign(alignment, size);
}
extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  count_one();
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
#endif

namespace {

constexpr std::size_t SESSION_KEYS = 10000;
constexpr std::int16_t YEARS[] = {1991, 2024, 2025, 1992};
constexpr int YEAR_COUNT = sizeof YEARS / sizeof YEARS[0];

// The key script and what it leaves in the note files when every key is taken.
struct SessionPlan {
  std::vector<KeyEvent> keys;
  int cycles = 0;
  int notes = 0;          // notes written
  int year_records = 0;   // years that got a first note
  int note_visits = 0;    // note screens opened
};

void add(SessionPlan& plan, KeyEvent key) { plan.keys.push_back(key); }
void add(SessionPlan& plan, std::uint8_t scan_code) { add(plan, key_scan(scan_code)); }
void add_text(SessionPlan& plan, const char* text) {
  for (const KeyEvent& key : key_text(text)) add(plan, key);
}

// One visit of the note screen: F3 on a day with notes, then the time and four lines.
void add_note_visit(SessionPlan& plan, bool day_has_notes, bool& year_has_record) {
  ++plan.note_visits;
  if (day_has_notes) add(plan, scan::F3);
  add_text(plan, "9\r5\r");
  add_text(plan, "lunch\rwith\rthe\rteam\r");
  if (plan.keys.size() > SESSION_KEYS) return;  // cut off before the note is stored
  ++plan.notes;
  if (!year_has_record) ++plan.year_records;
  year_has_record = true;
}

// One round from the start screen back to it through every screen. The pager's
// note is on today (15 March), the month page's on January's first cell.
void add_cycle(SessionPlan& plan, std::int16_t year, bool year_seen, bool& year_has_record) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04d", year);
  add_text(plan, digits);           // four digits end the year field
  add_text(plan, "PERPCAL\r");      // the quotation
  add(plan, scan::ENTER);           // not Q: go on
  add(plan, scan::SPACE);           // the banner's only page
  for (std::uint8_t k : {scan::RIGHT, scan::RIGHT, scan::DOWN, scan::UP, scan::LEFT, scan::LEFT})
    add(plan, k);
  add(plan, key_char('a'));         // not a pager key: the prompt
  add(plan, scan::U);               // its answer redraws the pages
  add(plan, scan::PGDN);
  add(plan, scan::PGUP);            // back on today's half, cursor on today
  add(plan, scan::ENTER);
  add_note_visit(plan, year_seen, year_has_record);
  add(plan, scan::ESC);             // pager left: the main menu
  add(plan, scan::U);               // the year again
  add(plan, scan::RIGHT);
  add(plan, scan::ESC);
  add(plan, scan::DOWN);
  add(plan, scan::DOWN);
  add(plan, scan::ENTER);           // "Display one month"
  add(plan, scan::SPACE);           // January
  add(plan, scan::RIGHT);           // the page's prompt answered: the cursor walk starts
  add(plan, scan::RIGHT);
  add(plan, scan::LEFT);
  add(plan, scan::ENTER);
  add_note_visit(plan, year_seen, year_has_record);
  add(plan, scan::DOWN);
  add(plan, scan::ESC);             // back to the month prompt
  add(plan, scan::F1 + 1);          // February
  add(plan, scan::ESC);
  add(plan, scan::ESC);             // the pass ends: the main menu
  add(plan, scan::M);               // back to the start screen
}

SessionPlan make_plan() {
  SessionPlan plan;
  bool seen[YEAR_COUNT] = {};
  bool has_record[YEAR_COUNT] = {};
  while (plan.keys.size() < SESSION_KEYS) {
    const int y = plan.cycles % YEAR_COUNT;
    add_cycle(plan, YEARS[y], seen[y], has_record[y]);
    seen[y] = true;
    ++plan.cycles;
  }
  plan.keys.resize(SESSION_KEYS);
  return plan;
}

// Counts allocations between the program's first key wait and its last.
class CountingConsole : public ScriptedConsole {
 public:
  KeyEvent wait_key() override {
    if (keys_read() == 0) before_first_key = allocations.load();
    if (keys_left() == 0) counting = false;  // the script's end throws: not the program's
    return ScriptedConsole::wait_key();
  }
  std::int64_t before_first_key = 0;
};

std::int64_t file_bytes(int directory_fd, const char* name) {
  struct stat st;
  return ::fstatat(directory_fd, name, &st, 0) == 0 ? st.st_size : -1;
}

void fresh_note_files(int directory_fd) {
  for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME}) {
    ::unlinkat(directory_fd, name, 0);
    const int fd = ::openat(directory_fd, name, O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) ::close(fd);
  }
}

std::string scratch_directory() {
  // Memory-backed when there is one: the figure is the program's, not the disk's flushes.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/perpcal-session-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

// How many allocations the hook sees for one operator new: 1, or the zero the
// session reports means nothing.
std::int64_t hook_self_check() {
  allocations = 0;
  counting = true;
  static void* volatile kept = nullptr;  // volatile: the pair cannot be folded away
  kept = ::operator new(64);
  counting = false;
  ::operator delete(kept);
  return allocations.load();
}

void BM_headless_session(benchmark::State& state) {
  const SessionPlan plan = make_plan();
  const std::string directory = scratch_directory();
  if (directory.empty()) return state.SkipWithError("no scratch directory");
  const int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  PosixFileLayer files(directory_fd);
  std::int64_t startup_allocations = 0;
  std::int64_t running_allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_note_files(directory_fd);
    for (std::int16_t year : YEARS) evict_cached_year(year);  // as at the program's start
    CountingConsole console;
    for (const KeyEvent& key : plan.keys) console.push(key);
    allocations = 0;
    state.ResumeTiming();

    counting = true;
    try {
      run_program(console, files);
    } catch (const ScriptExhausted&) {
    }
    counting = false;

    state.PauseTiming();
    startup_allocations = console.before_first_key;
    running_allocations = allocations.load() - console.before_first_key;
    const bool all_keys = console.keys_read() == SESSION_KEYS;
    const bool stored =
        file_bytes(directory_fd, NOTES_FILE_NAME) ==
            static_cast<std::int64_t>(plan.notes) * static_cast<std::int64_t>(NOTE_RECORD_SIZE) &&
        file_bytes(directory_fd, INDEX_FILE_NAME) ==
            static_cast<std::int64_t>(plan.year_records) *
                static_cast<std::int64_t>(INDEX_RECORD_SIZE);
    state.ResumeTiming();
    if (!all_keys || !stored) return state.SkipWithError("the session left its script");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(SESSION_KEYS));
  state.counters["keys_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * SESSION_KEYS), benchmark::Counter::kIsRate);
  state.counters["note_visits"] = plan.note_visits;
  state.counters["cycles"] = plan.cycles;
  state.counters["allocs_startup"] = static_cast<double>(startup_allocations);
  state.counters["hook_counted"] = static_cast<double>(hook_self_check());
  state.counters["allocs_running"] = static_cast<double>(running_allocations);
  fresh_note_files(directory_fd);
  ::unlinkat(directory_fd, INDEX_FILE_NAME, 0);
  ::unlinkat(directory_fd, NOTES_FILE_NAME, 0);
  ::close(directory_fd);
  ::rmdir(directory.c_str());
}
BENCHMARK(BM_headless_session)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
