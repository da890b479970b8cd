#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "console/keys.hpp"
#include "console/scripted_console.hpp"
#include "notes/file_layer.hpp"
#include "shell/run_program.hpp"
#include "shell/start_screen.hpp"
#include "support/grid_recorder.hpp"

namespace {

// No run here opens a day's notes; any file call would be a fault.
class NoFiles : public FileLayer {
 public:
  int open_existing(const char*, int&) override { return fail(); }
  int create_new(const char*, int&) override { return fail(); }
  int read_at(int, std::int64_t, void*, std::size_t, std::size_t&) override { return fail(); }
  int write_at(int, std::int64_t, const void*, std::size_t) override { return fail(); }
  int file_size(int, std::int64_t&) override { return fail(); }
  int sync(int) override { return fail(); }
  int try_lock(int) override { return fail(); }
  void close(int) override { ++calls; }
  int calls = 0;

 private:
  int fail() {
    ++calls;
    return EACCES;
  }
};

void push_all(ScriptedConsole& console, std::initializer_list<std::vector<KeyEvent>> parts) {
  for (const auto& part : parts)
    for (const KeyEvent& key : part) console.push(key);
}
const std::vector<KeyEvent> ESC = {key_scan(scan::ESC)};
const std::vector<KeyEvent> ENTER = {key_scan(scan::ENTER)};
std::vector<KeyEvent> t(const char* text) { return key_text(text); }

// The start screen as it waits for its first key, with empty fields.
ScreenBuffer fresh_start_screen() {
  ScriptedConsole console;
  std::int16_t year = 0;
  char quotation[QUOTATION_BYTES] = {};
  EXPECT_THROW(run_start_screen(console, year, quotation), ScriptExhausted);
  return console.cells();
}

struct EndCase {
  const char* name;
  std::vector<std::vector<KeyEvent>> keys;
  int result;
};

TEST(RunProgram, EndsWithTheResultOfTheStageThatEndedIt) {
  // Through the stages: start screen (year, quotation, exit answer), one banner
  // page and its key, Esc on the pager, then the main menu's choice.
  const EndCase cases[] = {
      {"EscOnStartScreen", {ESC}, 0},
      {"QOnStartScreen", {t("1992"), t("hi"), ENTER, t("q")}, 0},
      {"EscOnTheBannerPage", {t("1992"), t("hi"), ENTER, ENTER, ESC}, 0},
      {"ExitFromTheMenu", {t("1992"), t("hi"), ENTER, ENTER, ENTER, ESC, t("x")}, 45},
      {"EscInTheMenu", {t("1992"), t("hi"), ENTER, ENTER, ENTER, ESC, ESC}, 0},
      {"MainScreenThenEsc", {t("1992"), t("hi"), ENTER, ENTER, ENTER, ESC, t("m"), ESC}, 0},
      {"MainScreenThenExit",
       {t("1992"), t("hi"), ENTER, ENTER, ENTER, ESC, t("m"), t("2000"), t("yo"), ENTER, ENTER,
        ENTER, ESC, t("x")},
       45},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConsole console;
    for (const auto& part : c.keys)
      for (const KeyEvent& key : part) console.push(key);
    NoFiles files;
    EXPECT_EQ(run_program(console, files), c.result);
    EXPECT_EQ(console.keys_left(), 0u);
    EXPECT_EQ(files.calls, 0);
  }
}

TEST(RunProgram, MainScreenShowsTheStartScreenAgainWithEmptyFields) {
  GridRecorder console;
  // A quotation of up to eight characters is one banner page.
  push_all(console, {t("1992"), t("Carpe"), ENTER, ENTER, ENTER, ESC, t("m"), ESC});
  NoFiles files;
  EXPECT_EQ(run_program(console, files), 0);
  EXPECT_EQ(console.keys_left(), 0u);
  EXPECT_EQ(console.frames.back(), fresh_start_screen());
  EXPECT_EQ(console.cursor_row(), 9);
  EXPECT_EQ(console.cursor_col(), 41);
}

}  // namespace
