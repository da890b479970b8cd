#include "terminal/terminal_escape.hpp"

#include "console/keys.hpp"

namespace {

constexpr KeyEvent ESC_KEY{scan::ESC, 27};

// The PC codes of a navigation or function key alone and with each modifier;
// with several modifiers held, Ctrl wins over Alt, Alt over Shift.
struct ModifiedKey {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ModifiedKey UP_KEY{scan::UP, scan::UP, 141, 152};
constexpr ModifiedKey DOWN_KEY{scan::DOWN, scan::DOWN, 145, 160};
constexpr ModifiedKey LEFT_KEY{scan::LEFT, scan::LEFT, 115, 155};
constexpr ModifiedKey RIGHT_KEY{scan::RIGHT, scan::RIGHT, 116, 157};
constexpr ModifiedKey HOME_KEY{scan::HOME, scan::HOME, 119, 151};
constexpr ModifiedKey END_KEY{scan::END, scan::END, 117, 159};
constexpr ModifiedKey PGUP_KEY{scan::PGUP, scan::PGUP, 132, 153};
constexpr ModifiedKey PGDN_KEY{scan::PGDN, scan::PGDN, 118, 161};
constexpr ModifiedKey INS_KEY{scan::INS, scan::INS, 146, 162};
constexpr ModifiedKey DEL_KEY{scan::DEL, scan::DEL, 147, 163};
constexpr ModifiedKey KEYPAD_5_KEY{scan::KEYPAD_5, scan::KEYPAD_5, 143, scan::KEYPAD_5};
constexpr ModifiedKey F11_KEY{scan::F11, 135, 137, 139};
constexpr ModifiedKey F12_KEY{scan::F12, 136, 138, 140};

constexpr ModifiedKey function_key(int n) {  // F1..F10
  return {static_cast<std::uint8_t>(scan::F1 + n - 1),
          static_cast<std::uint8_t>(scan::SHIFT_F1 + n - 1),
          static_cast<std::uint8_t>(94 + n - 1), static_cast<std::uint8_t>(104 + n - 1)};
}

// xterm-style modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl, 8 meta).
constexpr int MOD_SHIFT = 1;
constexpr int MOD_ALT = 2;
constexpr int MOD_CTRL = 4;

KeyEvent with_modifiers(const ModifiedKey& key, int modifiers) {
  if (modifiers & MOD_CTRL) return {key.ctrl, 0};
  if (modifiers & MOD_ALT) return {key.alt, 0};
  if (modifiers & MOD_SHIFT) return {key.shift, 0};
  return {key.plain, 0};
}

// The keys an "ESC [ number ~" sequence names (VT220, xterm, rxvt, the Linux console).
// Numbers 25-34 are the shifted F3..F10 of rxvt and the Linux console.
bool tilde_key(int number, int& modifiers, ModifiedKey& key) {
  switch (number) {
    case 1: case 7: key = HOME_KEY; return true;
    case 2: key = INS_KEY; return true;
    case 3: key = DEL_KEY; return true;
    case 4: case 8: key = END_KEY; return true;
    case 5: key = PGUP_KEY; return true;
    case 6: key = PGDN_KEY; return true;
    case 11: case 12: case 13: case 14: case 15: key = function_key(number - 10); return true;
    case 17: case 18: case 19: case 20: case 21: key = function_key(number - 11); return true;
    case 23: key = F11_KEY; return true;
    case 24: key = F12_KEY; return true;
    case 25: case 26: key = function_key(number - 22); modifiers |= MOD_SHIFT; return true;
    case 28: case 29: key = function_key(number - 23); modifiers |= MOD_SHIFT; return true;
    case 31: case 32: case 33: case 34:
      key = function_key(number - 24);
      modifiers |= MOD_SHIFT;
      return true;
    default: return false;
  }
}

// The keys named by a final letter after CSI or SS3 (cursor keys, Home/End,
// keypad centre, F1-F4). Lower-case a-d are rxvt's modified arrows.
bool letter_key(std::uint8_t final_byte, bool ss3, int& modifiers, ModifiedKey& key) {
  switch (final_byte) {
    case 'A': key = UP_KEY; return true;
    case 'B': key = DOWN_KEY; return true;
    case 'C': key = RIGHT_KEY; return true;
    case 'D': key = LEFT_KEY; return true;
    case 'H': key = HOME_KEY; return true;
    case 'F': key = END_KEY; return true;
    case 'E': case 'G': key = KEYPAD_5_KEY; return true;
    case 'P': case 'Q': case 'R': case 'S': key = function_key(final_byte - 'P' + 1); return true;
    case 'a': case 'b': case 'c': case 'd': {
      static constexpr ModifiedKey ARROWS[] = {UP_KEY, DOWN_KEY, RIGHT_KEY, LEFT_KEY};
      key = ARROWS[final_byte - 'a'];
      modifiers |= ss3 ? MOD_CTRL : MOD_SHIFT;
      return true;
    }
    default: return false;
  }
}

// Keypad keys in application mode (SS3 p..y and friends): the PC keypad key
// with its NumLock character.
bool application_keypad_key(std::uint8_t final_byte, KeyEvent& key) {
  switch (final_byte) {
    case 'p': key = {scan::INS, '0'}; return true;
    case 'q': key = {scan::END, '1'}; return true;
    case 'r': key = {scan::DOWN, '2'}; return true;
    case 's': key = {scan::PGDN, '3'}; return true;
    case 't': key = {scan::LEFT, '4'}; return true;
    case 'u': key = {scan::KEYPAD_5, '5'}; return true;
    case 'v': key = {scan::RIGHT, '6'}; return true;
    case 'w': key = {scan::HOME, '7'}; return true;
    case 'x': key = {scan::UP, '8'}; return true;
    case 'y': key = {scan::PGUP, '9'}; return true;
    case 'n': key = {scan::DEL, '.'}; return true;
    case 'M': key = {scan::ENTER, 13}; return true;
    case 'j': key = {55, '*'}; return true;
    case 'k': key = {78, '+'}; return true;
    case 'm': key = {74, '-'}; return true;
    case 'o': key = {53, '/'}; return true;
    default: return false;
  }
}

struct Parameters {
  int values[4] = {0, 0, 0, 0};
  int count = 0;
  bool private_marker = false;  // '<', '=', '>', '?': mouse, reports, not keys
};

// Reads the parameter bytes of a control sequence from bytes[i]; returns the
// index of its final byte, len when the sequence is cut short, or a negative
// index -(k + 1) when byte k cannot be part of a sequence.
long scan_control_sequence(const std::uint8_t* bytes, std::size_t len, std::size_t i,
                           Parameters& params) {
  bool in_number = false;
  for (; i < len; ++i) {
    const std::uint8_t b = bytes[i];
    if (b >= '0' && b <= '9') {
      if (!in_number) {
        if (params.count < 4) ++params.count;
        in_number = true;
      }
      int& v = params.values[params.count - 1];
      if (v < 10000) v = v * 10 + (b - '0');
    } else if (b == ';' || b == ':') {
      if (!in_number && params.count < 4) ++params.count;  // an empty parameter
      in_number = false;
    } else if (b >= 0x3C && b <= 0x3F) {
      params.private_marker = true;
    } else if (b == '$' && !params.private_marker) {
      return static_cast<long>(i);  // rxvt ends its shifted keys with '$'
    } else if (b >= 0x20 && b <= 0x2F) {
      params.private_marker = true;  // intermediate bytes: no key uses them
    } else if (b >= 0x40 && b <= 0x7E) {
      return static_cast<long>(i);
    } else {
      return -static_cast<long>(i) - 1;
    }
  }
  return static_cast<long>(len);
}

int modifier_bits(int parameter) { return parameter > 1 ? parameter - 1 : 0; }

// Reads a CSI or SS3 sequence's parameters up to its final byte. Returns true
// with the bytes it takes and its final byte when it is one to decode; else
// false with what to answer instead (a sequence to skip, or one not yet whole).
bool scan_sequence(const std::uint8_t* bytes, std::size_t len, bool input_ended,
                   Parameters& params, std::size_t& consumed, std::uint8_t& final_byte,
                   DecodedInput& answer) {
  const long end = scan_control_sequence(bytes, len, 2, params);
  if (end < 0) {
    answer = ignored(static_cast<std::size_t>(-end - 1));
    return false;
  }
  if (static_cast<std::size_t>(end) >= len) {
    answer = len >= MAX_SEQUENCE_BYTES ? ignored(len) : incomplete_or_ignored(len, input_ended);
    return false;
  }
  consumed = static_cast<std::size_t>(end) + 1;
  final_byte = bytes[end];
  if (params.private_marker) {
    answer = ignored(consumed);
    return false;
  }
  return true;
}

DecodedInput decode_csi(const std::uint8_t* bytes, std::size_t len, bool input_ended) {
  // The Linux console's F1-F5: ESC [ [ A..E.
  if (len > 2 && bytes[2] == '[') {
    if (len < 4) return incomplete_or_ignored(len, input_ended);
    if (bytes[3] >= 'A' && bytes[3] <= 'E') return key_result({function_key(bytes[3] - 'A' + 1).plain, 0}, 4);
    return ignored(4);
  }
  Parameters params;
  std::size_t consumed = 0;
  std::uint8_t final_byte = 0;
  DecodedInput answer{};
  if (!scan_sequence(bytes, len, input_ended, params, consumed, final_byte, answer)) return answer;
  int modifiers = modifier_bits(params.values[1]);
  ModifiedKey key{};
  if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
    if (final_byte == '$') modifiers |= MOD_SHIFT;
    if (final_byte == '^') modifiers |= MOD_CTRL;
    if (final_byte == '@') modifiers |= MOD_CTRL | MOD_SHIFT;
    if (!tilde_key(params.values[0], modifiers, key)) return ignored(consumed);
    return key_result(with_modifiers(key, modifiers), consumed);
  }
  if (final_byte == 'Z') return key_result({scan::TAB, 0}, consumed);  // Shift+Tab
  // Cursor keys carry no number of their own, or 1 before the modifier.
  if (params.values[0] > 1) return ignored(consumed);
  if (!letter_key(final_byte, false, modifiers, key)) return ignored(consumed);
  return key_result(with_modifiers(key, modifiers), consumed);
}

DecodedInput decode_ss3(const std::uint8_t* bytes, std::size_t len, bool input_ended) {
  Parameters params;
  std::size_t consumed = 0;
  std::uint8_t final_byte = 0;
  DecodedInput answer{};
  if (!scan_sequence(bytes, len, input_ended, params, consumed, final_byte, answer)) return answer;
  // Old xterms put the modifier alone before the letter: ESC O 2 P.
  int modifiers = modifier_bits(params.values[params.count > 0 ? params.count - 1 : 0]);
  KeyEvent keypad{};
  if (application_keypad_key(final_byte, keypad)) return key_result(keypad, consumed);
  ModifiedKey key{};
  if (!letter_key(final_byte, true, modifiers, key)) return ignored(consumed);
  return key_result(with_modifiers(key, modifiers), consumed);
}

}  // namespace

DecodedInput decode_escape(const std::uint8_t* bytes, std::size_t len, bool input_ended) {
  if (len == 1) {
    if (input_ended) return key_result(ESC_KEY, 1);
    return {DecodeStatus::INCOMPLETE, 0, {}};
  }
  switch (bytes[1]) {
    case '[': return decode_csi(bytes, len, input_ended);
    case 'O': return decode_ss3(bytes, len, input_ended);
    // Anything else after Esc (Esc typed ahead of a key, or Alt+key, which a
    // terminal sends as Esc and the key): Esc now, the key after it on its own.
    default: return key_result(ESC_KEY, 1);
  }
}
