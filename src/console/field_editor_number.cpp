// Number fields: digits 0-9 and A-F (which turn a decimal field hexadecimal),
// the keypad keys as digits, and editing with Left, Right, Backspace and Del.

#include <algorithm>

#include "console/field_editor.hpp"
#include "console/field_editor_keys.hpp"
#include "console/keys.hpp"
#include "console/text_run.hpp"

namespace {

constexpr char NON_NUMERIC_MESSAGE[] = "I/O error  - non-numeric character data entered";
constexpr int MESSAGE_ROW = 25;  // 1-based: the bottom row
constexpr int MESSAGE_COL = 16;
// Right never takes the cursor past this cell, however wide the field.
constexpr int RIGHT_LIMIT_CELL = 6;

// A key that types a digit: the value stored, the character drawn, and whether
// it is one of A-F, which turns the field hexadecimal.
struct TypedDigit {
  bool typed = false;
  std::uint8_t value = 0;
  std::uint8_t shown = 0;
  bool hex = false;
};

// The digit a key types; the keypad keys type their digit whatever NumLock says,
// Left and Right only while it is on.
TypedDigit digit_of_key(EditedField& field, KeyEvent key) {
  const std::uint8_t s = key.scan;
  if (s >= scan::DIGIT_1 && s < scan::DIGIT_0)
    return {true, static_cast<std::uint8_t>(s - scan::DIGIT_1 + 1), key.ascii};
  switch (s) {
    case scan::DIGIT_0: return {true, ZERO_DIGIT_MARK, key.ascii};
    case scan::HOME: return {true, 7, '7'};
    case scan::UP: return {true, 8, '8'};
    case scan::PGUP: return {true, 9, '9'};
    case scan::KEYPAD_5: return {true, 5, '5'};
    case scan::END: return {true, 1, '1'};
    case scan::DOWN: return {true, 2, '2'};
    case scan::PGDN: return {true, 3, '3'};
    case scan::INS: return {true, ZERO_DIGIT_MARK, '0'};
    case scan::LEFT: return field.numlock_on() ? TypedDigit{true, 4, '4'} : TypedDigit{};
    case scan::RIGHT: return field.numlock_on() ? TypedDigit{true, 6, '6'} : TypedDigit{};
    case scan::A: return {true, 10, 'A', true};
    case scan::B: return {true, 11, 'B', true};
    case scan::C: return {true, 12, 'C', true};
    case scan::D: return {true, 13, 'D', true};
    case scan::E: return {true, 14, key.ascii, true};  // drawn as typed, small or capital
    case scan::F: return {true, 15, 'F', true};
    default: return {};
  }
}

// The character a stored cell shows when it is drawn again.
std::uint8_t digit_character(std::uint8_t value) {
  if (value == ZERO_DIGIT_MARK) return '0';
  if (value >= 1 && value <= 9) return static_cast<std::uint8_t>('0' + value);
  if (value >= 10 && value <= 15) return static_cast<std::uint8_t>('A' + value - 10);
  return ' ';
}

void redraw(EditedField& field, int cell, std::uint8_t attribute) {
  field.draw(cell, digit_character(field.byte(cell)), attribute);
}

void backspace(EditedField& field) {
  const int c = field.cursor;
  if (c == 0) {
    field.store(0, NEVER_TYPED);
    field.draw(0, ' ', NUMBER_CELL_ATTR);
    return;
  }
  for (int k = c; k < field.len; ++k) field.store(k - 1, field.byte(k));
  field.store(field.len - 1, NEVER_TYPED);
  for (int k = c - 1; k < field.len; ++k) redraw(field, k, SHIFTED_CELL_ATTR);
  field.cursor = c - 1;
  redraw(field, field.cursor, NUMBER_CELL_ATTR);
}

void del(EditedField& field) {
  const int c = field.cursor;
  field.close_up_at_cursor();
  for (int k = c; k < field.len; ++k) redraw(field, k, SHIFTED_CELL_ATTR);
  for (int k = c; k < field.len; ++k) redraw(field, k, DELETED_TAIL_ATTR);
  redraw(field, c, NUMBER_CELL_ATTR);
}

void refuse_key(EditedField& field) {
  prompt_and_wait(field.console, PROMPT_MESSAGE_MODE, NON_NUMERIC_MESSAGE, MESSAGE_ROW,
                  MESSAGE_COL);
  field.draw(field.cursor, ' ', NUMBER_CELL_ATTR);
}

}  // namespace

bool handle_number_key(EditedField& field, std::uint16_t& mode, KeyEvent key,
                       std::uint8_t& end_key) {
  const TypedDigit digit = digit_of_key(field, key);
  if (digit.typed) {
    if (digit.hex) mode = FIELD_HEX;  // for the rest of the editing and the conversion
    field.store(field.cursor, digit.value);
    field.draw(field.cursor, digit.shown, NUMBER_CELL_ATTR);
    ++field.cursor;
    return false;
  }
  switch (key.scan) {
    case 0:
    case scan::ESC:
      end_key = END_KEY_ESC;
      return true;
    case scan::ENTER:
      end_key = END_KEY_NUMBER_ENTER;
      return true;
    case scan::LEFT:
      field.cursor = std::max(field.cursor - 1, 0);
      redraw(field, field.cursor, NUMBER_CELL_ATTR);
      return false;
    case scan::RIGHT:
      if (field.cursor < RIGHT_LIMIT_CELL) ++field.cursor;
      if (field.cursor < field.len && field.byte(field.cursor) != NEVER_TYPED)
        redraw(field, field.cursor, NUMBER_CELL_ATTR);
      return false;
    case scan::BACKSPACE:
      backspace(field);
      return false;
    case scan::DEL:
      del(field);
      return false;
    default:
      refuse_key(field);
      return false;
  }
}

std::uint16_t number_field_value(const EditedField& field, std::uint16_t base) {
  std::uint32_t value = 0;
  for (int k = 0; k < field.len; ++k) {
    const std::uint8_t cell = field.byte(k);
    if (cell == NEVER_TYPED) break;
    if (cell == EMPTIED_CELL) continue;
    value = value * base + (cell == ZERO_DIGIT_MARK ? 0 : cell);
  }
  return static_cast<std::uint16_t>(value);
}
