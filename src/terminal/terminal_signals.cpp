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
std::atomic<unsigned> g_signal_clock{0};
std::atomic<unsigned> g_stop_mark{0};
std::atomic<unsigned> g_continue_mark{0};

volatile std::sig_atomic_t g_crash_armed = 0;
int g_crash_tty_fd = -1;
char g_crash_sequence[RESTORE_SEQUENCE_BYTES];
std::size_t g_crash_sequence_len = 0;
termios g_crash_modes{};

// Acted on at the key wait: the first three end the run, like every signal of
// ENDING below, and the others suspend, resume or resize.
constexpr int WATCHED[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};
// The other signals whose default action ends the process without a core dump;
// the real-time signals are added at install, their numbers being known only then.
constexpr int ENDING[] = {SIGALRM,   SIGIO,   SIGPIPE, SIGPROF, SIGPWR,
                          SIGSTKFLT, SIGUSR1, SIGUSR2, SIGVTALRM};
// Signals whose default action dumps core: the terminal is restored in the
// handler and the signal acts as it would have.
constexpr int CRASHES[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT,
                           SIGSYS,  SIGTRAP, SIGXCPU, SIGXFSZ};
// Of CRASHES, the ones taken over whatever the parent left them at; the others
// stay ignored when they were (the program itself ignores SIGXFSZ).
constexpr int ALWAYS_TAKEN_CRASHES = 6;
constexpr int CRASH_COUNT = sizeof CRASHES / sizeof CRASHES[0];

// The disposition each signal had before install, for those install changed.
struct sigaction g_saved[NSIG];
bool g_changed[NSIG];
std::atomic<bool> g_watch_active{false};

void note_signal(int signo) {
  const int saved_errno = errno;
  switch (signo) {
    case SIGWINCH: g_resize = true; break;
    case SIGTSTP:
      g_stop_mark = g_signal_clock.fetch_add(1) + 1;
      g_suspend = true;
      break;
    case SIGCONT:
      g_continue_mark = g_signal_clock.fetch_add(1) + 1;
      g_resume = true;
      break;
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

// Installs action for signo, keeping what was there for uninstall; a signal
// found ignored is ignored again at once when keep_ignored (install blocks the
// signals meanwhile, and a blocked signal set to be ignored is dropped, so
// none is seen in between). One call for most signals. 0 or an errno value.
int take_signal(int signo, const struct sigaction& action, bool keep_ignored) {
  struct sigaction before{};
  if (sigaction(signo, &action, &before) != 0) {
    const int err = errno;
    // One that cannot be taken (a tracer keeps some for itself) is no failure
    // where it is left ignored: it is not to be taken then anyway.
    if (keep_ignored && sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
      return 0;
    return err;
  }
  if (keep_ignored && before.sa_handler == SIG_IGN)
    return sigaction(signo, &before, nullptr) != 0 ? errno : 0;
  g_saved[signo] = before;
  g_changed[signo] = true;
  return 0;
}

}  // namespace

int SignalWatch::install() {
  if (installed_) return 0;
  bool expected = false;
  if (!g_watch_active.compare_exchange_strong(expected, true)) return EBUSY;
  // Both ends non-blocking (a full pipe must not stop a handler, an empty one
  // the drain) and closed across exec.
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    const int err = errno;
    g_watch_active = false;
    return err;
  }
  read_fd_ = fds[0];
  write_fd_ = fds[1];
  installed_ = true;  // from here on uninstall undoes whatever was done
  int err = 0;
  g_end_signal = 0;
  g_resize = g_suspend = g_resume = false;
  g_wake_fd = write_fd_;

  sigset_t all, mask;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &mask);
  struct sigaction watch{};
  watch.sa_handler = note_signal;
  sigemptyset(&watch.sa_mask);
  watch.sa_flags = SA_RESTART;
  // A signal the parent chose to ignore (a background job's Ctrl+C, nohup's
  // hangup) stays ignored; a lost terminal still ends the run as a hangup.
  for (int signo : WATCHED) {
    const bool keep_ignored = signo != SIGWINCH && signo != SIGCONT;
    if (const int e = take_signal(signo, watch, keep_ignored); e != 0) err = e;
  }
  for (int signo : ENDING)
    if (const int e = take_signal(signo, watch, true); e != 0) err = e;
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
    if (const int e = take_signal(signo, watch, true); e != 0) err = e;
  struct sigaction crash{};
  crash.sa_handler = restore_after_crash;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int i = 0; i < CRASH_COUNT; ++i)
    if (const int e = take_signal(CRASHES[i], crash, i >= ALWAYS_TAKEN_CRASHES); e != 0) err = e;
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (err != 0) uninstall();
  return err;
}

void SignalWatch::uninstall() {
  if (!installed_) return;
  disarm_crash_restore();
  if (g_wake_fd.load() == write_fd_) {
    for (int signo = NSIG - 1; signo > 0; --signo) {
      if (!g_changed[signo]) continue;
      sigaction(signo, &g_saved[signo], nullptr);
      g_changed[signo] = false;
    }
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
  pending.stop_asked_at = g_stop_mark.load();
  return pending;
}

unsigned SignalWatch::signal_clock() { return g_signal_clock.load(); }

void SignalWatch::stop_job(unsigned asked_at) {
  if (g_continue_mark.load() > asked_at) {
    g_resume = false;
    return;
  }
  struct sigaction stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours{};
  sigaction(SIGTSTP, &stop, &ours);
  // The whole process group, as the terminal would stop it: a wrapper between
  // the shell and the program (make, sh -c, timeout) stops with it, so the
  // shell gets its prompt back only now. This process stops here until SIGCONT.
  kill(0, SIGTSTP);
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
