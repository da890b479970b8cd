#include <gtest/gtest.h>

#include <ncursesw/curses.h>
#include <random>
#include <string>

#include "text/cp437.hpp"
#include "terminal/terminal_frame.hpp"
#include "terminal/terminal_glyphs.hpp"
#include "terminal/terminfo.hpp"
#include "support/vt_screen.hpp"

// Frames written out and read back by an emulated xterm: after every frame the
// emulated screen must show the grid exactly, whatever changed, on every kind of
// terminal the backend meets.

namespace {

// xterm-256color's colour strings, expanded as the backend expands them.
const char* const SETAF = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
const char* const SETAB = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
const char* const HPA = "\x1b[%i%p1%dG";
const char* const CUF = "\x1b[%p1%dC";
const char* const REP = "%p1%c\x1b[%p2%{1}%-%db";

struct Terminal {
  const char* name;
  ColourDepth depth;
  bool line_drawing;    // a locale without the glyphs: the line-drawing set stands in
  bool shift_out;       // that set switched by SO/SI, which a reset leaves alone
  bool wrap_waits;      // false: the corner is written with the wrap turned off
  int cols, rows;
  bool padded;  // its strings carry delays for slow lines ($<5>), as vt100's entry does
  bool row_moves = true;  // a column address and a step forward, beside CR and BS
  bool wrap_switch = true;  // false: no rmam/smam, only the insertion of a blank (ansi)
};

// The cursor address as the backend expands it.
Capability expand_with_terminfo(const char* cup, int row, int col) {
  const Expansion expansion = expand_terminfo(cup, row, col);
  return capability_from(expansion.ok ? expansion.text : nullptr);
}

FrameCapabilities capabilities_of(const Terminal& t) {
  // Each string with the delay the terminal's entry gives it, if any.
  const auto cap = [&](const char* text, const char* delay) {
    return capability_from((std::string(text) + (t.padded ? delay : "")).c_str());
  };
  FrameCapabilities caps;
  caps.cup = t.padded ? "\x1b[%i%p1%d;%p2%dH$<5>" : "\x1b[%i%p1%d;%p2%dH";
  caps.home = cap("\x1b[H", "$<1.5>");
  caps.clear = cap("\x1b[H\x1b[2J", "$<50*>");
  caps.sgr0 = cap(t.shift_out ? "\x1b[m" : "\x1b(B\x1b[m", "$<2>");
  caps.bold = cap("\x1b[1m", "$<2>");
  caps.blink = cap("\x1b[5m", "$<2>");
  caps.reverse = cap("\x1b[7m", "$<2>");
  caps.smacs = cap(t.shift_out ? "\x0e" : "\x1b(0", "$<2/>");
  caps.rmacs = cap(t.shift_out ? "\x0f" : "\x1b(B", "$<4>");
  caps.civis = cap("\x1b[?25l", "");
  caps.cnorm = cap("\x1b[?25h", "");
  if (t.wrap_switch) {
    caps.rmam = cap("\x1b[?7l", "$<2>");
    caps.smam = cap("\x1b[?7h", "$<2>");
  } else {
    caps.insert_char = capability_from(tiparm("\x1b[%p1%d@", 1));
  }
  caps.expand_address = expand_with_terminfo;
  caps.carriage_return = cap("\r", "");
  caps.back_one = cap("\b", "");
  for (int col = 0; col < SCREEN_COLS; ++col) {
    if (t.row_moves) caps.column[static_cast<std::size_t>(col)] = capability_from(tiparm(HPA, col));
    if (t.row_moves && col > 0)
      caps.forward[static_cast<std::size_t>(col)] = capability_from(tiparm(CUF, col));
  }
  if (t.row_moves)
    expand_repeats(caps, REP, [](const char* text, int c, int n) {
      return capability_from(tiparm(text, c, n));
    });
  caps.auto_margins = true;
  caps.wrap_waits = t.wrap_waits;
  caps.depth = t.depth;
  for (int c = 0; c < 16; ++c) {
    caps.foreground[static_cast<std::size_t>(c)] = capability_from(tiparm(SETAF, c));
    caps.background[static_cast<std::size_t>(c)] = capability_from(tiparm(SETAB, c));
  }
  finish_capabilities(caps);
  return caps;
}

GlyphTable glyphs_of(const Terminal& t) {
  GlyphTable table;
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    const GlyphChoice choice = choose_glyph(b, !t.line_drawing, false);
    GlyphBytes& out = table[b];
    if (choice.line != LineSymbol::NONE) {
      out = GlyphBytes{};
      out.text[0] = line_symbol_vt100(choice.line);
      out.line_drawing = true;
    } else {
      out = utf8_glyph(choice.code_point);
    }
  }
  return table;
}

// What the emulated terminal must show for a grid cell.
VtCell expected_cell(const Terminal& t, const GlyphTable& glyphs, ScreenCell cell) {
  const TerminalStyle style = style_of_attribute(cell.attribute, t.depth);
  VtCell out;
  const GlyphBytes& glyph = glyphs[cell.character];
  out.line_drawing = glyph.line_drawing;
  out.ch = glyph.line_drawing ? static_cast<char32_t>(glyph.text[0])
                              : choose_glyph(cell.character, !t.line_drawing, false).code_point;
  out.fg = t.depth == ColourDepth::NONE ? -1 : style.foreground;
  out.bg = t.depth == ColourDepth::NONE ? -1 : style.background;
  out.bold = style.bold;
  out.blink = style.blink;
  out.reverse = style.reverse;
  return out;
}

void to_string(void* context, const char* data, std::size_t len) {
  static_cast<std::string*>(context)->append(data, len);
}

void discard(void*, const char*, std::size_t) {}

}  // namespace

// Every allocation call, whatever is freed again: a frame that allocates and
// frees a buffer must count. Under AddressSanitizer malloc is the sanitizer's,
// which calls a hook on each allocation (new and the C library's functions
// alike); otherwise the C library's functions are wrapped here.
std::size_t allocation_calls = 0;

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, std::size_t), void (*free_hook)(const volatile void*));

namespace {

void count_allocation(const volatile void*, std::size_t) { ++allocation_calls; }
void ignore_free(const volatile void*) {}

void count_allocations() {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free) != 0;
  ASSERT_TRUE(installed) << "the sanitizer took no allocation hook";
}

}  // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) noexcept {
  ++allocation_calls;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  ++allocation_calls;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  ++allocation_calls;
  return __libc_realloc(p, size);
}
}

namespace {
void count_allocations() {}
}  // namespace
#endif

namespace {

// One terminal under test: the writer's picture and the emulated screen.
struct Rig {
  explicit Rig(const Terminal& t)
      : terminal(t), caps(capabilities_of(t)), glyphs(glyphs_of(t)), screen(t.cols, t.rows) {
    screen.set_wrap_at_once(!t.wrap_waits);
    std::string setup;
    {
      FrameOutput out(to_string, &setup);
      write_plain_pen(caps, picture, out);
    }
    screen.feed(setup);
  }

  // Writes a frame; returns its bytes.
  std::string show(const ScreenBuffer& grid, const FrameView& view) {
    std::string bytes;
    {
      FrameOutput out(to_string, &bytes);
      write_frame(caps, glyphs, grid, view, picture, out);
    }
    screen.feed(bytes);
    return bytes;
  }

  // The emulated screen against the grid, the cursor and its visibility.
  void expect_shows(const ScreenBuffer& grid, const FrameView& view, const char* when) {
    SCOPED_TRACE(when);
    for (int i = 0; i < SCREEN_CELLS; ++i) {
      const VtCell want = expected_cell(terminal, glyphs, grid[i]);
      const VtCell& got = screen.cell(i / SCREEN_COLS, i % SCREEN_COLS);
      ASSERT_EQ(got, want) << "cell " << i / SCREEN_COLS << "," << i % SCREEN_COLS << ": U+"
                           << std::hex << static_cast<unsigned>(got.ch) << " fg " << std::dec
                           << got.fg << " bg " << got.bg << ", wanted U+" << std::hex
                           << static_cast<unsigned>(want.ch) << std::dec << " fg " << want.fg
                           << " bg " << want.bg;
    }
    EXPECT_EQ(screen.cursor_visible(), view.cursor_shown);
    if (view.cursor_shown) {
      EXPECT_EQ(screen.cursor_row(), view.cursor_row);
      EXPECT_EQ(screen.cursor_col(), view.cursor_col);
    }
    EXPECT_EQ(screen.scrolls(), 0);
    EXPECT_TRUE(screen.unknown().empty()) << screen.unknown().front();
  }

  Terminal terminal;
  FrameCapabilities caps;
  GlyphTable glyphs;
  TerminalPicture picture;
  VtScreen screen;
};

// The bytes of the same grid written from scratch, from the same pen and cursor.
std::size_t full_redraw(const Rig& rig, const ScreenBuffer& grid, const FrameView& view,
                        const TerminalPicture& before) {
  TerminalPicture scratch;
  scratch.pen = before.pen;
  scratch.cursor_showing = before.cursor_showing;
  std::string bytes;
  {
    FrameOutput out(to_string, &bytes);
    write_frame(rig.caps, rig.glyphs, grid, view, scratch, out);
  }
  return bytes.size();
}

constexpr std::uint8_t CHARACTERS[] = {0xB0, 0xB0, 0xC4, 0xB3, 0xC9, 0xDB, 'A', 'z', '7',
                                       ' ',  0x00, 0x9C, 0x82, 0xF8, 0x10};
constexpr std::uint8_t ATTRIBUTES[] = {0x1F, 0x1F, 0x7F, 0x70, 0x4F, 0xB0, 0x07, 0x0C, 0x3E, 0x9E};

const Terminal TERMINALS[] = {
    {"16 colours", ColourDepth::SIXTEEN, false, false, true, 80, 25, false},
    {"8 colours", ColourDepth::EIGHT, false, false, true, 80, 25, false},
    {"no colour", ColourDepth::NONE, false, false, true, 80, 25, false},
    {"line drawing", ColourDepth::SIXTEEN, true, false, true, 80, 25, false},
    {"line drawing by shift-out", ColourDepth::EIGHT, true, true, true, 80, 25, false},
    {"wraps at once", ColourDepth::SIXTEEN, false, false, false, 80, 25, false},
    {"wider and taller", ColourDepth::SIXTEEN, false, false, true, 100, 30, false},
    {"padded strings (vt100)", ColourDepth::NONE, true, true, true, 80, 25, true, false},
    {"padded strings, wraps at once", ColourDepth::NONE, true, true, false, 80, 25, true, false},
    {"wraps at once, no wrap switch (ansi)", ColourDepth::EIGHT, false, false, false, 80, 25, false,
     true, false},
};

}  // namespace

TEST(TerminalFrame, EveryFrameShowsTheGridExactlyAndCostsNoMoreThanARedraw) {
  for (const Terminal& terminal : TERMINALS) {
    SCOPED_TRACE(terminal.name);
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
      Rig rig(terminal);
      ScreenBuffer grid;
      grid.fill(ScreenCell{0xB0, 0x1F});
      FrameView view;
      view.terminal_cols = terminal.cols;
      view.terminal_rows = terminal.rows;
      for (int frame = 0; frame < 60; ++frame) {
        const int runs = pick(10) == 0 ? 40 : 1 + pick(6);
        for (int r = 0; r < runs; ++r) {
          const int start = pick(SCREEN_CELLS);
          const int len = 1 + pick(pick(4) == 0 ? 200 : 12);
          const ScreenCell cell{CHARACTERS[pick(sizeof CHARACTERS)],
                                ATTRIBUTES[pick(sizeof ATTRIBUTES)]};
          for (int i = start; i < start + len && i < SCREEN_CELLS; ++i)
            grid[i] = pick(3) == 0 ? ScreenCell{CHARACTERS[pick(sizeof CHARACTERS)], cell.attribute}
                                   : cell;
        }
        if (frame % 7 == 3) grid[SCREEN_CELLS - 1] = ScreenCell{'Z', 0x4F};  // the corner
        view.cursor_shown = pick(4) != 0;
        view.cursor_row = pick(SCREEN_ROWS);
        view.cursor_col = pick(SCREEN_COLS);
        const TerminalPicture before = rig.picture;
        const std::string bytes = rig.show(grid, view);
        rig.expect_shows(grid, view, ("frame " + std::to_string(frame)).c_str());
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_LE(bytes.size(), full_redraw(rig, grid, view, before)) << "frame " << frame;
      }
    }
  }
}

TEST(TerminalFrame, NothingChangedWritesNothingAndATypedCharacterOnlyItself) {
  Rig rig(TERMINALS[0]);
  ScreenBuffer grid;
  grid.fill(ScreenCell{' ', 0x1F});
  FrameView view;
  view.cursor_row = 5;
  view.cursor_col = 10;
  rig.show(grid, view);
  EXPECT_EQ(rig.show(grid, view), "");

  // A character typed where the cursor stands, the cursor one further on.
  grid[5 * SCREEN_COLS + 10] = ScreenCell{'a', 0x1F};
  view.cursor_col = 11;
  EXPECT_EQ(rig.show(grid, view), "a");
  rig.expect_shows(grid, view, "after the keystroke");

  // Two cells changed a few apart: the cells between are written again rather
  // than the cursor addressed, when that is shorter.
  grid[5 * SCREEN_COLS + 11] = ScreenCell{'b', 0x1F};
  grid[5 * SCREEN_COLS + 13] = ScreenCell{'c', 0x1F};
  view.cursor_col = 14;
  EXPECT_EQ(rig.show(grid, view), "b c");
  rig.expect_shows(grid, view, "after the bridged run");
}

TEST(TerminalFrame, MovesWithinARowPenChangesAndRepeatsTakeTheShortestSequence) {
  // From the cursor at row 5, column 40 (on a row of blanks), a run of cells
  // changed, the cursor then put where the case says: each case's bytes exactly.
  struct Case {
    const char* what;
    int col, len;            // the changed cells in row 5
    ScreenCell cell;
    int cursor_col;          // where the cursor goes after them
    std::size_t terminal;    // in TERMINALS
    const char* bytes;
  };
  const Case cases[] = {
      {"backspaces, then over the blank", 38, 1, {'x', 0x1F}, 40, 0, "\b\bx "},
      {"carriage return to column 0", 0, 1, {'x', 0x1F}, 1, 0, "\rx"},
      {"column address far along", 70, 1, {'x', 0x1F}, 71, 0, "\x1b[71Gx"},
      {"step forward, then the column address back", 45, 1, {'x', 0x1F}, 40, 0,
       "\x1b[5Cx\x1b[41G"},
      {"colours in one sequence", 40, 1, {'x', 0x4E}, 41, 0, "\x1b[93;41mx"},
      {"an attribute with its colour in one sequence", 40, 1, {'x', 0x9E}, 40, 0, "\x1b[5;93mx\b"},
      {"a run of one ASCII cell repeated", 40, 30, {'=', 0x1F}, 70, 0, "=\x1b[29b"},
      {"a short run written out", 40, 5, {'=', 0x1F}, 45, 0, "====="},
      {"repeated up to the row's end, where the cursor waits to wrap: an address", 60, 20,
       {'=', 0x1F}, 79, 0, "\x1b[61G=\x1b[19b\x1b[6;80H"},
      {"no column address: carriage return", 0, 1, {'x', 0x07}, 1, 7, "\rx"},
      {"no step forward: an address", 70, 1, {'x', 0x07}, 71, 7, "\x1b[6;71Hx"},
      {"no repeat: written out", 40, 30, {'=', 0x07}, 70, 7, "=============================="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(TERMINALS[c.terminal]);
    const std::uint8_t blank = c.terminal == 0 ? 0x1F : 0x07;
    ScreenBuffer grid;
    grid.fill(ScreenCell{' ', blank});
    FrameView view;
    view.cursor_row = 5;
    view.cursor_col = 40;
    rig.show(grid, view);
    for (int k = 0; k < c.len; ++k) grid[5 * SCREEN_COLS + c.col + k] = c.cell;
    view.cursor_col = c.cursor_col;
    EXPECT_EQ(rig.show(grid, view), c.bytes);
    rig.expect_shows(grid, view, c.what);
  }
}

TEST(TerminalFrame, AWholeScreenTakesOneAddressAndTheCornerDoesNotScroll) {
  Rig rig(TERMINALS[0]);
  ScreenBuffer grid;
  grid.fill(ScreenCell{0xB0, 0x1F});
  FrameView view;
  view.cursor_shown = false;
  const std::string bytes = rig.show(grid, view);
  // Home, the hidden cursor, both colours in one sequence, then 2,000 shades of
  // three bytes each.
  EXPECT_EQ(bytes.size(), 3 + 6 + 8 + 3 * SCREEN_CELLS);
  EXPECT_NE(bytes.find("\x1b[97;44m"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[2;1H"), std::string::npos) << "a row was addressed";
  rig.expect_shows(grid, view, "after the whole screen");

  // A terminal that wraps at once writes the corner with its wrap turned off.
  Rig at_once(TERMINALS[5]);
  const std::string corner = at_once.show(grid, view);
  EXPECT_NE(corner.find("\x1b[?7l"), std::string::npos);
  at_once.expect_shows(grid, view, "wraps at once");

  // One that cannot turn it off writes the corner into the cell to its left and
  // pushes it into place by inserting that cell again; a later corner alone
  // goes the same way, and the cursor is known to stand on it.
  Rig ansi(TERMINALS[9]);
  EXPECT_NE(ansi.show(grid, view).find("\x1b[25;79H\x1b[1@"), std::string::npos);
  ansi.expect_shows(grid, view, "no wrap switch");
  grid[SCREEN_CELLS - 1] = ScreenCell{'Z', 0x4F};
  view.cursor_shown = true;
  view.cursor_row = SCREEN_ROWS - 1;
  view.cursor_col = SCREEN_COLS - 1;
  ansi.show(grid, view);
  ansi.expect_shows(grid, view, "the corner changed");
}

TEST(TerminalFrame, ClearTextAndReleaseLeaveTheTerminalPlain) {
  Rig rig(TERMINALS[0]);
  ScreenBuffer grid;
  grid.fill(ScreenCell{0xB0, 0x9E});  // blinking yellow on blue
  FrameView view;
  rig.show(grid, view);

  std::string bytes;
  {
    FrameOutput out(to_string, &bytes);
    write_clear(rig.caps, rig.picture, out);
    write_plain_text(rig.caps, 2, 3, "too small", 9, rig.picture, out);
  }
  rig.screen.feed(bytes);
  EXPECT_EQ(rig.screen.row_text(2).substr(0, 12), "   too small");
  EXPECT_EQ(rig.screen.cell(2, 3), (VtCell{U't', -1, -1, false, false, false, false}));
  EXPECT_EQ(rig.screen.cell(0, 0), VtCell{});
  EXPECT_FALSE(rig.screen.cursor_visible());

  // The grid again: every cell is written, since the clear took them all.
  rig.show(grid, view);
  rig.expect_shows(grid, view, "after the message");

  bytes.clear();
  {
    FrameOutput out(to_string, &bytes);
    write_release(rig.caps, 25, rig.picture, out);
  }
  rig.screen.feed(bytes);
  rig.screen.feed("x");
  EXPECT_EQ(rig.screen.cell(24, 0), (VtCell{U'x', -1, -1, false, false, false, false}));
  EXPECT_TRUE(rig.screen.cursor_visible());
}

TEST(TerminalFrame, NothingIsAllocatedOnceTheCapabilitiesAreFinished) {
  // A cursor address of its own (three digits each), so that nothing else in
  // this program has expanded it before.
  FrameCapabilities caps = capabilities_of(TERMINALS[0]);
  caps.cup = "\x1b[%i%p1%03d;%p2%03dH";
  finish_capabilities(caps);
  const GlyphTable glyphs = glyphs_of(TERMINALS[0]);
  TerminalPicture picture;
  ScreenBuffer grid;
  grid.fill(ScreenCell{' ', 0x1F});
  FrameView view;

  count_allocations();
  const std::size_t before = allocation_calls;
  {
    FrameOutput out(discard, nullptr);
    for (int frame = 0; frame < 5; ++frame) {
      grid[frame * 401] = ScreenCell{'x', 0x4E};  // far apart: each takes an address
      view.cursor_row = frame;
      view.cursor_col = 7 * frame;
      write_frame(caps, glyphs, grid, view, picture, out);
    }
    write_clear(caps, picture, out);
    write_plain_text(caps, 12, 20, "too small", 9, picture, out);
    write_release(caps, 25, picture, out);
  }
  EXPECT_EQ(allocation_calls, before);
}
