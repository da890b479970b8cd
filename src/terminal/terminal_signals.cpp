#include "terminal/terminal_signals.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Signal handlers can only reach process-wide state; this is all of it.
std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_resize{false};
std::atomic<bool> g_suspend{false};
std::atomic<bool> g_resume{false};

volatile std::sig_atomic_t g_crash_armed = 0;
int g_crash_tty_fd = -1;
char g_crash_sequence[RESTORE_SEQUENCE_BYTES];
std::size_t g_crash_sequence_len = 0;
termios g_crash_modes{};

constexpr int WATCHED[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int CRASHES[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int WATCHED_COUNT = sizeof WATCHED / sizeof WATCHED[0];
constexpr int CRASH_COUNT = sizeof CRASHES / sizeof CRASHES[0];

struct sigaction g_saved_watched[WATCHED_COUNT];
struct sigaction g_saved_crashes[CRASH_COUNT];
std::atomic<bool> g_watch_active{false};

void note_signal(int signo) {
  const int saved_errno = errno;
  switch (signo) {
    case SIGWINCH: g_resize = true; break;
    case SIGTSTP: g_suspend = true; break;
    case SIGCONT: g_resume = true; break;
    default: {
      int none = 0;
      g_end_signal.compare_exchange_strong(none, signo);  // the first one wins
      break;
    }
  }
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = static_cast<char>(signo);
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);  // a full pipe already wakes
  }
  errno = saved_errno;
}

void restore_after_crash(int signo) {
  if (g_crash_armed) {
    g_crash_armed = 0;
    std::size_t done = 0;
    while (done < g_crash_sequence_len) {
      const ssize_t n = write(g_crash_tty_fd, g_crash_sequence + done, g_crash_sequence_len - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    tcsetattr(g_crash_tty_fd, TCSANOW, &g_crash_modes);
  }
  // SA_RESETHAND has put the default action back; it acts once this handler returns.
  raise(signo);
}

int set_nonblocking_cloexec(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) return errno;
  const int fdfl = fcntl(fd, F_GETFD);
  if (fdfl < 0 || fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) < 0) return errno;
  return 0;
}

}  // namespace

int SignalWatch::install() {
  if (installed_) return 0;
  bool expected = false;
  if (!g_watch_active.compare_exchange_strong(expected, true)) return EBUSY;
  int fds[2];
  if (pipe(fds) != 0) {
    const int err = errno;
    g_watch_active = false;
    return err;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  installed_ = true;  // from here on uninstall undoes whatever was done
  int err = set_nonblocking_cloexec(read_fd_);
  if (err == 0) err = set_nonblocking_cloexec(write_fd_);
  if (err != 0) {
    uninstall();
    return err;
  }
  g_end_signal = 0;
  g_resize = g_suspend = g_resume = false;
  g_wake_fd = write_fd_;

  struct sigaction watch{};
  watch.sa_handler = note_signal;
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = SA_RESTART;
  for (int i = 0; i < WATCHED_COUNT; ++i) {
    if (sigaction(WATCHED[i], nullptr, &g_saved_watched[i]) != 0) {
      err = errno;
      continue;
    }
    // A signal the parent chose to ignore (a background job's Ctrl+C, nohup's
    // hangup) stays ignored; a lost terminal still ends the run as a hangup.
    if (g_saved_watched[i].sa_handler == SIG_IGN && WATCHED[i] != SIGWINCH && WATCHED[i] != SIGCONT)
      continue;
    if (sigaction(WATCHED[i], &watch, nullptr) != 0) err = errno;
  }
  struct sigaction crash{};
  crash.sa_handler = restore_after_crash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int i = 0; i < CRASH_COUNT; ++i) {
    if (sigaction(CRASHES[i], &crash, &g_saved_crashes[i]) != 0) err = errno;
  }
  if (err != 0) uninstall();
  return err;
}

void SignalWatch::uninstall() {
  if (!installed_) return;
  disarm_crash_restore();
  if (g_wake_fd.load() == write_fd_) {
    for (int i = CRASH_COUNT - 1; i >= 0; --i) sigaction(CRASHES[i], &g_saved_crashes[i], nullptr);
    for (int i = WATCHED_COUNT - 1; i >= 0; --i)
      sigaction(WATCHED[i], &g_saved_watched[i], nullptr);
    g_wake_fd = -1;
  }
  close(write_fd_);
  close(read_fd_);
  read_fd_ = write_fd_ = -1;
  installed_ = false;
  g_watch_active = false;
}

PendingSignals SignalWatch::take_pending() {
  char drain[64];
  while (read(read_fd_, drain, sizeof drain) > 0) {
  }
  PendingSignals pending;
  pending.end_signal = g_end_signal.load();  // stays set: the run is ending
  pending.resize = g_resize.exchange(false);
  pending.suspend = g_suspend.exchange(false);
  pending.resume = g_resume.exchange(false);
  return pending;
}

void SignalWatch::stop_process() {
  struct sigaction stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours{};
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &ours, nullptr);
  // The SIGCONT that ended this stop was noted on its way in; the caller resumes
  // from here itself, so it must not come back as a second resume.
  g_resume = false;
}

void arm_crash_restore(int tty_fd, const char* sequence, std::size_t len, const termios& modes) {
  g_crash_armed = 0;
  if (len > RESTORE_SEQUENCE_BYTES) len = RESTORE_SEQUENCE_BYTES;
  std::memcpy(g_crash_sequence, sequence, len);
  g_crash_sequence_len = len;
  g_crash_tty_fd = tty_fd;
  g_crash_modes = modes;
  g_crash_armed = 1;
}

void disarm_crash_restore() { g_crash_armed = 0; }
