/*
 * Reads the terminal state of standard output and two environment variables into one plain value,
 * from which the width and the use of colour are then worked out without asking the system again.
 */
#include "notes_tool/output_terminal.hpp"

#include <charconv>
#include <cstdlib>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int DEFAULT_WIDTH = 80;

}  // namespace

OutputTerminal probe_output_terminal() {
  OutputTerminal terminal;
  terminal.is_terminal = ::isatty(STDOUT_FILENO) == 1;
  winsize size{};
  if (terminal.is_terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
    terminal.columns = size.ws_col;
  if (const char* columns = std::getenv("COLUMNS"); columns != nullptr)
    terminal.columns_variable = columns;
  // An empty NO_COLOR counts as unset, as the convention has it.
  const char* no_color = std::getenv("NO_COLOR");
  terminal.no_color = no_color != nullptr && no_color[0] != '\0';
  return terminal;
}

int output_width(const OutputTerminal& terminal) {
  const std::string& text = terminal.columns_variable;
  int columns = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), columns);
  // The whole text must be one positive number: "120" gives 120, while "120x" stops short of the
  // end, "0" is not positive and a number too big for int sets ec, so these fall through to the
  // terminal's width.
  if (!text.empty() && result.ec == std::errc{} && result.ptr == text.data() + text.size() &&
      columns > 0)
    return columns;
  if (terminal.is_terminal && terminal.columns > 0) return terminal.columns;
  return DEFAULT_WIDTH;
}

bool output_in_colour(ColorChoice choice, const OutputTerminal& terminal) {
  if (choice == ColorChoice::always) return true;
  if (choice == ColorChoice::never) return false;
  return terminal.is_terminal && !terminal.no_color;
}
