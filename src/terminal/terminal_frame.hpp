#pragma once
// The bytes that take a terminal from the picture it shows to the next grid:
// for each run of changed cells the shortest way there (a cursor address, a
// column address, backspaces, a carriage return, a step forward, or the
// unchanged cells in between written again), the pen changes in one sequence
// where the terminal's strings allow it, and the glyphs. Rows follow each other
// by the terminal's own wrap where it has one, so a whole screen costs one
// address. Nothing here touches a terminal: the capabilities
// come in as strings and the bytes go out through a sink, so it is tested by
// feeding the bytes to an emulated screen.

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/console.hpp"
#include "terminal/terminal_colour.hpp"

inline constexpr std::size_t CAPABILITY_BYTES = 40;

// One terminfo string as the terminal takes it; empty when it has none.
struct Capability {
  char text[CAPABILITY_BYTES] = {};
  std::uint8_t len = 0;
  bool present() const { return len > 0; }
};

// Copies a terminfo string without its padding (see without_padding); one too
// long to hold counts as missing.
Capability capability_from(const char* text);

// Copies a terminfo string into out without its padding: the "$<5>" delays
// (tenths, '*' and '/' included) that an entry such as vt100's gives a terminal
// on a slow line. tputs turns them into pad characters or a pause only for such
// lines; written as they stand they would show as text. False when out cannot
// hold the rest.
bool without_padding(const char* text, char* out, std::size_t size, std::size_t& len);

// Expands a cursor address string for a 0-based row and column, as the terminfo
// library does, without its padding; empty when it cannot be expanded.
using AddressExpansion = Capability (*)(const char* cup, int row, int col);

// What the writer needs to know of the terminal, resolved once at start.
struct FrameCapabilities {
  const char* cup = nullptr;  // the cursor address, with row and column parameters
  AddressExpansion expand_address = nullptr;  // how cup is expanded; without it, no address
  Capability home, clear, sgr0, bold, blink, reverse, smacs, rmacs, civis, cnorm, rmam, smam;
  Capability carriage_return, back_one;     // cr, cub1
  // One blank inserted at the cursor (ich1, or ich of 1): how the corner is
  // drawn on a terminal that wraps at once and cannot turn its wrap off.
  Capability insert_char;
  std::array<Capability, 16> foreground{};  // setaf of terminal colours 0-15
  std::array<Capability, 16> background{};  // setab
  // Moves within a row, expanded at start-up (empty where the terminal has none):
  // the column address (hpa) of each column, and n columns forward (cuf, or
  // cuf1 for one) at index n.
  std::array<Capability, SCREEN_COLS> column{};
  std::array<Capability, SCREEN_COLS> forward{};
  // The last character written repeated n more times, at index n: what the
  // terminal's rep string sends after the character itself (empty where it has
  // none). It repeats a single byte, so only for ASCII glyphs.
  std::array<Capability, SCREEN_COLS> repeat{};
  ColourDepth depth = ColourDepth::NONE;
  bool auto_margins = false;  // writing the last column moves on to the next row
  bool wrap_waits = false;    // ... only with the next character (no scroll at the corner)
  bool sgr0_ends_line_drawing = false;
};

// The repeats of a terminal's rep string (the character as parameter 1, the
// count as parameter 2) from a function that expands it (without padding):
// what it sends after the character, for each count. None unless the
// expansion starts with the character and holds it once.
using Expand2 = Capability (*)(const char* text, int first, int second);
void expand_repeats(FrameCapabilities& caps, const char* rep, Expand2 expand);

// What the writer works out from the strings once, at start-up: whether the
// reset also ends line drawing.
void finish_capabilities(FrameCapabilities& caps);

// How one code page 437 byte goes out: its bytes in the terminal's encoding,
// and whether they are in the line-drawing set.
struct GlyphBytes {
  char text[7] = {'?'};
  std::uint8_t len = 1;
  bool line_drawing = false;
};
using GlyphTable = std::array<GlyphBytes, 256>;

// A code point in UTF-8 ('?' beyond what a glyph holds).
GlyphBytes utf8_glyph(char32_t code_point);

// The look the terminal writes with: colours, attributes and character set.
struct PenState {
  bool known = false;  // false: the next change of look starts with a reset
  int foreground = -1;  // -1: the terminal's own, as after a reset
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool line_drawing = false;
  // The attribute byte whose look the pen was last taken to (-1: none since the
  // last reset), so that a run of cells in one attribute is not looked up anew.
  int styled_attribute = -1;
};

// The terminal as the writer last left it.
struct TerminalPicture {
  ScreenBuffer cells{};
  bool cells_known = false;  // false: the next frame writes every cell
  PenState pen{};
  int cursor = -1;          // the grid cell the cursor stands on, -1 unknown
  int cursor_showing = -1;  // -1 unknown
};

// Bytes on their way to the terminal: gathered in a fixed buffer that is handed
// to the sink when it fills and on flush, so a frame goes out in few writes and
// nothing is allocated.
class FrameOutput {
 public:
  using Sink = void (*)(void* context, const char* data, std::size_t len);
  FrameOutput(Sink sink, void* context) : sink_(sink), context_(context) {}
  FrameOutput(const FrameOutput&) = delete;
  FrameOutput& operator=(const FrameOutput&) = delete;
  ~FrameOutput() { flush(); }

  void put(const char* data, std::size_t len);
  void put(const Capability& capability) { put(capability.text, capability.len); }
  void flush();
  // Every byte put since construction.
  std::size_t total() const { return total_; }

 private:
  std::array<char, 8192> buffer_;  // only the first len_ bytes are ever read: not cleared
  std::size_t len_ = 0;
  std::size_t total_ = 0;
  Sink sink_;
  void* context_;
};

// The terminal's size and the grid's cursor, for one frame.
struct FrameView {
  int terminal_cols = SCREEN_COLS;
  int terminal_rows = SCREEN_ROWS;
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_shown = true;
};

// Writes what the grid changed since picture, then the cursor; picture follows.
void write_frame(const FrameCapabilities& caps, const GlyphTable& glyphs, const ScreenBuffer& grid,
                 const FrameView& view, TerminalPicture& picture, FrameOutput& out);

// Puts the terminal's own look back (colours, attributes, the ordinary
// character set) unless it is known to be there.
void write_plain_pen(const FrameCapabilities& caps, TerminalPicture& picture, FrameOutput& out);

// Clears the whole terminal in its own colours; the picture is then unknown
// but blank, and the next frame writes every cell.
void write_clear(const FrameCapabilities& caps, TerminalPicture& picture, FrameOutput& out);

// Text in the terminal's own colours at a position, the cursor hidden: the
// message shown where the grid does not fit.
void write_plain_text(const FrameCapabilities& caps, int row, int col, const char* text,
                      std::size_t len, TerminalPicture& picture, FrameOutput& out);

// The terminal's own look, its cursor shown, on the last row: before the
// terminal is handed back.
void write_release(const FrameCapabilities& caps, int terminal_rows, TerminalPicture& picture,
                   FrameOutput& out);
