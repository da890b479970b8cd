// Messages that quote outside text (an event's summary, its UID, a time zone
// name, a file name found in the folder) never send control bytes or bytes
// that are not UTF-8 to the terminal, and a cut never splits a character.

#include "notes_tool/message_text.hpp"
#include "notes_tool/note_text.hpp"
#include "tool_fixture.hpp"

namespace {

// A title sequence has two control bytes, ESC first and BEL last. The expected texts below show
// one question mark for each and keep the printable rest, so this one reads ?]0;pwned? once shown.
const std::string ESC_TITLE = "\x1B]0;pwned\x07";  // sets the terminal's title
const std::string ESC_COLOUR = "\x1B[31m";         // turns the text red
// U+FFFD in UTF-8, expected once for each byte that cannot be decoded: a three-byte character
// missing its last byte gives two of them.
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// What a terminal may be sent: valid UTF-8 without controls but line ends.
void expect_terminal_safe(const std::string& text) {
  // The step comes from the decoded length, so the loop has no increment of its own. A failed
  // decode returns from this helper only, and the calling test goes on to its next check.
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = 0;
    std::size_t length = 0;
    ASSERT_TRUE(decode_utf8_at(text, at, cp, length)) << "not UTF-8 at " << at << ": " << text;
    // Tested on the code point, not the byte: U+009B arrives as C2 9B and would pass a check for
    // bytes below 0x20.
    EXPECT_FALSE((cp < 0x20 && cp != '\n') || (cp >= 0x7F && cp < 0xA0))
        << "control U+" << std::hex << static_cast<unsigned>(cp) << " at " << std::dec << at
        << ": " << text;
    at += length;
  }
}

TEST(MessageText, ShowsControlsAndBadBytesSafelyAndCutsWholeCharacters) {
  // The limit counts characters, not bytes: 39 x's and one two-byte character fill a limit of 40
  // with 41 bytes. The C1 row splits its literal because the hex escape would otherwise swallow
  // the digits 31.
  const struct {
    const char* name;
    std::string text;
    std::size_t max;
    std::string shown;
  } cases[] = {
      {"plain", "Dentist", 40, "Dentist"},
      {"title sequence", "a" + ESC_TITLE + "b", 40, "a?]0;pwned?b"},
      {"colour sequence", ESC_COLOUR + "red", 40, "?[31mred"},
      {"bell, tab, newline, DEL", "x\x07\t\n\x7Fy", 40, "x????y"},
      {"C1 control as UTF-8", "a\xC2\x9B" "31m", 40, "a?31m"},
      {"invalid bytes", "caf\xE9 \xFF", 40, "caf" + REPLACEMENT + " " + REPLACEMENT},
      {"a character cut off at the end", "ab\xE2\x82", 40, "ab" + REPLACEMENT + REPLACEMENT},
      {"kept: other scripts", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x85", 40,
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\x85"},
      {"cut at a two-byte character", std::string(39, 'x') + "\xC3\xA9\xC3\xA9", 40,
       std::string(39, 'x') + "\xC3\xA9"},
      {"cut at a four-byte character", "ab\xF0\x9F\x93\x85z", 3, "ab\xF0\x9F\x93\x85"},
  };
  for (const auto& c : cases) {
    const std::string shown = message_text(c.text, c.max);
    EXPECT_EQ(shown, c.shown) << c.name;
    expect_terminal_safe(shown);
    EXPECT_EQ(message_text(shown), shown) << c.name << ": shown twice, shown the same";
  }
}

// Hides the bytes in a different place each time: summary, UID, time zone name, start value and,
// last, a component's own name.
std::string hostile_calendar() {
  // The start is passed as a whole property line, so that an event can add a TZID parameter or a
  // malformed value.
  auto event = [](const std::string& uid, const std::string& start, const std::string& summary) {
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\n" + start + "\r\nSUMMARY:" + summary +
           "\r\nRRULE:FREQ=WEEKLY\r\nEND:VEVENT\r\n";
  };
  return "BEGIN:VCALENDAR\r\n" +
         event("t1", "DTSTART:20240301", "esc" + ESC_TITLE + ESC_COLOUR + "red") +
         event("t2" + ESC_TITLE, "DTSTART:20240302", "uid") +
         event("t3", "DTSTART:20240303", "caf\xE9") +
         event("t4", "DTSTART:20240304", std::string(39, 'x') + "\xC3\xA9 and more") +
         event("t5", "DTSTART;TZID=Mars" + ESC_COLOUR + ":20240305T100000", "zone") +
         event("t6", "DTSTART:2024" + ESC_TITLE, "bad start") +
         "BEGIN:V\x1B[2J\r\nEND:V\x1B[2J\r\n" + "END:VCALENDAR\r\n";
}

TEST(MessageText, ImportNamesHostileEventsSafely) {
  ToolDir dir;
  const std::string text = hostile_calendar();
  dir.write("in.ics", {text.begin(), text.end()});
  const ToolRun run = run_tool({"--dir", dir.path(), "import", dir.file("in.ics")});
  EXPECT_EQ(run.status, 1);
  expect_terminal_safe(run.err);
  // The elements must share one type for the list to be deduced, hence the std::string around bare
  // literals. In the fourth text the quote closes right after the 40th character, so " and more"
  // is gone.
  for (const std::string& said :
       {std::string("\"esc?]0;pwned??[31mred\""), std::string("UID t2?]0;pwned?"),
        "\"caf" + REPLACEMENT + "\"", "\"" + std::string(39, 'x') + "\xC3\xA9\" (line",
        std::string("'Mars?[31m' is unknown"), std::string("'2024?]0;pwned?' is not a date")}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
  }
}

TEST(MessageText, SyncNamesHostileFilesSafely) {
  ToolDir notes;
  ToolDir vdir;
  // The lone E9 byte makes the file name itself invalid UTF-8, beside its two control bytes.
  const std::string hostile = "x" + ESC_TITLE + "\xE9.ics";
  // With no DTSTART the event cannot be placed on a day, which draws a message quoting the file
  // name.
  const std::string no_start =
      "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  vdir.write(hostile, {no_start.begin(), no_start.end()});
  const std::string repeats = hostile_calendar();
  vdir.write("repeats" + ESC_COLOUR + ".ics", {repeats.begin(), repeats.end()});
  const ToolRun run = run_tool({"--dir", notes.path(), "sync", vdir.path()});
  EXPECT_EQ(run.status, 1);
  expect_terminal_safe(run.err);
  // The second text joins both sources: the escape in the file name, then the date and summary of
  // event t1.
  for (const std::string& said : {"x?]0;pwned?" + REPLACEMENT + ".ics has no start",
                                  std::string("repeats?[31m.ics (2024-03-01 esc?]0;pwned??[31mred)")}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
  }
}

}  // namespace
