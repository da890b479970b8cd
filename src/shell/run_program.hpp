#pragma once
// The program's main loop: start screen, quotation banner, year views.

#include "console/console.hpp"

class FileLayer;

// Runs the loop until a stage ends it; the result is the process exit status.
int run_program(Console& console, FileLayer& files);
