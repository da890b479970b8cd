/*
 * Runs the tool with its results on standard output and messages on standard error.
 */
#include <iostream>
#include <unistd.h>

#include "notes_tool/fd_output.hpp"
#include "notes_tool/notes_tool.hpp"

int main(int argc, char** argv) {
  FdOutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  return notes_tool_main(argc, argv, out, std::cerr);
}
