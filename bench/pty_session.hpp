#pragma once
// Pseudo-terminal plumbing for the terminal benchmarks: start a child on an
// 80x25 pty, write keys to it, and read what it writes with timestamps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// Monotonic time in nanoseconds, comparable across processes.
std::int64_t now_ns();

// True while the process sleeps (state S in /proc): blocked in its key wait,
// not busy drawing.
bool process_sleeping(pid_t pid);

// The process's peak resident set so far (VmHWM), in KiB; -1 when unknown.
long peak_rss_kib(pid_t pid);

// What came out of the pty during one read_until_quiet.
struct PtyOutput {
  std::size_t bytes = 0;
  std::int64_t first_byte_ns = 0;  // 0 when nothing came
  std::int64_t last_byte_ns = 0;
  bool child_gone = false;  // the pty reported end of output
};

// A child on the slave side of a pty of 80 columns by 25 lines, with TERM set to
// xterm-256color and a UTF-8 locale.
class PtyChild {
 public:
  PtyChild() = default;
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // Forks; in the child, chdir(directory) and run body, which must not return
  // (it ends with _exit or exec). Returns false when the pty cannot be made.
  template <class Body>
  bool start(const std::string& directory, Body body) {
    if (!fork_on_pty()) return false;
    if (pid_ == 0) {
      enter_child(directory);
      body();
      _exit(127);
    }
    return true;
  }

  pid_t pid() const { return pid_; }
  // Appends everything read from the pty to into (nullptr: nothing is kept).
  void keep_output(std::string* into) { kept_ = into; }
  void write_bytes(const std::string& bytes);
  // Reads until nothing has come for quiet_ms and ready() holds, or until
  // deadline_ms from now; ready is asked between reads.
  template <class Ready>
  PtyOutput read_until_quiet(int quiet_ms, int deadline_ms, Ready ready);
  PtyOutput read_until_quiet(int quiet_ms, int deadline_ms) {
    return read_until_quiet(quiet_ms, deadline_ms, [] { return true; });
  }
  // Waits for the child, reading (and dropping) its output meanwhile; kills it
  // after timeout_ms. Returns the wait status.
  int finish(int timeout_ms);

 private:
  bool fork_on_pty();
  void enter_child(const std::string& directory);
  // One poll + read; returns bytes read, 0 on timeout, -1 at end of output.
  long read_some(int timeout_ms, std::int64_t& at_ns);

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::string* kept_ = nullptr;
};

template <class Ready>
PtyOutput PtyChild::read_until_quiet(int quiet_ms, int deadline_ms, Ready ready) {
  PtyOutput out;
  const std::int64_t deadline = now_ns() + std::int64_t{deadline_ms} * 1000000;
  std::int64_t quiet_since = now_ns();
  for (;;) {
    const std::int64_t now = now_ns();
    if (now >= deadline) return out;
    const bool quiet = now - quiet_since >= std::int64_t{quiet_ms} * 1000000;
    if (quiet && ready()) return out;
    std::int64_t at = 0;
    const long got = read_some(quiet ? 5 : quiet_ms, at);
    if (got < 0) {
      out.child_gone = true;
      return out;
    }
    if (got > 0) {
      out.bytes += static_cast<std::size_t>(got);
      if (out.first_byte_ns == 0) out.first_byte_ns = at;
      out.last_byte_ns = at;
      quiet_since = at;
    }
  }
}
