/*
 * Feeds byte strings to decode_input, which takes one key, or one piece of input to drop, from the
 * front of a buffer and reports how many bytes it used. The hand-written tables run through
 * expect_case, which calls decode and compares the answer with a DecodeCase. They cover escape
 * sequences, control bytes, printable keys, UTF-8 and a single-byte locale. The last test instead
 * walks pseudo-random buffers to the end, moving on by the reported count as a caller would. The
 * tests share no state beyond constants.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/keys.hpp"
#include "terminal/terminal_keys.hpp"

namespace {

// One input and its expected answer. consumed counts only when status is not INCOMPLETE, and key
// only when it is KEY, so the 0 and {} in other rows are fillers that are not compared. bytes is
// built from a C literal and would end at an embedded zero byte.
struct DecodeCase {
  const char* name;
  std::string bytes;
  bool input_ended;
  DecodeStatus status;
  std::size_t consumed;
  KeyEvent key;
};

constexpr auto K = DecodeStatus::KEY;
constexpr auto IGN = DecodeStatus::IGNORED;
constexpr auto MORE = DecodeStatus::INCOMPLETE;

// The cast is needed because std::string holds char while the decoder reads unsigned bytes.
// Leaving out the charset gives the default one, under which the UTF-8 cases run.
DecodedInput decode(const std::string& bytes, bool ended, const InputCharset& charset = {}) {
  return decode_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ended,
                      charset);
}

void expect_case(const DecodeCase& c, const InputCharset& charset = {}) {
  SCOPED_TRACE(c.name);
  const DecodedInput got = decode(c.bytes, c.input_ended, charset);
  EXPECT_EQ(got.status, c.status);
  // An incomplete answer takes nothing yet, so its count is left unchecked.
  if (c.status != MORE) {
    EXPECT_EQ(got.consumed, c.consumed);
  }
  if (c.status == K) {
    EXPECT_EQ(got.key.scan, c.key.scan);
    EXPECT_EQ(got.key.ascii, c.key.ascii);
  }
}

}  // namespace

TEST(TerminalKeys, EscapeSequencesOfTheCommonTerminals) {
  // Consumed is the full length of the sequence except in the last row, where the q after the
  // arrow must stay for the next call. In xterm's encoding the second parameter is 1 plus a bit
  // mask, with shift 1, alt 2 and ctrl 4. So 6 is 1+1+4, shift with ctrl, and the row expects the
  // ctrl-left code 115. Shift on an arrow has no code of its own and gives the plain arrow.
  // Application keypad keys carry both the scan code and the digit's ASCII.
  const DecodeCase cases[] = {
      {"up csi", "\x1b[A", false, K, 3, {scan::UP, 0}},
      {"down ss3", "\x1bOB", false, K, 3, {scan::DOWN, 0}},
      {"right", "\x1b[C", false, K, 3, {scan::RIGHT, 0}},
      {"left", "\x1b[D", false, K, 3, {scan::LEFT, 0}},
      {"home xterm", "\x1b[H", false, K, 3, {scan::HOME, 0}},
      {"end xterm", "\x1b[F", false, K, 3, {scan::END, 0}},
      {"home ss3", "\x1bOH", false, K, 3, {scan::HOME, 0}},
      {"home vt220", "\x1b[1~", false, K, 4, {scan::HOME, 0}},
      {"end vt220", "\x1b[4~", false, K, 4, {scan::END, 0}},
      {"home rxvt", "\x1b[7~", false, K, 4, {scan::HOME, 0}},
      {"end rxvt", "\x1b[8~", false, K, 4, {scan::END, 0}},
      {"insert", "\x1b[2~", false, K, 4, {scan::INS, 0}},
      {"delete", "\x1b[3~", false, K, 4, {scan::DEL, 0}},
      {"page up", "\x1b[5~", false, K, 4, {scan::PGUP, 0}},
      {"page down", "\x1b[6~", false, K, 4, {scan::PGDN, 0}},
      {"keypad 5 xterm", "\x1b[E", false, K, 3, {scan::KEYPAD_5, 0}},
      {"keypad 5 ss3", "\x1bOE", false, K, 3, {scan::KEYPAD_5, 0}},
      {"keypad 5 linux", "\x1b[G", false, K, 3, {scan::KEYPAD_5, 0}},
      {"f1 ss3", "\x1bOP", false, K, 3, {scan::F1, 0}},
      {"f4 ss3", "\x1bOS", false, K, 3, {62, 0}},
      {"f1 vt220", "\x1b[11~", false, K, 5, {scan::F1, 0}},
      {"f1 linux", "\x1b[[A", false, K, 4, {scan::F1, 0}},
      {"f5 linux", "\x1b[[E", false, K, 4, {63, 0}},
      {"f5", "\x1b[15~", false, K, 5, {63, 0}},
      {"f6", "\x1b[17~", false, K, 5, {64, 0}},
      {"f10", "\x1b[21~", false, K, 5, {scan::F10, 0}},
      {"f11", "\x1b[23~", false, K, 5, {scan::F11, 0}},
      {"f12", "\x1b[24~", false, K, 5, {scan::F12, 0}},
      {"shift f1 xterm", "\x1b[1;2P", false, K, 6, {scan::SHIFT_F1, 0}},
      {"shift f4 xterm", "\x1b[1;2S", false, K, 6, {87, 0}},
      {"shift f1 old xterm", "\x1bO2P", false, K, 4, {scan::SHIFT_F1, 0}},
      {"shift f5", "\x1b[15;2~", false, K, 7, {88, 0}},
      {"shift f9", "\x1b[20;2~", false, K, 7, {scan::SHIFT_F9, 0}},
      {"shift f10", "\x1b[21;2~", false, K, 7, {scan::SHIFT_F10, 0}},
      {"shift f3 linux", "\x1b[25~", false, K, 5, {86, 0}},
      {"shift f9 linux", "\x1b[33~", false, K, 5, {scan::SHIFT_F9, 0}},
      {"shift f10 linux", "\x1b[34~", false, K, 5, {scan::SHIFT_F10, 0}},
      {"shift f10 rxvt", "\x1b[21$", false, K, 5, {scan::SHIFT_F10, 0}},
      {"shift f11", "\x1b[23;2~", false, K, 7, {135, 0}},
      {"shift up is up", "\x1b[1;2A", false, K, 6, {scan::UP, 0}},
      {"ctrl right", "\x1b[1;5C", false, K, 6, {116, 0}},
      {"ctrl f1", "\x1b[1;5P", false, K, 6, {94, 0}},
      {"alt f1", "\x1b[1;3P", false, K, 6, {104, 0}},
      {"ctrl wins over shift", "\x1b[1;6D", false, K, 6, {115, 0}},
      {"shift tab", "\x1b[Z", false, K, 3, {scan::TAB, 0}},
      {"keypad 8 application", "\x1bOx", false, K, 3, {scan::UP, '8'}},
      {"keypad 0 application", "\x1bOp", false, K, 3, {scan::INS, '0'}},
      {"keypad enter", "\x1bOM", false, K, 3, {scan::ENTER, 13}},
      {"only the first key is taken", "\x1b[Aq", false, K, 3, {scan::UP, 0}},
  };
  for (const DecodeCase& c : cases) expect_case(c);
}

TEST(TerminalKeys, EveryFunctionKeyAloneAndWithShiftInXtermEncoding) {
  // xterm (and tmux) send F1-F4 as SS3 P-S and F5-F10 as CSI 15, 17-21 ~ (16 is
  // skipped); Shift adds the modifier parameter 2.
  static constexpr int TILDE[] = {0, 0, 0, 0, 15, 17, 18, 19, 20, 21};
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE("F" + std::to_string(n));
    // Adding n to 'O' gives 'P' for F1 and 'S' for F4, while F5 becomes ESC [ 15 ~. The literal is
    // wrapped in std::string because adding a char to a bare literal would move the pointer
    // instead of appending.
    const std::string plain = n <= 4 ? std::string("\x1bO") + static_cast<char>('O' + n)
                                     : "\x1b[" + std::to_string(TILDE[n - 1]) + "~";
    const std::string shifted = n <= 4 ? std::string("\x1b[1;2") + static_cast<char>('O' + n)
                                       : "\x1b[" + std::to_string(TILDE[n - 1]) + ";2~";
    const DecodedInput f = decode(plain, false);
    const DecodedInput shift_f = decode(shifted, false);
    ASSERT_EQ(f.status, K);
    ASSERT_EQ(shift_f.status, K);
    EXPECT_EQ(f.consumed, plain.size());
    EXPECT_EQ(shift_f.consumed, shifted.size());
    // Relies on the scan codes of F1 to F10 being consecutive, and likewise the shifted ones. For
    // n = 5 this gives 63 and, on the next line, 88, the same values as in the table above. The
    // casts are needed because the sum is an int, which braces would refuse to narrow.
    EXPECT_EQ(f.key, (KeyEvent{static_cast<std::uint8_t>(scan::F1 + n - 1), 0}));
    EXPECT_EQ(shift_f.key, (KeyEvent{static_cast<std::uint8_t>(scan::SHIFT_F1 + n - 1), 0}));
  }
}

TEST(TerminalKeys, EscAloneWaitsThenStandsForItself) {
  // ESC is both a key and the start of longer sequences, so alone it is undecided until the caller
  // says that input has ended. When the next byte cannot continue a sequence, ESC is given out at
  // once with one byte consumed, and the following key stays in the buffer.
  const DecodeCase cases[] = {
      {"lone esc waits", "\x1b", false, MORE, 0, {}},
      {"lone esc after the delay", "\x1b", true, K, 1, {scan::ESC, 27}},
      {"esc twice gives the first", "\x1b\x1b", false, K, 1, {scan::ESC, 27}},
      {"esc then a sequence", "\x1b\x1b[A", false, K, 1, {scan::ESC, 27}},
      {"esc typed ahead of a letter", "\x1bq", false, K, 1, {scan::ESC, 27}},
      {"esc typed ahead of enter", "\x1b\r", false, K, 1, {scan::ESC, 27}},
  };
  for (const DecodeCase& c : cases) expect_case(c);
  const std::string esc = "\x1b";
  const std::string csi = "\x1b[";
  // Only a lone ESC may already be a whole key press, so it gets the short delay. After ESC [ a
  // sequence is clearly under way, and the wait for its remaining bytes must be longer.
  EXPECT_EQ(completion_delay_ms(reinterpret_cast<const std::uint8_t*>(esc.data()), 1),
            ESC_DELAY_MS);
  EXPECT_GT(completion_delay_ms(reinterpret_cast<const std::uint8_t*>(csi.data()), 2),
            ESC_DELAY_MS);
}

TEST(TerminalKeys, SplitSequenceStaysOneKeyAndIsDroppedWhenCut) {
  // Each prefix waits; the full sequence is one key, never Esc plus letters.
  const std::string full = "\x1b[15;2~";
  // Runs over the proper prefixes, 1 to 6 of the 7 bytes. The one-byte prefix is a bare ESC, which
  // must wait just as the longer ones do.
  for (std::size_t n = 1; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(decode(full.substr(0, n), false).status, MORE);
  }
  const DecodedInput whole = decode(full, false);
  EXPECT_EQ(whole.status, K);
  EXPECT_EQ(whole.key.scan, 88);
  // Once input has ended, a started sequence is dropped with all its bytes. Returning ESC for it,
  // as for a lone one, would leave the rest, such as [1;5, to be read as typed characters.
  const DecodeCase cut[] = {
      {"cut csi", "\x1b[1;5", true, IGN, 5, {}},
      {"cut ss3", "\x1bO", true, IGN, 2, {}},
      {"cut linux f-key", "\x1b[[", true, IGN, 3, {}},
  };
  for (const DecodeCase& c : cut) expect_case(c);
}

TEST(TerminalKeys, UnknownSequencesAreSwallowedWhole) {
  // Dropping the whole sequence keeps its tail from turning into key presses. The exception is a
  // control byte inside one: ESC [ 1 followed by 0x01 consumes 3 of the 4 bytes, so the control
  // byte is decoded by the next call.
  const DecodeCase cases[] = {
      {"unknown tilde number", "\x1b[99~", false, IGN, 5, {}},
      {"device attributes report", "\x1b[?1;2c", false, IGN, 7, {}},
      {"sgr mouse report", "\x1b[<0;12;5M", false, IGN, 10, {}},
      {"bracketed paste start", "\x1b[200~", false, IGN, 6, {}},
      {"focus in", "\x1b[I", false, IGN, 3, {}},
      {"numbered arrow", "\x1b[3A", false, IGN, 4, {}},
      {"control byte breaks a sequence", "\x1b[1\x01", false, IGN, 3, {}},
      {"unknown linux f-key", "\x1b[[Z", false, IGN, 4, {}},
      {"unknown ss3", "\x1bOz", false, IGN, 3, {}},
  };
  for (const DecodeCase& c : cases) expect_case(c);
  // A runaway sequence is dropped once it is too long to be a key.
  std::string junk = "\x1b[";
  // No final byte ever comes and input has not ended, so length alone must end the wait. The
  // buffer is MAX_SEQUENCE_BYTES digits plus the two bytes of ESC [, and all of it is consumed.
  junk.append(MAX_SEQUENCE_BYTES, '1');
  const DecodedInput got = decode(junk, false);
  EXPECT_EQ(got.status, IGN);
  EXPECT_EQ(got.consumed, junk.size());
}

TEST(TerminalKeys, PrintableCharactersCarryTheirUsKey) {
  struct Row {
    char c;
    std::uint8_t scan;
  };
  // Characters on the same US key share a scan code whether or not shift is needed: q and Q are
  // both 16, 1 and ! both 2. The ASCII value is what tells them apart.
  const Row rows[] = {
      {'q', 16}, {'Q', 16}, {'w', 17}, {'p', 25}, {'a', 30}, {'A', 30}, {'l', 38}, {'z', 44},
      {'x', 45}, {'X', 45}, {'m', 50}, {'1', 2},  {'9', 10}, {'0', 11}, {'-', 12}, {'=', 13},
      {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43}, {',', 51}, {'.', 52},
      {'/', 53}, {'!', 2},  {')', 11}, {'_', 12}, {'+', 13}, {'{', 26}, {'}', 27}, {':', 39},
      {'"', 40}, {'~', 41}, {'|', 43}, {'<', 51}, {'>', 52}, {'?', 53}, {' ', 57},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(1, row.c));
    const DecodedInput got = decode(std::string(1, row.c), false);
    ASSERT_EQ(got.status, K);
    EXPECT_EQ(got.consumed, 1u);
    EXPECT_EQ(got.key.scan, row.scan);
    EXPECT_EQ(got.key.ascii, static_cast<std::uint8_t>(row.c));
  }
}

TEST(TerminalKeys, ControlBytes) {
  // Carriage return and line feed are both Enter but keep their own ASCII, 13 and 10, whereas 0x7F
  // and 0x08 both become 8. Other control bytes carry the scan code of their letter, so ctrl-X is
  // X with 0x18.
  const DecodeCase cases[] = {
      {"enter", "\r", false, K, 1, {scan::ENTER, 13}},
      {"line feed", "\n", false, K, 1, {scan::ENTER, 10}},
      {"tab", "\t", false, K, 1, {scan::TAB, 9}},
      {"backspace as DEL", "\x7f", false, K, 1, {scan::BACKSPACE, 8}},
      {"backspace as ^H", "\b", false, K, 1, {scan::BACKSPACE, 8}},
      {"ctrl a", "\x01", false, K, 1, {scan::A, 1}},
      {"ctrl x", "\x18", false, K, 1, {scan::X, 0x18}},
  };
  for (const DecodeCase& c : cases) expect_case(c);
}

TEST(TerminalKeys, Utf8TextBecomesItsCodePage437Byte) {
  // A well-formed character with no code page 437 byte is dropped whole, three bytes for the euro
  // sign. Malformed input loses only its first byte, so that a good character after it survives:
  // 0xC3 before an a consumes 1. That literal is split in two because a is a hex digit and would
  // otherwise join the escape.
  const DecodeCase cases[] = {
      {"e acute", "\xc3\xa9", false, K, 2, {TEXT_CHAR_SCAN, 0x82}},
      {"sharp s", "\xc3\x9f", false, K, 2, {TEXT_CHAR_SCAN, 0xE1}},
      {"pound sign", "\xc2\xa3", false, K, 2, {TEXT_CHAR_SCAN, 0x9C}},
      {"euro has no byte", "\xe2\x82\xac", false, IGN, 3, {}},
      {"emoji has no byte", "\xf0\x9f\x98\x80", false, IGN, 4, {}},
      {"lead byte waits", "\xc3", false, MORE, 0, {}},
      {"cut character dropped", "\xe2\x82", true, IGN, 2, {}},
      {"stray continuation", "\xa9", false, IGN, 1, {}},
      {"overlong slash", "\xc0\xaf", false, IGN, 1, {}},
      {"surrogate", "\xed\xa0\x80", false, IGN, 1, {}},
      {"bad continuation keeps next", "\xc3" "a", false, IGN, 1, {}},
  };
  for (const DecodeCase& c : cases) expect_case(c);
  // No typed character comes out with the scan code of Esc, or as Esc's ASCII.
  const DecodedInput e = decode("\xc3\xa9", false);
  EXPECT_NE(e.key.scan, scan::ESC);
  EXPECT_NE(e.key.scan, 0);
}

TEST(TerminalKeys, SingleByteLocaleUsesItsTable) {
  InputCharset latin1;
  latin1.utf8 = false;
  // The table is indexed by byte minus 0x80, and -1 marks a byte with no character. The fill has
  // to come before the single mapping below, or it would erase it.
  latin1.high_bytes.fill(-1);
  latin1.high_bytes[0xE9 - 0x80] = 0x82;  // é
  // In UTF-8, 0xE9 would be a lead byte and wait for more, so an immediate key shows that the
  // table was used.
  expect_case({"mapped byte", "\xe9", false, K, 1, {TEXT_CHAR_SCAN, 0x82}}, latin1);
  expect_case({"unmapped byte", "\xa4", false, IGN, 1, {}}, latin1);
  expect_case({"ascii unchanged", "q", false, K, 1, {scan::Q, 'q'}}, latin1);
}

TEST(TerminalKeys, AnyByteStreamIsConsumedWithoutStalling) {
  // Junk from a terminal (line noise, a paste, a cat of a binary file) must never
  // stall the key wait or read past what arrived: every answer but INCOMPLETE
  // consumes at least one byte and no more than given, and once no more input is
  // coming, nothing is INCOMPLETE.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    // The fixed seed makes a failing round repeatable. Unsigned arithmetic wraps by definition,
    // and the result is taken from bit 16 up because the low bits of such a generator repeat
    // quickly.
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(seed >> 16);
  };
  // Bytes weighted towards the ones that start or continue sequences.
  const std::uint8_t interesting[] = {0x1b, '[', 'O',  ';',  '1',  '2', '~',
                                      'A',  'P', 0xc3, 0xa9, 0xe2, 0x82};
  const InputCharset utf8;
  InputCharset latin;
  latin.utf8 = false;
  latin.high_bytes.fill(-1);
  latin.high_bytes[0xE9 - 0x80] = 0x82;
  for (int round = 0; round < 2000; ++round) {
    std::uint8_t bytes[48];
    const std::size_t len = 1 + next() % sizeof bytes;
    // About half the bytes come from the list and the rest are arbitrary.
    for (std::size_t i = 0; i < len; ++i)
      bytes[i] = next() % 2 ? interesting[next() % sizeof interesting] : next();
    // The cast makes both pointers const, as the elements of a braced list in a range-for must
    // have one type.
    for (const InputCharset* charset : {&utf8, &static_cast<const InputCharset&>(latin)}) {
      std::size_t at = 0;
      while (at < len) {
        bool ended = false;
        DecodedInput got = decode_input(bytes + at, len - at, ended, *charset);
        // Plays the caller whose wait ran out: the same bytes are offered again, now marked as the
        // end of input.
        if (got.status == DecodeStatus::INCOMPLETE) {
          ended = true;
          got = decode_input(bytes + at, len - at, ended, *charset);
          ASSERT_NE(got.status, DecodeStatus::INCOMPLETE) << "round " << round;
        }
        // Has to be an ASSERT, since a count of zero would keep this loop running forever.
        ASSERT_GE(got.consumed, 1u) << "round " << round;
        ASSERT_LE(got.consumed, len - at) << "round " << round;
        if (got.status == DecodeStatus::KEY && got.key.scan == scan::ESC) {
          EXPECT_EQ(bytes[at], 0x1b) << "Esc out of nowhere, round " << round;
        }
        at += got.consumed;
      }
    }
  }
}
