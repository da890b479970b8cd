/*
 * Drives edit_field with scripted keys and checks what it leaves behind: the returned value, the
 * end key, the mode, the caller's buffer, the drawn cells and the cursor. A table of cases covers
 * number and text fields through one parameterised test, which prepares the screen and a guarded
 * buffer, queues the keys before the call and compares everything afterwards. The separate tests
 * use a console that records the screen at each key wait, because the message for a refused key is
 * gone again by the time the field returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/field_editor.hpp"
#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "support/golden.hpp"
#include "support/grid_recorder.hpp"

namespace {

constexpr int FIELD_ROW = 5;
// The widest field in the table has 30 cells, so it ends at column 39 and the cell checked behind
// it is column 40, still on the same row.
constexpr int FIELD_COL = 10;
// What the screen holds before the field draws anything.
constexpr ScreenCell BACKDROP{'.', 0x1F};
// Written behind the field's last byte; the field must never touch it.
constexpr char GUARD = '#';
// A zero byte means an empty cell and ends the number, so a typed 0 has to be stored as this mark
// instead. Typing 200 into four cells gives {2, Z, Z, 0}, which reads as 200; with plain zeros it
// would read as 2.
constexpr std::uint8_t Z = ZERO_DIGIT_MARK;

// Joins the parts in order, so typed text and special keys can be mixed in one script.
std::vector<KeyEvent> keys(std::initializer_list<std::vector<KeyEvent>> parts) {
  std::vector<KeyEvent> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
// The count stands for repeated presses: after typing 123, k(scan::LEFT, 2) takes the cursor from
// cell 3 to cell 1.
std::vector<KeyEvent> k(std::uint8_t s, int times = 1) {
  return std::vector<KeyEvent>(times, key_scan(s));
}
std::vector<KeyEvent> t(const char* text) { return key_text(text); }

// Attribute letters in the expected cells: n number cell (0x70), t text cell
// (0x0F), c the tail Del marks (0x30), '.' never drawn.
std::uint8_t attr_of(char letter) {
  switch (letter) {
    case 'n': return 0x70;
    case 't': return 0x0F;
    case 'c': return 0x30;
    // Also taken for '.', so an undrawn cell keeps the backdrop's attribute.
    default: return BACKDROP.attribute;
  }
}

// One run of edit_field: the first members set it up, and those from value onwards are the
// expected outcome. The rows are initialised by position, so a new member in the middle shifts
// every value after it.
struct FieldCase {
  const char* name;
  // Passed in as a variable, because the field may change it; mode_after holds the result.
  std::uint16_t mode;
  int len;
  // Must not be longer than len. Shorter content is padded with zero bytes, so "abc" in a
  // five-cell field starts as a, b, c, 0, 0.
  std::string initial;  // the buffer as the caller hands it in
  bool numlock;
  std::vector<KeyEvent> script;
  // The low 16 bits of the number, or 255 for a text field whichever key ended it. 999999 exceeds
  // 65535 and comes back as 999999 - 15 * 65536 = 16959.
  std::uint16_t value;
  // Tells how the field ended. A number field gives 13 when typing or Right runs past the last
  // cell, 19 for Enter and 0 for Esc or scan code 0. A text field gives 28 for Enter, for running
  // past the last cell and for a function key, 72 for Up, 80 for Down and 0 for Esc or scan code
  // 0.
  std::uint8_t end_key;
  // Differs from mode only when a hex letter was typed into a decimal field; the field then stays
  // hex.
  std::uint16_t mode_after;
  // Del and Backspace leave different bytes in a number field. Removing the 2 from 123 gives {1,
  // 3, 0x20, 0x20} with Del but {1, 3, 0, 0} with Backspace, and both read as 13.
  std::vector<std::uint8_t> bytes;  // cells 0 .. len - 1 afterwards
  std::string chars;                // the field's cells and the one behind it; '.' never drawn
  // As long as chars. A Backspace redraw in a text field stops one cell short of the end: after
  // abcdef and Backspace in ten cells, cells 0 to 8 are drawn and cell 9 still shows the backdrop.
  std::string attrs;
  // Counted from the field's first cell. After 1992 in four cells it is 3, not 4, because the last
  // digit was read there and no further key was awaited.
  int cursor;  // the cell the cursor was on when the last key was read
};

// Takes a std::string rather than a C string so that zero bytes survive; callers with embedded
// zeros give the length explicitly.
std::vector<std::uint8_t> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string spaces(int n) { return std::string(n, ' '); }

// A number is read from cell 0 up to the first zero byte, and 0x20 cells are skipped: {2, 0x20, 5,
// 0x20} gives 25, but {0, 6, 0, 0} gives 0 although a 6 is still on the screen. The base applies
// to the digits typed earlier too, so 7 and B give 7 * 16 + 11 = 123. After a refused key the next
// key only closes the message, which is why the 5 in that row is never stored.
const FieldCase FIELD_CASES[] = {
    // Number fields.
    {"YearEndsByItselfAfterFourDigits", FIELD_DECIMAL, 4, "", false, t("1992"), 1992, 13,
     FIELD_DECIMAL, {1, 9, 9, 2}, "1992.", "nnnn.", 3},
    {"EnterAfterFewerDigits", FIELD_DECIMAL, 4, "", false, keys({t("20"), k(scan::ENTER)}), 20,
     19, FIELD_DECIMAL, {2, Z, 0, 0}, "20...", "nn...", 2},
    {"ZeroDigitsAreMarkedNotLeftEmpty", FIELD_DECIMAL, 4, "", false,
     keys({t("200"), k(scan::ENTER)}), 200, 19, FIELD_DECIMAL, {2, Z, Z, 0}, "200..", "nnn..", 3},
    {"HexLetterTurnsFieldHexForGood", FIELD_DECIMAL, 4, "", false,
     keys({t("7B"), k(scan::ENTER)}), 0x7B, 19, FIELD_HEX, {7, 11, 0, 0}, "7B...", "nn...", 2},
    {"SmallLettersAreDigitsAndEKeepsItsCase", FIELD_DECIMAL, 4, "", false, t("ace1"), 0xACE1, 13,
     FIELD_HEX, {10, 12, 14, 1}, "ACe1.", "nnnn.", 3},
    {"HexFieldFromTheStart", FIELD_HEX, 2, "", false, t("ff"), 0xFF, 13, FIELD_HEX, {15, 15},
     "FF.", "nn.", 1},
    {"SumKeepsLow16Bits", FIELD_DECIMAL, 6, "", false, t("999999"), 999999 & 0xFFFF, 13,
     FIELD_DECIMAL, {9, 9, 9, 9, 9, 9}, "999999.", "nnnnnn.", 5},
    {"KeypadKeysTypeTheirDigits", FIELD_DECIMAL, 4, "", false,
     keys({k(scan::HOME), k(scan::UP), k(scan::PGUP), k(scan::KEYPAD_5)}), 7895, 13,
     FIELD_DECIMAL, {7, 8, 9, 5}, "7895.", "nnnn.", 3},
    {"KeypadKeysTypeTheirDigitsToo", FIELD_DECIMAL, 4, "", false,
     keys({k(scan::END), k(scan::DOWN), k(scan::PGDN), k(scan::INS)}), 1230, 13, FIELD_DECIMAL,
     {1, 2, 3, Z}, "1230.", "nnnn.", 3},
    {"NumLockMakesLeftAndRightDigits", FIELD_DECIMAL, 4, "", true,
     keys({k(scan::LEFT), k(scan::RIGHT), k(scan::ENTER)}), 46, 19, FIELD_DECIMAL, {4, 6, 0, 0},
     "46...", "nn...", 2},
    {"DelLeavesEmptiedCellsThatAreSkipped", FIELD_DECIMAL, 4, "", false,
     keys({t("123"), k(scan::LEFT, 2), k(scan::DEL), k(scan::ENTER)}), 13, 19, FIELD_DECIMAL,
     {1, 3, 0x20, 0x20}, "13  .", "nncc.", 1},
    {"DelEmptiedCellsLetLaterDigitsCount", FIELD_DECIMAL, 4, "", false,
     keys({t("12"), k(scan::LEFT, 2), k(scan::DEL), k(scan::RIGHT, 2), t("5"), k(scan::ENTER)}),
     25, 19, FIELD_DECIMAL, {2, 0x20, 5, 0x20}, "2 5 .", "nnnc.", 3},
    {"BackspaceAfterOneDigitEmptiesTheNumber", FIELD_DECIMAL, 4, "", false,
     keys({t("1"), k(scan::BACKSPACE), k(scan::ENTER)}), 0, 19, FIELD_DECIMAL, {0, 0, 0, 0},
     "    .", "nttt.", 0},
    {"BackspaceClosesUpTheDigitsBehind", FIELD_DECIMAL, 4, "", false,
     keys({t("123"), k(scan::LEFT), k(scan::BACKSPACE), k(scan::ENTER)}), 13, 19, FIELD_DECIMAL,
     {1, 3, 0, 0}, "13  .", "nntt.", 1},
    {"BackspaceInCellZeroEndsTheContentThere", FIELD_DECIMAL, 4, "", false,
     keys({t("56"), k(scan::LEFT, 2), k(scan::BACKSPACE), k(scan::ENTER)}), 0, 19, FIELD_DECIMAL,
     {0, 6, 0, 0}, " 6...", "nn...", 0},
    {"RightOverTypedCellsEndsPastTheLast", FIELD_DECIMAL, 4, "", false,
     keys({t("42"), k(scan::LEFT, 2), k(scan::RIGHT, 4)}), 42, 13, FIELD_DECIMAL, {4, 2, 0, 0},
     "42...", "nn...", 3},
    {"RightStopsAtCellSixInAWideField", FIELD_DECIMAL, 8, "", false,
     keys({k(scan::RIGHT, 8), t("9"), k(scan::ENTER)}), 0, 19, FIELD_DECIMAL,
     {0, 0, 0, 0, 0, 0, 9, 0}, "......9..", "......n..", 7},
    {"EscGivesNothing", FIELD_DECIMAL, 4, "", false, keys({t("19"), k(scan::ESC)}), 0, 0,
     FIELD_DECIMAL, {1, 9, 0, 0}, "19...", "nn...", 2},
    {"ScanCodeZeroIsLikeEsc", FIELD_DECIMAL, 4, "", false, keys({t("7"), k(0)}), 0, 0,
     FIELD_DECIMAL, {7, 0, 0, 0}, "7....", "n....", 1},
    {"RefusedKeyBlanksTheCellButKeepsItsDigit", FIELD_DECIMAL, 4, "", false,
     keys({t("12"), k(scan::LEFT), t("q"), t("5"), k(scan::ENTER)}), 12, 19, FIELD_DECIMAL,
     {1, 2, 0, 0}, "1 ...", "nn...", 1},
    // Text fields.
    {"OneCellFieldEndsOnTheFirstLetter", FIELD_TEXT, 1, "", false, t("Q"), 255, 28, FIELD_TEXT,
     text_bytes("Q"), "Q.", "t.", 0},
    {"UpEndsWithBufferUnchanged", FIELD_TEXT, 5, "abc", false, k(scan::UP), 255, 72, FIELD_TEXT,
     text_bytes(std::string("abc\0\0", 5)), "......", "......", 0},
    {"DownEndsEvenWithNumLock", FIELD_TEXT, 5, "abc", true, k(scan::DOWN), 255, 80, FIELD_TEXT,
     text_bytes(std::string("abc\0\0", 5)), "......", "......", 0},
    {"EnterEnds", FIELD_TEXT, 3, "", false, keys({t("hi"), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string("hi\0", 3)), "hi..", "tt..", 2},
    {"EscEnds", FIELD_TEXT, 3, "", false, keys({t("hi"), k(scan::ESC)}), 255, 0, FIELD_TEXT,
     text_bytes(std::string("hi\0", 3)), "hi..", "tt..", 2},
    {"ScanCodeZeroEnds", FIELD_TEXT, 3, "", false, k(0), 255, 0, FIELD_TEXT,
     text_bytes(std::string("\0\0\0", 3)), "....", "....", 0},
    {"BackspaceBehindTheText", FIELD_TEXT, 10, "", false,
     keys({t("abcdef"), k(scan::BACKSPACE), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string("abcde \0\0\0\0", 10)),
     std::string("abcde \0\0\0\0.", 11), "ttttttttt..", 5},
    {"BackspaceInsideTheText", FIELD_TEXT, 5, "abcd", false,
     keys({k(scan::RIGHT, 2), k(scan::BACKSPACE), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string("acd\0\0", 5)), std::string(".cd\0..", 6), ".ttt..", 1},
    {"BackspaceInCellZeroBlanksOnlyIt", FIELD_TEXT, 3, "abc", false,
     keys({k(scan::BACKSPACE), k(scan::ENTER)}), 255, 28, FIELD_TEXT, text_bytes(" bc"),
     " ...", "t...", 0},
    {"DelClosesUpAndBlanksToTheEnd", FIELD_TEXT, 30, "HELLO", false,
     keys({k(scan::RIGHT), k(scan::DEL), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes("HLLO" + spaces(26)), ".LLO" + spaces(26) + ".",
     ".t" + std::string(28, 'c') + ".", 1},
    {"FunctionKeyBehindTheTextEndsLikeEnter", FIELD_TEXT, 5, "", false,
     keys({t("ab"), k(scan::F1)}), 255, 28, FIELD_TEXT, text_bytes(std::string("ab\0\0\0", 5)),
     std::string("ab\0...", 6), "ttt...", 2},
    {"FunctionKeyInsideTheTextCutsIt", FIELD_TEXT, 5, "hello", false,
     keys({k(scan::RIGHT, 2), k(scan::HOME)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string("he\0lo", 5)), std::string(".e\0...", 6), ".tt...", 2},
    {"RightBlanksTheNeverTypedCellItLandsOn", FIELD_TEXT, 4, "", false,
     keys({k(scan::RIGHT, 2), t("x"), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string("\0 x\0", 4)), ". x..", ".tt..", 3},
    {"LeftAtCellZeroStaysAndBlanksIt", FIELD_TEXT, 3, "", false,
     keys({k(scan::LEFT), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string(" \0\0", 3)), " ...", "t...", 0},
    {"RightPastTheLastCellStoresNothing", FIELD_TEXT, 3, "abc", false, k(scan::RIGHT, 3), 255,
     28, FIELD_TEXT, text_bytes("abc"), ".bc.", ".tt.", 2},
    {"NumLockMakesLeftAndRightDigits", FIELD_TEXT, 3, "", true,
     keys({k(scan::LEFT), k(scan::RIGHT), k(scan::ENTER)}), 255, 28, FIELD_TEXT,
     text_bytes(std::string("46\0", 3)), "46..", "tt..", 2},
    {"CodePageCharactersAreStored", FIELD_TEXT, 2, "", false, {KeyEvent{0x80, 0x82}, key_char('!')},
     255, 28, FIELD_TEXT, {0x82, '!'}, "\x82!.", "tt.", 1},
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failures instead of a
// dump of the struct's bytes.
void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class FieldEditorTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldEditorTable, LeavesValueEndKeyBufferAndCells) {
  const FieldCase& c = GetParam();
  ScriptedConsole console;
  console.fill(BACKDROP);
  console.set_shift_flags(c.numlock ? SHIFT_NUMLOCK : 0);
  // The keys must be queued before the call, since edit_field runs to its end without returning to
  // the test.
  for (const KeyEvent& key : c.script) console.push(key);

  // Larger than any field in the table, so there are guard bytes left to check behind each one.
  // The order of the fills matters: guard everywhere, zeros over the field, then the initial
  // content.
  char buffer[96];
  std::memset(buffer, GUARD, sizeof buffer);
  std::memset(buffer, 0, c.len);
  std::memcpy(buffer, c.initial.data(), c.initial.size());
  std::uint16_t mode = c.mode;
  // No row expects 0xAA, so a field that forgets to set its end key fails.
  std::uint8_t end_key = 0xAA;
  const std::uint16_t value = edit_field(console, FIELD_ROW, FIELD_COL, mode, buffer, end_key, c.len);

  EXPECT_EQ(value, c.value);
  EXPECT_EQ(end_key, c.end_key);
  EXPECT_EQ(mode, c.mode_after);
  // Together with the exception for an empty queue this pins the exact ending key: too early
  // leaves keys over, too late throws.
  EXPECT_EQ(console.keys_left(), 0u) << "the field ended before its last key";
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + c.len), c.bytes);
  // Starts at byte len itself, so even a terminator written behind a full field is caught.
  for (int i = c.len; i < static_cast<int>(sizeof buffer); ++i)
    ASSERT_EQ(buffer[i], GUARD) << "byte " << i << " behind the field was touched";
  ASSERT_EQ(c.chars.size(), c.attrs.size());
  for (std::size_t i = 0; i < c.chars.size(); ++i) {
    // The last pass looks at the cell behind the field, since the strings are one longer than len.
    const ScreenCell cell = console.screen_cell(FIELD_ROW, FIELD_COL + static_cast<int>(i));
    // The attribute letter alone decides this; the character at a '.' position is ignored, even
    // where a row writes a zero byte there.
    const bool untouched = c.attrs[i] == '.';
    const ScreenCell want = untouched ? BACKDROP
                                      : ScreenCell{static_cast<std::uint8_t>(c.chars[i]),
                                                   attr_of(c.attrs[i])};
    EXPECT_EQ(cell, want) << "cell " << i << ": got '" << cell.character << "' "
                          << std::hex << int(cell.attribute);
  }
  EXPECT_EQ(console.cursor_row(), FIELD_ROW);
  EXPECT_EQ(console.cursor_col(), FIELD_COL + c.cursor);
}

INSTANTIATE_TEST_SUITE_P(Keys, FieldEditorTable, ::testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) {
                           // The prefix keeps the names unique, which GoogleTest requires:
                           // NumLockMakesLeftAndRightDigits exists for both kinds of field.
                           return std::string(info.param.mode == FIELD_TEXT ? "Text_" : "Number_") +
                                  info.param.name;
                         });

// The five keys give five recorded waits: 0 for the 1, 1 for the q, 2 for the Esc that closes the
// message, 3 for the 2 and 4 for Enter.
TEST(FieldEditor, NonNumericKeyShowsMessageAndRestoresBottomRow) {
  GridRecorder console;
  console.fill(BACKDROP);
  for (int c = 0; c < SCREEN_COLS; ++c)
    console.screen_cell(24, c) = ScreenCell{static_cast<std::uint8_t>('A' + c % 26),
                                            static_cast<std::uint8_t>(c)};
  const ScreenBuffer before = console.cells();
  // The Esc that closes the message is taken by the message, not by the field.
  console.push({key_char('1'), key_char('q'), key_scan(scan::ESC), key_char('2'),
                key_scan(scan::ENTER)});
  char buffer[5] = {};
  std::uint16_t mode = FIELD_DECIMAL;
  std::uint8_t end_key = 0;
  EXPECT_EQ(edit_field(console, 9, 41, mode, buffer, end_key, 4), 12);
  EXPECT_EQ(end_key, 19);

  ASSERT_EQ(console.frames.size(), 5u);
  const ScreenBuffer& shown = console.frames[2];  // the wait for the message's key
  const std::string message = "I/O error  - non-numeric character data entered";
  EXPECT_EQ(screen_chars(console, 24, 0, 15), std::string("ABCDEFGHIJKLMNO"));
  for (int c = 0; c < SCREEN_COLS; ++c) {
    const ScreenCell cell = shown[24 * SCREEN_COLS + c];
    // The message has 47 characters, so it covers columns 15 to 61 and the cells on both sides
    // must show through unchanged.
    const bool in_message = c >= 15 && c < 15 + static_cast<int>(message.size());
    const ScreenCell want = in_message ? ScreenCell{static_cast<std::uint8_t>(message[c - 15]), 0x4F}
                                       : before[24 * SCREEN_COLS + c];
    EXPECT_EQ(cell, want) << "bottom row, column " << c;
  }
  for (int c = 0; c < SCREEN_COLS; ++c)
    EXPECT_EQ(console.screen_cell(24, c), before[24 * SCREEN_COLS + c]) << "column " << c;
  // Cell 1 was blanked after the message, then took the 2.
  EXPECT_EQ(console.frames[3][9 * SCREEN_COLS + 42], (ScreenCell{' ', 0x70}));
  EXPECT_EQ(screen_chars(console, 9, 41, 2), "12");
}

TEST(FieldEditor, EveryKeyOutsideTheTablesIsRefusedInANumberField) {
  // Keys a number field has no use for, among them Tab, Space, punctuation,
  // function keys and scan codes above Del.
  const std::vector<KeyEvent> refused = {
      key_char('q'),         key_char('z'),         key_char('-'),        key_char(' '),
      key_scan(scan::TAB),   key_scan(scan::F1),    key_scan(scan::F10),  key_scan(74),
      key_scan(78),          key_scan(scan::SHIFT_F9), key_scan(scan::F12), KeyEvent{0x80, 0x82}};
  for (const KeyEvent& key : refused) {
    SCOPED_TRACE(testing::Message() << "scan " << int(key.scan));
    GridRecorder console;
    console.push({key_char('3'), key, key_char('x'), key_scan(scan::ENTER)});
    char buffer[5] = {};
    std::uint16_t mode = FIELD_DECIMAL;
    std::uint8_t end_key = 0;
    EXPECT_EQ(edit_field(console, 9, 41, mode, buffer, end_key, 4), 3);
    EXPECT_EQ(end_key, 19);
    EXPECT_EQ(mode, FIELD_DECIMAL);
    EXPECT_EQ(console.frames[2][24 * SCREEN_COLS + 15], (ScreenCell{'I', 0x4F}));
  }
}

// A caller that wants existing content visible has to draw it before calling edit_field. Enter in
// cell 0 must also leave the text uncut.
TEST(FieldEditor, DoesNotDrawTheBufferWhenItStarts) {
  ScriptedConsole console;
  console.fill(BACKDROP);
  console.push(key_scan(scan::ENTER));
  char buffer[41] = "an existing note line";
  std::uint16_t mode = FIELD_TEXT;
  std::uint8_t end_key = 0;
  edit_field(console, 14, 20, mode, buffer, end_key, 40);
  EXPECT_EQ(console.cells()[14 * SCREEN_COLS + 20], BACKDROP);
  EXPECT_STREQ(buffer, "an existing note line");
}

}  // namespace
