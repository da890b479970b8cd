// Bytes to the terminal: the real terminal backend runs the whole program on a
// pseudo-terminal (TERM=xterm-256color, 80x25, today pinned to 15 March 1991),
// and each frame's bytes are counted beside the floor (an encoder of its own,
// fed every frame of the session, writing the changed cells with the shortest
// sequences the entry offers), what a full redraw of its grid takes, and what
// the backend itself sends when it repaints that grid from scratch. Also the
// time from an Esc to the first byte of its answer.
//
// The program runs in a forked child whose console sends the grid down a pipe
// each time a key is awaited; the parent sends the next key only once the child
// sleeps in its key wait and the pty has gone quiet, so every byte read after a
// key belongs to that key's frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "terminal/terminal_console.hpp"
#include "frame_cost.hpp"
#include "frame_floor.hpp"
#include "median.hpp"
#include "note_files_dir.hpp"
#include "notes/file_layer.hpp"
#include "notes/note_format.hpp"
#include "pty_session.hpp"
#include "shell/run_program.hpp"

namespace {

constexpr int QUIET_MS = 5;
constexpr int FRAME_DEADLINE_MS = 3000;
constexpr int ESC_SAMPLES = 15;

const std::string RIGHT = "\x1b[C";
const std::string PGDN = "\x1b[6~";
const std::string PGUP = "\x1b[5~";
const std::string ENTER = "\r";
const std::string ESC = "\x1b";

// What the child reports each time a key is awaited: the grid about to be shown,
// and how many bytes the terminal had been sent before it.
struct Report {
  GridFrame grid{};
  std::uint64_t written_before = 0;
};

// The terminal console with today pinned, reporting each awaited grid.
class ReportingConsole : public TerminalConsole {
 public:
  explicit ReportingConsole(int fd) : fd_(fd) {}
  KeyEvent wait_key() override {
    Report report;
    report.grid.cells = cells();
    report.grid.cursor_row = cursor_row();
    report.grid.cursor_col = cursor_col();
    report.grid.cursor_shown = cursor_on_grid();
    report.written_before = bytes_written();
    const char* data = reinterpret_cast<const char*>(&report);
    std::size_t done = 0;
    while (done < sizeof report) {
      const ssize_t n = ::write(fd_, data + done, sizeof report - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(125);
      done += static_cast<std::size_t>(n);
    }
    return TerminalConsole::wait_key();
  }
  SystemDate get_system_date() override { return {1991, 15, 3}; }

 private:
  int fd_;
};

[[noreturn]] void run_child(int report_fd) {
  int status = 1;
  {
    ReportingConsole console(report_fd);
    if (!console.start().ok) _exit(124);
    PosixFileLayer files;
    try {
      status = run_program(console, files);
    } catch (const TerminalSignal& ended) {
      status = 128 + ended.signo;
    }
  }
  _exit(status);
}

struct Frame {
  std::string output;  // what the terminal was sent
  std::size_t bytes = 0;
  std::size_t repaint_bytes = 0;  // the same grid repainted from scratch by the backend
  std::size_t setup_bytes = 0;    // the first frame: what went before it (terminal modes)
  std::size_t floor_bytes = 0;    // the floor encoder's bytes for the same frame
  GridFrame grid{};
  std::int64_t sent_ns = 0;
  std::int64_t first_byte_ns = 0;
};

// The parent's side: keys out, bytes and grids in.
class Session {
 public:
  bool start(const std::string& directory) {
    if (!floor_.load("xterm-256color")) return false;
    int fds[2];
    if (::pipe(fds) != 0) return false;
    report_fd_ = fds[0];
    const int write_end = fds[1];
    const bool started = child_.start(directory, [&] {
      ::close(report_fd_);
      run_child(write_end);
    });
    ::close(write_end);
    ::fcntl(report_fd_, F_SETFL, O_NONBLOCK);
    return started;
  }
  ~Session() {
    if (report_fd_ >= 0) ::close(report_fd_);
  }

  // Sends key ("" for none) and reads its frame: true once the next grid came
  // and was shown.
  bool step(const std::string& key, Frame& frame) {
    const std::size_t wanted = grids_ + 1;
    frame.output.clear();
    child_.keep_output(&frame.output);
    frame.sent_ns = now_ns();
    child_.write_bytes(key);
    const PtyOutput out = child_.read_until_quiet(QUIET_MS, FRAME_DEADLINE_MS, [&] {
      take_reports();
      return grids_ >= wanted && process_sleeping(child_.pid());
    });
    take_reports();
    child_.keep_output(nullptr);
    frame.bytes = out.bytes;
    frame.first_byte_ns = out.first_byte_ns;
    frame.grid = last_.grid;
    frame.setup_bytes = wanted == 1 ? static_cast<std::size_t>(last_.written_before) : 0;
    if (grids_ != wanted) return false;
    frame.floor_bytes = floor_.next(frame.grid, frame.grid.cursor_shown);
    return true;
  }
  // Sends key and reads its frame, then has the backend repaint the same grid
  // from scratch (a resize signal makes it do so) and counts that too.
  bool measure(const std::string& key, Frame& frame) {
    if (!step(key, frame)) return false;
    std::string repaint;
    child_.keep_output(&repaint);
    ::kill(child_.pid(), SIGWINCH);
    child_.read_until_quiet(QUIET_MS, FRAME_DEADLINE_MS,
                            [&] { return !repaint.empty() && process_sleeping(child_.pid()); });
    child_.keep_output(nullptr);
    frame.repaint_bytes = repaint.size();
    return !repaint.empty();
  }
  // Sends every key of keys, each waited for; false when one went astray.
  bool steps(const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
      if (!step(key, last_frame_)) return false;
    return true;
  }
  int finish() { return child_.finish(2000); }

 private:
  void take_reports() {
    for (;;) {
      char* into = reinterpret_cast<char*>(&pending_);
      const ssize_t n = ::read(report_fd_, into + pending_len_, sizeof pending_ - pending_len_);
      if (n <= 0) return;
      pending_len_ += static_cast<std::size_t>(n);
      if (pending_len_ == sizeof pending_) {
        last_ = pending_;
        pending_len_ = 0;
        ++grids_;
      }
    }
  }

  PtyChild child_;
  int report_fd_ = -1;
  Report pending_{};
  std::size_t pending_len_ = 0;
  Report last_{};
  std::size_t grids_ = 0;
  FrameFloor floor_;
  Frame last_frame_{};
};

std::vector<std::string> characters(const char* text) {
  std::vector<std::string> keys;
  for (; *text; ++text) keys.emplace_back(1, *text);
  return keys;
}

// Empty note files, as after the first note screen of any run: the frames are
// then the note screen's own, not the first-use messages.
bool empty_note_files(const std::string& directory) {
  for (const char* name : {INDEX_FILE_NAME, NOTES_FILE_NAME}) {
    const int fd = ::open((directory + "/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return false;
    ::close(fd);
  }
  return true;
}

// With TERMINAL_BENCH_DUMP set to a directory, each measured frame's bytes are
// left there as NAME.out, for reading with cat -v.
void dump(const std::string& name, const Frame& frame) {
  const char* directory = std::getenv("TERMINAL_BENCH_DUMP");
  if (directory == nullptr || *directory == '\0') return;
  const std::string path = std::string(directory) + "/" + name + ".out";
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(frame.output.data(), 1, frame.output.size(), file);
    std::fclose(file);
  }
  if (std::FILE* file = std::fopen((path + ".grid").c_str(), "w")) {  // the cells, as ASCII
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      const std::uint8_t c = frame.grid.cells[i].character;
      std::fputc(c >= 0x20 && c < 0x7F ? c : '#', file);
      if (i % SCREEN_COLS == SCREEN_COLS - 1) std::fputc('\n', file);
    }
    std::fclose(file);
  }
}

// One measured frame's three figures, named prefix_bytes, _full and _min.
void report(benchmark::State& state, const char* prefix, const Frame& after) {
  const std::string name(prefix);
  dump(name, after);
  state.counters[name + "_bytes"] = static_cast<double>(after.bytes);
  state.counters[name + "_full"] = static_cast<double>(full_redraw_bytes(after.grid));
  state.counters[name + "_min"] = static_cast<double>(after.floor_bytes);
  state.counters[name + "_repaint"] = static_cast<double>(after.repaint_bytes);
  state.counters[name + "_setup"] = static_cast<double>(after.setup_bytes);
}

void BM_terminal_frames(benchmark::State& state) {
  if (!load_frame_costs("xterm-256color"))
    return state.SkipWithError("no terminfo entry for xterm-256color");
  for (auto _ : state) {
    const NoteFilesDirectory scratch{"perpcal-terminal"};
    const std::string& directory = scratch.path;
    if (directory.empty() || !empty_note_files(directory))
      return state.SkipWithError("no scratch directory");
    Session session;
    if (!session.start(directory)) return state.SkipWithError("cannot start on a pty");

    Frame first, moved, paged, opened, typed, closed, menu;
    bool ok = session.measure("", first);  // the start screen
    ok = ok && session.steps(characters("1991PERPCAL\r\r "));  // year, quotation, on, banner
    // on today's half year
    ok = ok && session.measure(RIGHT, moved);
    ok = ok && session.measure(PGDN, paged);
    ok = ok && session.steps({PGUP});
    ok = ok && session.measure(ENTER, opened);  // a new day: the time first
    ok = ok && session.steps(characters("9\r5\r"));
    // in the first note line
    ok = ok && session.measure("a", typed);
    ok = ok && session.steps(characters("\r\r\r"));
    ok = ok && session.measure(ENTER, closed);  // the note saved: the pager again
    // Esc to the menu, then a letter back to the pager: the letter's answer is
    // the same program's without the wait that tells a lone Esc from a sequence.
    std::vector<double> esc_ms, key_ms;
    for (int k = 0; ok && k < ESC_SAMPLES; ++k) {
      Frame back;
      ok = session.step(ESC, menu) && session.step("u", back);
      esc_ms.push_back(static_cast<double>(menu.first_byte_ns - menu.sent_ns) / 1e6);
      key_ms.push_back(static_cast<double>(back.first_byte_ns - back.sent_ns) / 1e6);
    }
    ok = ok && session.measure(ESC, menu);
    if (ok) {
      Frame gone;
      session.step("x", gone);  // the program ends: no grid follows
    }
    const int status = session.finish();
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 45) {
      return state.SkipWithError("the program did not follow the key script");
    }
    report(state, "first_screen", first);
    report(state, "cursor_move", moved);
    report(state, "page_down", paged);
    report(state, "note_open", opened);
    report(state, "note_keystroke", typed);
    report(state, "note_close", closed);
    report(state, "menu", menu);
    state.counters["esc_ms_median"] = median(esc_ms);
    state.counters["key_ms_median"] = median(key_ms);
    state.counters["esc_ms_max"] =
        esc_ms.empty() ? 0 : *std::max_element(esc_ms.begin(), esc_ms.end());
  }
}
BENCHMARK(BM_terminal_frames)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
