/*
 * Runs a child program on a pseudo-terminal and watches it from outside, through the terminal's
 * master side and through /proc. The parent forks, then alternates writes and timed reads on
 * master_, and finish must reap the child once, which reaped_ records for the destructor. Output
 * is drained even while waiting for the exit, since a child blocked on a full terminal would never
 * get there.
 */
#include "pty_session.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

std::int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool process_sleeping(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  char text[512] = {};
  const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[got] = '\0';
  // "pid (name) S ...": the name may hold spaces and parentheses, so take the last ')'.
  const char* close = std::strrchr(text, ')');
  // For "42 (a) b) S 1" the last ')' is the one before " S", so the state is read correctly.
  return close != nullptr && close[1] == ' ' && close[2] == 'S';
}

long peak_rss_kib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, file) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(file);
  return kib;
}

PtyChild::~PtyChild() {
  // The child is reaped while master_ is still open, because finish reads from it.
  if (pid_ > 0 && !reaped_) finish(1000);
  if (master_ >= 0) ::close(master_);
}

bool PtyChild::fork_on_pty() {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // forkpty returns 0 in the child, so pid_ tells start which side it is on.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  return pid_ >= 0;
}

void PtyChild::enter_child(const std::string& directory) {
  setenv("TERM", "xterm-256color", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  // Curses programs let these two variables override the terminal's real size.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
}

void PtyChild::write_bytes(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Gives up silently, as when the child has gone; the rest of the bytes is dropped.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

long PtyChild::read_some(int timeout_ms, std::int64_t& at_ns) {
  pollfd fd{master_, POLLIN, 0};
  const int ready = poll(&fd, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  char buffer[16384];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  at_ns = now_ns();
  if (n > 0 && kept_ != nullptr) kept_->append(buffer, static_cast<std::size_t>(n));
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
  return n > 0 ? n : -1;  // EIO: the slave side is closed
}

int PtyChild::finish(int timeout_ms) {
  int status = 0;
  const std::int64_t deadline = now_ns() + std::int64_t{timeout_ms} * 1000000;
  bool killed = false;
  for (;;) {
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) break;
    // After the kill the loop goes on until waitpid collects the child, so no zombie is left.
    if (!killed && now_ns() >= deadline) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    std::int64_t at = 0;
    // Its 5 ms timeout also paces the loop.
    read_some(5, at);
  }
  reaped_ = true;
  return status;
}
