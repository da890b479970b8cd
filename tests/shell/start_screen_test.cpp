/*
 * Runs run_start_screen on scripted keys and checks its result, the year and quotation it hands
 * back, and the screen it draws. The FlowCase table feeds one parameterized test, in which
 * RecordingConsole turns key waits into cursor rows, so a case also shows which field took which
 * key and which keys stayed unread. Single tests then cover the clearing of a long old quotation,
 * a second pass over a used console, and the golden screen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "shell/start_screen.hpp"
#include "support/golden.hpp"

namespace {

// A scripted console that notes the cursor row at every wait: the field being edited.
class RecordingConsole : public ScriptedConsole {
 public:
  KeyEvent wait_key() override {
    // Noted before the base call, so the wait is on record even if that call throws.
    rows.push_back(cursor_row());
    return ScriptedConsole::wait_key();
  }
  std::vector<int> rows;
};

std::vector<KeyEvent> cat(std::initializer_list<std::vector<KeyEvent>> parts) {
  std::vector<KeyEvent> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
const std::vector<KeyEvent> ESC = {key_scan(scan::ESC)};
const std::vector<KeyEvent> ENTER = {key_scan(scan::ENTER)};
const std::vector<KeyEvent> UP = {key_scan(scan::UP)};
const std::vector<KeyEvent> DOWN = {key_scan(scan::DOWN)};
std::vector<KeyEvent> t(const char* text) { return key_text(text); }
void push_all(ScriptedConsole& console, const std::vector<KeyEvent>& keys) {
  for (const KeyEvent& key : keys) console.push(key);
}

constexpr char OLD_QUOTATION[] = "left from the pass before";
constexpr int YEAR_ROW = 9, QUOTATION_ROW = 10, EXIT_ROW = 11;

struct FlowCase {
  const char* name;
  std::vector<KeyEvent> keys;
  int result;
  std::int16_t year;
  const char* quotation;  // nullptr: not reached, left as it was
  std::vector<int> rows;  // the field each key was read in
};

// FLOW_CASES keeps THIRTY.c_str(), so this string has to be defined above the table and stay
// unchanged.
const std::string THIRTY = "abcdefghijklmnopqrstuvwxyz0123";

// In the exit row Esc, Q and q give 0, Up 72, Down 80, and Enter or another letter 28; Esc in an
// earlier row gives 0 at once. Four digits fill the year field, so "1992" moves on by itself,
// while "20" needs Enter.
const FlowCase FLOW_CASES[] = {
    {"EscInYearSkipsTheOtherFields", cat({ESC, t("x")}), 0, 0, nullptr, {YEAR_ROW}},
    {"EscAfterDigitsInYear", cat({t("19"), ESC}), 0, 0, nullptr, {9, 9, 9}},
    {"EscInQuotationSkipsExitAnswer", cat({t("1992"), t("ab"), ESC, t("x")}), 0, 1992, "ab",
     {9, 9, 9, 9, 10, 10, 10}},
    {"EscInExitAnswer", cat({t("1992"), ENTER, ESC}), 0, 1992, "", {9, 9, 9, 9, 10, 11}},
    {"CapitalQEnds", cat({t("1992"), t("hi"), ENTER, t("Q")}), 0, 1992, "hi",
     {9, 9, 9, 9, 10, 10, 10, 11}},
    {"SmallQEnds", cat({t("2000"), ENTER, t("q")}), 0, 2000, "", {9, 9, 9, 9, 10, 11}},
    {"OtherLetterLeadsOn", cat({t("20"), ENTER, t("Hey"), ENTER, t("n")}), 28, 20, "Hey",
     {9, 9, 9, 10, 10, 10, 10, 11}},
    {"EnterInExitAnswerLeadsOn", cat({t("1985"), ENTER, ENTER}), 28, 1985, "",
     {9, 9, 9, 9, 10, 11}},
    {"UpInQuotationMovesOnDownInExitLeadsOn", cat({t("1992"), t("ab"), UP, DOWN}), 80, 1992,
     "ab", {9, 9, 9, 9, 10, 10, 10, 11}},
    {"DownInQuotationMovesOnUpInExit", cat({t("1992"), DOWN, UP}), 72, 1992, "",
     {9, 9, 9, 9, 10, 11}},
    {"HexYearIsTakenAsTyped", cat({t("7b"), ENTER, ENTER, ENTER}), 28, 0x7B, "",
     {9, 9, 9, 10, 11}},
    {"ThirtyCharacterQuotationEndsItsField", cat({t("1992"), t(THIRTY.c_str()), t("Q")}), 0,
     1992, THIRTY.c_str(), [] {
       // Four year digits, thirty quotation characters and the answer make 35 waits. The keys hold
       // no Enter, because the thirtieth character ends the field.
       std::vector<int> rows(4, 9);
       rows.insert(rows.end(), 30, 10);
       rows.push_back(11);
       return rows;
     }()},
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in FlowCase's
// namespace; without it a failure prints the parameter as raw bytes.
void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class StartScreenFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(StartScreenFlow, ResultYearAndQuotation) {
  const FlowCase& c = GetParam();
  RecordingConsole console;
  push_all(console, c.keys);
  // Equals no expected year, so the cases that expect 0 prove that the year was written.
  std::int16_t year = 1234;
  char quotation[QUOTATION_BYTES];
  // strcpy sets only the 25 old characters and their terminator; the zeros give the rest a known
  // value for the whole-buffer comparison. After "ab", bytes 2 to 24 must have been cleared.
  std::memset(quotation, 0, sizeof quotation);
  std::strcpy(quotation, OLD_QUOTATION);

  EXPECT_EQ(run_start_screen(console, year, quotation), c.result);
  EXPECT_EQ(year, c.year);
  EXPECT_EQ(console.rows, c.rows);
  // Each wait takes one key, so the difference is what was never read:
  // EscInQuotationSkipsExitAnswer has 8 keys and 7 waits, which leaves the final x.
  EXPECT_EQ(console.keys_left(), c.keys.size() - c.rows.size());
  if (c.quotation == nullptr) {
    EXPECT_STREQ(quotation, OLD_QUOTATION);
  } else {
    char want[QUOTATION_BYTES] = {};
    std::strcpy(want, c.quotation);
    EXPECT_EQ(std::string(quotation, sizeof quotation), std::string(want, sizeof want))
        << "the quotation and every byte behind it";
  }
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Keys, StartScreenFlow, ::testing::ValuesIn(FLOW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartScreen, LongQuotationKeepsItsTerminatorAndClearsTheOldText) {
  // The old text reaches byte 31; the field clears 0-30 and never types into 30.
  ScriptedConsole console;
  push_all(console, cat({t("1992"), t("short"), ENTER, ENTER}));
  std::int16_t year = 0;
  char quotation[QUOTATION_BYTES];
  std::memset(quotation, 'x', sizeof quotation);
  quotation[31] = 0;
  EXPECT_EQ(run_start_screen(console, year, quotation), 28);
  EXPECT_STREQ(quotation, "short");
  // Starts at 5, the length of "short", and stops before byte 31, which the test itself set to
  // zero.
  for (int i = 5; i < 31; ++i) EXPECT_EQ(quotation[i], 0) << "byte " << i;
}

TEST(StartScreen, RedrawsEverythingAndStartsWithEmptyFields) {
  // A second pass looks exactly like a first one on a fresh screen.
  ScriptedConsole fresh;
  std::int16_t year = 0;
  char quotation[QUOTATION_BYTES] = {};
  // With no keys queued the run throws at its first wait, and the newly drawn screen stays in
  // fresh for the comparison.
  EXPECT_THROW(run_start_screen(fresh, year, quotation), ScriptExhausted);

  ScriptedConsole again;
  push_all(again, cat({t("2001"), t("an old quotation"), ENTER, ENTER}));
  EXPECT_EQ(run_start_screen(again, year, quotation), 28);
  // Both variables still hold the first pass's answers here, so anything of them left in the
  // fields would make the cells differ.
  EXPECT_THROW(run_start_screen(again, year, quotation), ScriptExhausted);
  EXPECT_EQ(again.cells(), fresh.cells());
  EXPECT_EQ(again.cursor_row(), YEAR_ROW);
  // The prompt fills columns 5 to 39, so the year is typed from two columns past its end.
  EXPECT_EQ(again.cursor_col(), 41);
}

TEST(StartScreen, Golden) {
  ScriptedConsole console;
  push_all(console, cat({t("1992"), t("Carpe diem, quam minimum"), ENTER, ENTER}));
  std::int16_t year = 0;
  char quotation[QUOTATION_BYTES] = {};
  ASSERT_EQ(run_start_screen(console, year, quotation), 28);
  EXPECT_EQ(screen_chars(console, 9, 5, 35), " Enter requested year of calendar :");
  EXPECT_TRUE(matches_golden(console, "start_screen.golden"));
}

}  // namespace
