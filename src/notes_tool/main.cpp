#include <iostream>

#include "notes_tool/notes_tool.hpp"

int main(int argc, char** argv) { return notes_tool_main(argc, argv, std::cout, std::cerr); }
