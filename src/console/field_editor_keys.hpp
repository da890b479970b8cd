#pragma once
// The field editor's inner parts: the field being edited and the key handlers
// of its two kinds. Only the field editor's own sources include this.

#include <cstdint>

#include "console/console.hpp"

// Attributes of the cells a field draws.
inline constexpr std::uint8_t NUMBER_CELL_ATTR = 0x70;
inline constexpr std::uint8_t TEXT_CELL_ATTR = 0x0F;
// The cells Backspace and Del shift are shown first in SHIFTED_CELL_ATTR; Del then
// marks the cells from the cursor to the field's end in DELETED_TAIL_ATTR.
inline constexpr std::uint8_t SHIFTED_CELL_ATTR = 0x0F;
inline constexpr std::uint8_t DELETED_TAIL_ATTR = 0x30;
// A cell that was never typed into; it ends the field's content.
inline constexpr std::uint8_t NEVER_TYPED = 0x00;
// A cell blanked by editing; a number field's conversion skips it.
inline constexpr std::uint8_t EMPTIED_CELL = 0x20;

inline constexpr std::uint8_t END_KEY_ESC = 0;
inline constexpr std::uint8_t END_KEY_NUMBER_DONE = 13;
inline constexpr std::uint8_t END_KEY_NUMBER_ENTER = 19;
inline constexpr std::uint8_t END_KEY_TEXT_DONE = 28;
inline constexpr std::uint8_t END_KEY_UP = 72;
inline constexpr std::uint8_t END_KEY_DOWN = 80;

// One call's field: its place, the caller's buffer and the cursor. Only cells
// 0 to len - 1 are ever stored; byte len is the caller's.
struct EditedField {
  Console& console;
  int row;
  int col;
  char* buffer;
  int len;
  int cursor = 0;

  std::uint8_t byte(int cell) const { return static_cast<std::uint8_t>(buffer[cell]); }
  void store(int cell, std::uint8_t value) { buffer[cell] = static_cast<char>(value); }
  // Writes one cell of the field on the screen.
  void draw(int cell, std::uint8_t character, std::uint8_t attribute) {
    console.set_cursor(row, col + cell);
    console.write_cell_at_cursor(character, attribute);
  }
  bool numlock_on() { return (console.read_shift_flags() & SHIFT_NUMLOCK) != 0; }
  // Del's change to the bytes: the cells behind the cursor close up, and the
  // last cell is left empty rather than taking the byte behind the field, which
  // is not the field's to move. Cells from the cursor on that are never-typed
  // become emptied ones, so that the content may reach the field's end.
  void close_up_at_cursor() {
    for (int k = cursor + 1; k < len; ++k) store(k - 1, byte(k));
    store(len - 1, NEVER_TYPED);
    for (int k = cursor; k < len; ++k)
      if (byte(k) == NEVER_TYPED) store(k, EMPTIED_CELL);
  }
};

// Handles one key of a number field; true when the key ended the field.
bool handle_number_key(EditedField& field, std::uint16_t& mode, KeyEvent key,
                       std::uint8_t& end_key);
// The value of a number field's digits in base (10 or 16), low 16 bits.
std::uint16_t number_field_value(const EditedField& field, std::uint16_t base);

// Handles one key of a text field; true when the key ended the field.
bool handle_text_key(EditedField& field, KeyEvent key, std::uint8_t& end_key);
