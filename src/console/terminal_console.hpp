#pragma once
// The console on a real terminal (ncursesw): the grid at the terminal's top-left
// corner on the alternate screen, keys decoded to PC scan codes. Output happens
// only in wait_key, and only for the cells that changed since the terminal last
// showed the grid. Every terminal mode set up is undone by the destructor.

#include <array>
#include <cstddef>
#include <cstdint>
#include <termios.h>

#include "console/console.hpp"
#include "console/terminal_colour.hpp"
#include "console/terminal_glyphs.hpp"
#include "console/terminal_keys.hpp"
#include "console/terminal_signals.hpp"

struct screen;  // the curses screen, opaque outside the backend

// Thrown out of wait_key when SIGINT, SIGTERM or SIGHUP ended the run (a hangup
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

  // Takes over the terminal on standard input and output. On failure the
  // terminal is left as it was and the result says why.
  TerminalStart start();

  // Shows the grid, then waits for a key; throws TerminalSignal when the run ends.
  KeyEvent wait_key() override;
  // The terminal cannot report the shift state: NumLock always reads as off.
  std::uint8_t read_shift_flags() override { return 0; }
  SystemDate get_system_date() override;

 private:
  void stop();
  void prepare_colours();
  void prepare_glyphs();
  void prepare_crash_restore();
  void handle_signals();
  void suspend();
  void resume();
  void update_size();
  void present();
  void draw_cell(int row, int col, ScreenCell cell);
  void draw_size_message();
  void show_cursor(bool visible);
  bool next_buffered_key(KeyEvent& key, bool input_ended);
  // Waits for input, a signal or the partial key's deadline; true when the deadline passed.
  bool read_input();

  SignalWatch signals_;
  screen* screen_ = nullptr;
  termios shell_modes_{};
  bool started_ = false;

  ColourDepth depth_ = ColourDepth::NONE;
  std::array<GlyphChoice, 256> glyphs_{};
  InputCharset charset_{};

  ScreenBuffer shown_{};       // what the terminal shows of the grid
  bool shown_valid_ = false;   // false: the next present hands every cell over
  bool repaint_ = false;       // the terminal's picture is unknown: redraw it all
  bool fits_ = true;           // the terminal holds 80x25
  bool message_shown_ = false;
  int cursor_visible_ = -1;    // -1 unknown, else the last curs_set state
  int rows_ = 0;
  int cols_ = 0;

  std::array<std::uint8_t, 64> input_{};
  std::size_t input_len_ = 0;
  std::int64_t last_read_ms_ = 0;
  std::int64_t input_deadline_ms_ = 0;  // when a partial sequence is given up on
};
