#include "console/field_editor.hpp"

#include "console/field_editor_keys.hpp"

std::uint16_t edit_field(Console& console, int row, int col, std::uint16_t& mode, char* buffer,
                         std::uint8_t& end_key, int len) {
  // The kind is fixed at the start: a decimal field that turns hexadecimal on
  // a typed A-F stays a number field.
  const bool number = mode == FIELD_DECIMAL || mode == FIELD_HEX;
  end_key = number ? END_KEY_NUMBER_DONE : END_KEY_TEXT_DONE;
  EditedField field{console, row, col, buffer, len};
  // The field also ends when the cursor moves past its last cell.
  while (field.cursor < field.len) {
    console.set_cursor(row, col + field.cursor);
    const KeyEvent key = console.wait_key();
    const bool ended = number ? handle_number_key(field, mode, key, end_key)
                              : handle_text_key(field, key, end_key);
    if (ended) break;
  }
  if (!number) return 255;
  // A field left with Esc gives no number: the caller is giving up on it.
  if (end_key == END_KEY_ESC) return 0;
  return number_field_value(field, mode);
}
