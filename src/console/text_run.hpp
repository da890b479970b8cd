#pragma once
// The two primitives most screens are built from: a fixed-length run of
// characters, and the one-line bottom-row prompt that waits for one key.

#include <cstdint>

#include "console/console.hpp"

inline constexpr std::uint8_t RUN_ATTR = 0x7F;
inline constexpr std::uint8_t PROMPT_ATTR = 0x4F;
// Mode of prompt_and_wait that runs the main menu instead of a prompt.
inline constexpr char PROMPT_MENU_MODE = 'M';
inline constexpr char PROMPT_MESSAGE_MODE = 'x';

// The main menu as the shell runs it: draws it and returns the scan code chosen.
// The shell hands it to the screens that end in the menu.
using MenuScreen = int (*)(Console&);

// Writes text[0..len) at (row, col) in RUN_ATTR, zero bytes included; then row += 1.
void write_text_run(Console& console, const char* text, int& row, int& col, int len);

// Shows the zero-terminated text at the 1-based (row, col), waits for one key and
// puts the bottom row back; returns the key's scan code with Esc as 0, as a signed
// byte. In PROMPT_MENU_MODE runs menu instead and returns its choice (Esc as 0); a
// menu mode without a menu answers as Esc.
std::int8_t prompt_and_wait(Console& console, char mode, const char* text, int row, int col,
                            MenuScreen menu = nullptr);
