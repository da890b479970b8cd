#pragma once
// The terminal backend's signals. Handlers only note the signal and write one byte
// to a pipe that the key wait watches, so every action (ending the run, suspending,
// resizing) happens in ordinary code. Signal dispositions are process-wide, so at
// most one SignalWatch is installed at a time.
//
// Crash signals are the exception: their handler writes the saved restore
// sequence to the terminal, puts back the saved terminal modes (both async-signal
// safe) and re-raises the signal with its default action.

#include <cstddef>
#include <termios.h>

// What arrived since the last take_pending.
struct PendingSignals {
  int end_signal = 0;  // a signal whose default action ends the process: the run ends
  bool resize = false;
  bool suspend = false;
  bool resume = false;
  // When the last SIGTSTP came, on the clock of signal_clock().
  unsigned stop_asked_at = 0;
};

inline constexpr std::size_t RESTORE_SEQUENCE_BYTES = 256;

class SignalWatch {
 public:
  SignalWatch() = default;
  ~SignalWatch() { uninstall(); }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Opens the wake-up pipe and installs the handlers; 0 or an errno value.
  int install();
  // Puts back the dispositions found at install and closes the pipe.
  void uninstall();
  // The descriptor that becomes readable when a signal arrives.
  int wake_fd() const { return read_fd_; }
  // Empties the pipe and returns (and clears) what arrived.
  PendingSignals take_pending();
  // A count that every SIGTSTP and SIGCONT moves on: a stop asked for at a
  // value is outdated once a continue came after it.
  static unsigned signal_clock();
  // Stops the whole job, as the terminal's suspend key does, so that the shell
  // sees the job stop only after the caller has given the terminal back; returns
  // once the job is continued, with that continue taken (take_pending does not
  // report it as a resume). A stop asked for before the last continue is not
  // made: the shell has brought the job back already, and stopping then would
  // leave the program stopped while the shell believes it runs.
  void stop_job(unsigned asked_at);

 private:
  bool installed_ = false;
  int read_fd_ = -1;
  int write_fd_ = -1;
};

// Arms the crash handler: on a crash signal, sequence is written to tty_fd and
// modes are set on it. The sequence is cut to RESTORE_SEQUENCE_BYTES.
void arm_crash_restore(int tty_fd, const char* sequence, std::size_t len, const termios& modes);
// The terminal is in its own modes again (ended or suspended): a crash leaves it alone.
void disarm_crash_restore();
