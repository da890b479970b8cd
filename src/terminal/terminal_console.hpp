#pragma once
// The console on a real terminal, described by its terminfo entry:
// the grid at the terminal's top-left corner on the alternate screen, keys
// decoded to PC scan codes. Output happens only in wait_key, and only for the
// cells that changed since the terminal last showed the grid. Every terminal
// mode set up is undone by the destructor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <termios.h>

#include "console/console.hpp"
#include "terminal/terminal_frame.hpp"
#include "terminal/terminal_keys.hpp"
#include "terminal/terminal_signals.hpp"
#include "terminal/terminfo.hpp"

// Thrown out of wait_key when a signal ended the run (SIGINT, SIGTERM, SIGHUP, or
// any other whose default action ends the process without a core; a hangup
// of the terminal counts as SIGHUP); main restores the terminal and exits 128 + signo.
struct TerminalSignal {
  int signo;
};

inline constexpr std::size_t START_MESSAGE_BYTES = 160;

// Why the terminal could not be taken over; ok when it was.
struct TerminalStart {
  bool ok = true;
  char message[START_MESSAGE_BYTES] = {};
};

class TerminalConsole : public Console {
 public:
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Takes over the terminal on standard input and output. On failure the
  // terminal is left as it was and the result says why.
  TerminalStart start();

  // Shows the grid, then waits for a key; throws TerminalSignal when the run ends.
  KeyEvent wait_key() override;
  // The terminal cannot report the shift state: NumLock always reads as off.
  std::uint8_t read_shift_flags() override { return 0; }
  SystemDate get_system_date() override;

  // Every byte sent to the terminal so far.
  std::size_t bytes_written() const { return written_; }

 private:
  static void write_out(void* self, const char* data, std::size_t len);
  void stop();
  void prepare_capabilities();
  void prepare_glyphs();
  void prepare_crash_restore();
  void enter_screen();
  void leave_screen();
  void handle_signals();
  void suspend(unsigned asked_at);
  // Takes the suspend key out of what was just read into input_ from index from.
  void take_suspend_key(std::size_t from);
  void resume();
  void update_size();
  void present();
  void draw_size_message(FrameOutput& out);
  bool next_buffered_key(KeyEvent& key, bool input_ended);
  // More bytes can be read at once.
  bool input_waiting() const;
  // Waits for input, a signal or the partial key's deadline; true when the deadline passed.
  bool read_input();

  SignalWatch signals_;
  TerminfoEntry terminfo_;  // the terminal's description, read at start
  termios shell_modes_{};
  termios program_modes_{};
  bool started_ = false;
  bool utf8_locale_ = false;  // the locale's name says UTF-8: it is not loaded
  bool zone_read_ = false;    // the time zone has been read (at the first date asked for)
  // The terminal's suspend character (Ctrl+Z), read as a byte instead of being
  // turned into SIGTSTP by the terminal, so that the terminal is given back
  // before the job stops; -1 when the user's terminal has none.
  int suspend_byte_ = -1;
  bool suspend_typed_ = false;
  unsigned suspend_typed_at_ = 0;

  FrameCapabilities caps_{};
  GlyphTable glyphs_{};
  InputCharset charset_{};

  TerminalPicture picture_{};  // what the terminal shows, as far as it is known
  bool repaint_ = false;       // the terminal's picture is unknown: redraw it all
  bool fits_ = true;           // the terminal holds 80x25
  bool message_shown_ = false;
  int rows_ = 0;
  int cols_ = 0;
  std::size_t written_ = 0;

  std::array<std::uint8_t, 64> input_{};
  std::size_t input_len_ = 0;
  std::int64_t last_read_ms_ = 0;
  std::int64_t input_deadline_ms_ = 0;  // when a partial sequence is given up on
};
