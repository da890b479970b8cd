// What the terminal is shown: its capabilities, the glyphs' bytes, and the
// changed cells written out in wait_key.

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include "text/cp437.hpp"
#include "terminal/terminal_console.hpp"
#include "terminal/terminal_glyphs.hpp"
#include "terminal/terminal_size.hpp"

namespace {

// A parameterized string expanded, without its padding; empty when it cannot be.
Capability expanded(const ParameterizedString& text, int first = 0, int second = 0) {
  const Expansion expansion = text.expand(first, second);
  return capability_from(expansion.ok ? expansion.text : nullptr);
}

Capability expanded(const char* text, int first = 0, int second = 0) {
  return expanded(ParameterizedString(text), first, second);
}

Capability expand_address(const char* cup, int row, int col) { return expanded(cup, row, col); }

// One blank inserted at the cursor: ich1, or ich with a count of one.
Capability insert_one_char(const TerminfoEntry& terminfo) {
  if (const char* ich1 = terminfo.string(TerminfoString::ICH1)) return capability_from(ich1);
  return expanded(terminfo.string(TerminfoString::ICH), 1);
}

// The plain strings the frame writer uses.
struct NamedCapability {
  TerminfoString name;
  Capability FrameCapabilities::*member;
};
constexpr NamedCapability NAMED_CAPABILITIES[] = {
    {TerminfoString::HOME, &FrameCapabilities::home},
    {TerminfoString::CLEAR, &FrameCapabilities::clear},
    {TerminfoString::SGR0, &FrameCapabilities::sgr0},
    {TerminfoString::BOLD, &FrameCapabilities::bold},
    {TerminfoString::BLINK, &FrameCapabilities::blink},
    {TerminfoString::REV, &FrameCapabilities::reverse},
    {TerminfoString::SMACS, &FrameCapabilities::smacs},
    {TerminfoString::RMACS, &FrameCapabilities::rmacs},
    {TerminfoString::CIVIS, &FrameCapabilities::civis},
    {TerminfoString::CNORM, &FrameCapabilities::cnorm},
    {TerminfoString::RMAM, &FrameCapabilities::rmam},
    {TerminfoString::SMAM, &FrameCapabilities::smam},
    {TerminfoString::CR, &FrameCapabilities::carriage_return},
    {TerminfoString::CUB1, &FrameCapabilities::back_one},
};

// Appends a terminfo string capability without its padding, when the terminal has it.
void append_capability(const char* value, char* out, std::size_t& len, std::size_t size) {
  std::size_t n = 0;
  if (value == nullptr || !without_padding(value, out + len, size - len, n)) return;
  len += n;
}

// Writes a terminfo string capability, when the terminal has it.
void put_capability(const char* value, FrameOutput& out) {
  char text[256];  // far more than any terminal's screen strings take
  std::size_t len = 0;
  append_capability(value, text, len, sizeof text);
  out.put(text, len);
}

// The terminal's letter for a line-drawing symbol, from its acsc pairs; 0 when
// it has none.
char terminal_line_letter(const char* acsc, LineSymbol symbol) {
  const char wanted = line_symbol_vt100(symbol);
  if (acsc == nullptr || wanted == 0) return 0;
  for (const char* pair = acsc; pair[0] != '\0' && pair[1] != '\0'; pair += 2)
    if (pair[0] == wanted) return pair[1];
  return 0;
}

// A code point in the locale's own encoding; '?' where it has none.
GlyphBytes locale_bytes(char32_t cp) {
  GlyphBytes out;
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(bytes, static_cast<wchar_t>(cp), &state);
  if (n == static_cast<std::size_t>(-1) || n == 0 || n > sizeof out.text) return out;
  std::memcpy(out.text, bytes, n);
  out.len = static_cast<std::uint8_t>(n);
  return out;
}

}  // namespace

void TerminalConsole::write_out(void* self, const char* data, std::size_t len) {
  auto* console = static_cast<TerminalConsole*>(self);
  while (len > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<std::size_t>(n);
      console->written_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      return;  // the terminal is gone; the key wait finds that out and ends the run
    }
  }
}

void TerminalConsole::prepare_capabilities() {
  FrameCapabilities& caps = caps_;
  const TerminfoEntry& terminfo = terminfo_;
  caps.cup = terminfo.string(TerminfoString::CUP);
  caps.expand_address = expand_address;
  caps.insert_char = insert_one_char(terminfo);
  for (const NamedCapability& named : NAMED_CAPABILITIES)
    caps.*named.member = capability_from(terminfo.string(named.name));
  caps.auto_margins = terminfo.flag(TerminfoFlag::AUTO_MARGINS);
  caps.wrap_waits = terminfo.flag(TerminfoFlag::WRAP_WAITS);

  const char* setaf_text = terminfo.string(TerminfoString::SETAF);
  const char* setab_text = terminfo.string(TerminfoString::SETAB);
  const ParameterizedString setaf(setaf_text);
  const ParameterizedString setab(setab_text);
  const int colours = terminfo.number(TerminfoNumber::COLOURS);
  caps.depth = choose_colour_depth(setaf_text != nullptr && setab_text != nullptr, colours);
  const int used = caps.depth == ColourDepth::SIXTEEN ? 16 : caps.depth == ColourDepth::EIGHT ? 8 : 0;
  for (int colour = 0; colour < used; ++colour) {
    caps.foreground[static_cast<std::size_t>(colour)] = expanded(setaf, colour);
    caps.background[static_cast<std::size_t>(colour)] = expanded(setab, colour);
  }
  const char* hpa_text = terminfo.string(TerminfoString::HPA);
  const char* cuf_text = terminfo.string(TerminfoString::CUF);
  const ParameterizedString hpa(hpa_text);
  const ParameterizedString cuf(cuf_text);
  const Capability cuf1 = capability_from(terminfo.string(TerminfoString::CUF1));
  for (int col = 0; col < SCREEN_COLS; ++col) {
    const auto at = static_cast<std::size_t>(col);
    if (hpa_text != nullptr) caps.column[at] = expanded(hpa, col);
    if (cuf_text != nullptr && col > 0) caps.forward[at] = expanded(cuf, col);
  }
  if (cuf1.present() && (!caps.forward[1].present() || cuf1.len < caps.forward[1].len))
    caps.forward[1] = cuf1;
  expand_repeats(caps, terminfo.string(TerminfoString::REP),
                 [](const char* text, int c, int n) { return expanded(text, c, n); });
  finish_capabilities(caps);
}

void TerminalConsole::prepare_glyphs() {
  const bool utf8 = utf8_locale_ || std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* acsc = caps_.smacs.present() ? terminfo_.string(TerminfoString::ACSC) : nullptr;
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    bool shows = utf8;
    if (!utf8) {
      std::mbstate_t state{};
      char bytes[MB_LEN_MAX];
      const wchar_t wc = static_cast<wchar_t>(cp);
      shows = std::wcrtomb(bytes, wc, &state) != static_cast<std::size_t>(-1) && wcwidth(wc) == 1;
    }
    const GlyphChoice choice = choose_glyph(static_cast<std::uint8_t>(byte), utf8, shows);
    GlyphBytes& out = glyphs_[static_cast<std::size_t>(byte)];
    if (choice.line != LineSymbol::NONE) {
      const char letter = terminal_line_letter(acsc, choice.line);
      out = GlyphBytes{};
      out.text[0] = letter != 0 ? letter : line_symbol_ascii(choice.line);
      out.line_drawing = letter != 0;
    } else {
      out = utf8 ? utf8_glyph(choice.code_point) : locale_bytes(choice.code_point);
    }
  }
  charset_.utf8 = utf8;
  for (int byte = 0x80; byte < 0x100; ++byte) {
    charset_.high_bytes[byte - 0x80] = -1;
    if (utf8) continue;
    const char c = static_cast<char>(byte);
    std::mbstate_t state{};
    wchar_t wc = 0;
    if (std::mbrtowc(&wc, &c, 1, &state) == 1) {
      const int cp437 = unicode_to_cp437(static_cast<char32_t>(wc));
      charset_.high_bytes[byte - 0x80] = static_cast<std::int16_t>(cp437);
    }
  }
}

void TerminalConsole::prepare_crash_restore() {
  // Undo in reverse order of set-up: attributes, cursor, alternate screen, then
  // (in the handler) the terminal modes.
  char sequence[RESTORE_SEQUENCE_BYTES];
  std::size_t len = 0;
  append_capability(terminfo_.string(TerminfoString::SGR0), sequence, len, sizeof sequence);
  append_capability(terminfo_.string(TerminfoString::CNORM), sequence, len, sizeof sequence);
  append_capability(terminfo_.string(TerminfoString::RMCUP), sequence, len, sizeof sequence);
  arm_crash_restore(STDOUT_FILENO, sequence, len, shell_modes_);
}

void TerminalConsole::enter_screen() {
  FrameOutput out(write_out, this);
  put_capability(terminfo_.string(TerminfoString::SMCUP), out);
  put_capability(terminfo_.string(TerminfoString::ENACS), out);
  // A scroll region left by another program would scroll the grid away at its
  // bottom line: it is set to the whole terminal (which homes the cursor).
  const char* csr = terminfo_.string(TerminfoString::CSR);
  if (csr != nullptr && rows_ > 0) out.put(expanded(csr, 0, rows_ - 1));
  // From here the look and the cursor are known: plain, and shown.
  picture_ = TerminalPicture{};
  write_plain_pen(caps_, picture_, out);
  out.put(caps_.cnorm);
  picture_.cursor_showing = 1;
}

void TerminalConsole::leave_screen() {
  FrameOutput out(write_out, this);
  write_release(caps_, rows_, picture_, out);
  put_capability(terminfo_.string(TerminfoString::RMCUP), out);
}

void TerminalConsole::draw_size_message(FrameOutput& out) {
  if (message_shown_) return;
  write_clear(caps_, picture_, out);
  const SizeMessage message = size_message(cols_, rows_);
  write_plain_text(caps_, message.row, message.col, message.text,
                   static_cast<std::size_t>(message.length), picture_, out);
  message_shown_ = true;
}

void TerminalConsole::present() {
  FrameOutput out(write_out, this);
  if (!fits_) {
    draw_size_message(out);
    return;
  }
  if (repaint_) {
    // Where the terminal is larger than the grid, the rest of it is cleared too.
    if (cols_ > SCREEN_COLS || rows_ > SCREEN_ROWS) {
      write_clear(caps_, picture_, out);
    } else {
      picture_.cells_known = false;
      picture_.cursor = -1;  // a resize may have moved it
    }
    repaint_ = false;
  }
  FrameView view;
  view.terminal_cols = cols_;
  view.terminal_rows = rows_;
  view.cursor_shown = cursor_on_grid();
  view.cursor_row = cursor_row();
  view.cursor_col = cursor_col();
  write_frame(caps_, glyphs_, cells(), view, picture_, out);
}
