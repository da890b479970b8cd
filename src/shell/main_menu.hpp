#pragma once
// The boxed main menu on a full screen.

#include "console/console.hpp"

// Draws the menu and returns the scan code chosen: 1 (Esc), 50 (M), 22 (U),
// 25 (P) or 45 (X). The screen is left as drawn.
int run_main_menu(Console& console);
