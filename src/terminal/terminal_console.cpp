// Setting the terminal up and down, the key wait, and the signals it acts on.

#include "terminal/terminal_console.hpp"

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "terminal/terminal_locale.hpp"
#include "terminal/terminal_size.hpp"

namespace {

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A size the environment gives (a whole positive number), else fallback.
int size_from_environment(const char* variable, int fallback) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 0);
  if (errno != 0 || *end != '\0' || value <= 0 || value > 0xFFFF) return fallback;
  return static_cast<int>(value);
}

}  // namespace

TerminalConsole::TerminalConsole() { take_text_attribute_from_cursor(); }

TerminalConsole::~TerminalConsole() { stop(); }

TerminalStart TerminalConsole::start() {
  TerminalStart result;
  if (started_) return result;
  const auto fail = [&](const char* what, const char* why) {
    std::snprintf(result.message, sizeof result.message, "%s%s%s", what, why ? ": " : "",
                  why ? why : "");
    result.ok = false;
    stop();
    return result;
  };
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    return fail("standard input and output must be a terminal", nullptr);
  if (tcgetattr(STDIN_FILENO, &shell_modes_) != 0)
    return fail("cannot read the terminal's modes", std::strerror(errno));
  // Only the character set is used; without it, ASCII and line drawing.
  utf8_locale_ = locale_name_says_utf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                                       std::getenv("LANG"));
  if (!utf8_locale_) std::setlocale(LC_CTYPE, "");

  if (const int err = signals_.install(); err != 0)
    return fail("cannot install signal handlers", std::strerror(err));

  const char* name = std::getenv("TERM");
  if (load_terminfo(name, terminfo_places_from_environment(), terminfo_) != TerminfoLoad::FOUND) {
    char why[96];
    if (name != nullptr && *name == '\0')
      std::snprintf(why, sizeof why, "TERM is set but empty");
    else
      std::snprintf(why, sizeof why, "TERM=%s is unknown or cannot address the cursor",
                    name ? name : "(unset)");
    return fail("cannot set up the terminal", why);
  }
  prepare_capabilities();
  if (caps_.cup == nullptr) return fail("cannot set up the terminal", "it cannot move its cursor");

  // Keys one at a time, unechoed and as typed (a carriage return neither dropped
  // nor turned into a line feed, nor a line feed into one); Ctrl+C and Ctrl+Z
  // still raise their signals.
  program_modes_ = shell_modes_;
  program_modes_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  program_modes_.c_lflag |= ISIG;
  program_modes_.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR));
  program_modes_.c_cc[VMIN] = 1;
  program_modes_.c_cc[VTIME] = 0;
  // The terminal would stop the whole job at once on Ctrl+Z, a wrapper around
  // the program with it, and the shell would take the terminal back while the
  // program still had it in its own modes and on the alternate screen.
  const long no_char = fpathconf(STDIN_FILENO, _PC_VDISABLE);
  const cc_t disabled = no_char < 0 ? _POSIX_VDISABLE : static_cast<cc_t>(no_char);
  if (shell_modes_.c_cc[VSUSP] != disabled) {
    suspend_byte_ = shell_modes_.c_cc[VSUSP];
    program_modes_.c_cc[VSUSP] = disabled;
  }
  if (tcsetattr(STDIN_FILENO, TCSADRAIN, &program_modes_) != 0)
    return fail("cannot set up the terminal", "its input modes cannot be set");
  started_ = true;
  prepare_glyphs();
  prepare_crash_restore();
  update_size();
  enter_screen();
  return result;
}

void TerminalConsole::stop() {
  if (started_) {
    disarm_crash_restore();
    leave_screen();
    tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
    started_ = false;
  }
  signals_.uninstall();
}

SystemDate TerminalConsole::get_system_date() {
  // The time zone is read at the first look at today's date, not before the
  // first screen, which shows no date: reading and parsing it took as long as
  // a tenth of the start-up.
  if (!zone_read_) {
    tzset();
    zone_read_ = true;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {1970, 1, 1};
  return {static_cast<std::int16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mday),
          static_cast<std::uint8_t>(local.tm_mon + 1)};
}

KeyEvent TerminalConsole::wait_key() {
  // Keys typed ahead are taken without a frame in between: only the grid after
  // the last of them is worth showing. Once no input is waiting, the grid is
  // shown before the wait, so the terminal always shows what the keys led to.
  bool input_ended = false;
  for (;;) {
    handle_signals();
    KeyEvent key;
    if (next_buffered_key(key, input_ended)) {
      if (fits_) return key;
      continue;  // typed blind while the terminal is too small: dropped
    }
    if (!input_waiting()) present();
    input_ended = read_input();
  }
}

bool TerminalConsole::input_waiting() const {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;
}

void TerminalConsole::handle_signals() {
  const PendingSignals pending = signals_.take_pending();
  if (pending.end_signal != 0) throw TerminalSignal{pending.end_signal};
  if (suspend_typed_) {
    suspend_typed_ = false;
    suspend(suspend_typed_at_);
  } else if (pending.suspend) {
    suspend(pending.stop_asked_at);
  } else if (pending.resume) {
    resume();
  }
  if (pending.resize) update_size();
}

void TerminalConsole::suspend(unsigned asked_at) {
  disarm_crash_restore();
  // The shell gets its screen and modes back before the job stops.
  leave_screen();
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes_);
  signals_.stop_job(asked_at);
  prepare_crash_restore();
  resume();
}

void TerminalConsole::resume() {
  // The shell may have changed the modes and the screen while we were stopped.
  tcsetattr(STDIN_FILENO, TCSADRAIN, &program_modes_);
  update_size();
  enter_screen();
}

void TerminalConsole::update_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
  } else {  // the terminal will not say: LINES and COLUMNS do, or its description, or 24x80
    const int lines = terminfo_.number(TerminfoNumber::LINES);
    const int columns = terminfo_.number(TerminfoNumber::COLUMNS);
    rows_ = size_from_environment("LINES", lines > 0 ? lines : 24);
    cols_ = size_from_environment("COLUMNS", columns > 0 ? columns : 80);
  }
  fits_ = terminal_fits_grid(cols_, rows_);
  repaint_ = true;
  message_shown_ = false;
}

bool TerminalConsole::next_buffered_key(KeyEvent& key, bool input_ended) {
  while (input_len_ > 0) {
    const DecodedInput decoded = decode_input(input_.data(), input_len_, input_ended, charset_);
    if (decoded.status == DecodeStatus::INCOMPLETE) {
      input_deadline_ms_ = last_read_ms_ + completion_delay_ms(input_.data(), input_len_);
      return false;
    }
    std::memmove(input_.data(), input_.data() + decoded.consumed, input_len_ - decoded.consumed);
    input_len_ -= decoded.consumed;
    if (decoded.status == DecodeStatus::KEY) {
      key = decoded.key;
      return true;
    }
  }
  return false;
}

bool TerminalConsole::read_input() {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals_.wake_fd(), POLLIN, 0}};
  int timeout = -1;
  if (input_len_ > 0) {
    const std::int64_t left = input_deadline_ms_ - now_ms();
    timeout = left > 0 ? static_cast<int>(left) : 0;
  }
  const int ready = poll(fds, 2, timeout);
  if (ready < 0) {
    if (errno == EINTR || errno == EAGAIN) return false;
    throw TerminalSignal{SIGHUP};  // the terminal cannot be waited on: nobody is there
  }
  if (ready == 0) return input_len_ > 0;
  if (fds[0].revents == 0) return false;
  const std::size_t room = input_.size() - input_len_;
  if (room == 0) return false;
  const ssize_t got = read(STDIN_FILENO, input_.data() + input_len_, room);
  if (got > 0) {
    input_len_ += static_cast<std::size_t>(got);
    last_read_ms_ = now_ms();
    take_suspend_key(input_len_ - static_cast<std::size_t>(got));
    return false;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  throw TerminalSignal{SIGHUP};  // end of input or a dead terminal is a hangup
}

void TerminalConsole::take_suspend_key(std::size_t from) {
  if (suspend_byte_ < 0) return;
  std::size_t kept = from;
  for (std::size_t i = from; i < input_len_; ++i) {
    if (input_[i] == suspend_byte_) {
      if (!suspend_typed_) suspend_typed_at_ = SignalWatch::signal_clock();
      suspend_typed_ = true;
      continue;
    }
    input_[kept++] = input_[i];
  }
  input_len_ = kept;
}
