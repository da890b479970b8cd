// Text fields: every key that is not an editing key types its character; Up,
// Down, Enter and Esc leave the field so that the caller can move between fields.

#include "console/field_editor_keys.hpp"
#include "console/keys.hpp"

namespace {

void draw_text_cell(EditedField& field, int cell, std::uint8_t attribute = TEXT_CELL_ATTR) {
  field.draw(cell, field.byte(cell), attribute);
}

// Cursor moves blank the never-typed cell they land on, so that text typed
// further on is not cut off there.
void land_on(EditedField& field) {
  if (field.byte(field.cursor) == NEVER_TYPED) field.store(field.cursor, EMPTIED_CELL);
  draw_text_cell(field, field.cursor);
}

// Stores a typed character and moves on; a character 0 (a key with no
// character) cuts the text there and ends the field.
bool type_character(EditedField& field, std::uint8_t character) {
  field.store(field.cursor, character);
  draw_text_cell(field, field.cursor);
  ++field.cursor;
  return character == 0;
}

void backspace(EditedField& field) {
  const int c = field.cursor;
  if (c == 0) {
    field.store(0, EMPTIED_CELL);
    draw_text_cell(field, 0);
    return;
  }
  for (int k = c; k < field.len; ++k) field.store(k - 1, field.byte(k));
  field.store(field.len - 1, NEVER_TYPED);
  for (int k = c - 1; k < field.len - 1; ++k) draw_text_cell(field, k, SHIFTED_CELL_ATTR);
  field.cursor = c - 1;
  land_on(field);
}

void del(EditedField& field) {
  const int c = field.cursor;
  field.close_up_at_cursor();
  for (int k = c; k < field.len; ++k) draw_text_cell(field, k, SHIFTED_CELL_ATTR);
  for (int k = c; k < field.len; ++k) draw_text_cell(field, k, DELETED_TAIL_ATTR);
  draw_text_cell(field, c);
}

}  // namespace

bool handle_text_key(EditedField& field, KeyEvent key, std::uint8_t& end_key) {
  switch (key.scan) {
    case 0:
    case scan::ESC:
      end_key = END_KEY_ESC;
      return true;
    case scan::UP:
      end_key = END_KEY_UP;
      return true;
    case scan::DOWN:
      end_key = END_KEY_DOWN;
      return true;
    case scan::ENTER:
      return true;
    case scan::LEFT:
      if (field.numlock_on()) return type_character(field, '4');
      if (field.cursor > 0) --field.cursor;
      land_on(field);
      return false;
    case scan::RIGHT:
      if (field.numlock_on()) return type_character(field, '6');
      ++field.cursor;
      // Past the last cell the field is done; nothing is stored there.
      if (field.cursor < field.len) land_on(field);
      return false;
    case scan::BACKSPACE:
      backspace(field);
      return false;
    case scan::DEL:
      del(field);
      return false;
    default:
      return type_character(field, key.ascii);
  }
}
