// perpcal: the calendar on the terminal it is started in. Reads no arguments.

#include <csignal>
#include <cstdio>
#include <exception>

#include "terminal/terminal_console.hpp"
#include "notes/file_layer.hpp"
#include "shell/run_program.hpp"

int main() {
  // A file-size limit then shows as a failed write with its message, not a kill.
  std::signal(SIGXFSZ, SIG_IGN);

  int status = 1;
  char failure[START_MESSAGE_BYTES] = {};
  {
    TerminalConsole console;
    const TerminalStart started = console.start();
    if (!started.ok) {
      std::fprintf(stderr, "perpcal: %s\n", started.message);
      return 1;
    }
    PosixFileLayer files;
    try {
      status = run_program(console, files);
    } catch (const TerminalSignal& ended) {
      status = 128 + ended.signo;
    } catch (const std::exception& error) {
      std::snprintf(failure, sizeof failure, "%s", error.what());
    }
  }  // the console is gone: the terminal shows what it showed before
  if (failure[0] != '\0') std::fprintf(stderr, "perpcal: %s\n", failure);
  return status;
}
