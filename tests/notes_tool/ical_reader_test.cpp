// The iCalendar reader: unfolding, property syntax, nesting and damage, text
// unescaping, and event starts in local time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "notes_tool/ical_reader.hpp"
#include "notes_tool/ical_time.hpp"
#include "support/allocated_bytes.hpp"

namespace {

TEST(IcalReader, UnfoldsCrlfAndLfLinesAndKeepsEachPropertyRaw) {
  const std::string text =
      "BEGIN:VCALENDAR\r\n"
      "BEGIN:VEVENT\n"
      "SUMMARY:Long \r\n"
      " line\r\n"
      "\tand tab\n"
      "DTSTART;TZID=\"Europe/Berlin\";X-A=b,\"c;d:e\":20240102T030405\r\n"
      "x-custom;lang=de:Wert\r\n"
      "END:VEVENT\r\n"
      "END:VCALENDAR";  // no line end at all after the last line
  const IcalDocument doc = read_ical(text);
  EXPECT_TRUE(doc.problems.empty());
  const auto events = ical_events(doc);
  ASSERT_EQ(events.size(), 1u);
  const IcalComponent& event = *events[0];
  EXPECT_TRUE(event.closed);
  ASSERT_EQ(event.properties.size(), 3u);
  EXPECT_EQ(event.property("SUMMARY")->value(), "Long lineand tab");
  EXPECT_EQ(event.property("SUMMARY")->line, 3u);
  const IcalProperty& start = *event.property("DTSTART");
  EXPECT_EQ(start.value(), "20240102T030405");
  EXPECT_EQ(start.parameter("TZID")->value, "Europe/Berlin");
  EXPECT_EQ(start.parameter("X-A")->value, "b,c;d:e");
  const IcalProperty& custom = *event.property("X-CUSTOM");
  EXPECT_EQ(custom.raw, "x-custom;lang=de:Wert");
  EXPECT_EQ(custom.parameter("LANG")->value, "de");
}

// A calendar is mostly its values: each line is held once, its value a part of
// it, so the document takes little more than the text. The values stay right
// however the tree is moved or copied, the short ones (held inside their
// property) too.
TEST(IcalReader, HoldsEachLineOnceWithItsValueInIt) {
  const std::string long_text(2000, 'x');
  std::string text = "BEGIN:VCALENDAR\r\n";
  for (int i = 0; i < 200; ++i)
    text += "BEGIN:VEVENT\r\nUID:" + std::to_string(i) + "\r\nDESCRIPTION:" + long_text +
            "\r\nEND:VEVENT\r\n";
  text += "END:VCALENDAR\r\n";
  const std::size_t before = allocated_bytes();
  IcalDocument read = read_ical(text);
  EXPECT_LT(allocated_bytes() - before, text.size() * 5 / 4);
  IcalDocument moved = std::move(read);
  const IcalDocument copy = moved;
  moved = IcalDocument{};
  const auto events = ical_events(copy);
  ASSERT_EQ(events.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(events[i]->property("UID")->value(), std::to_string(i));
    EXPECT_EQ(events[i]->property("DESCRIPTION")->value(), long_text);
  }
}

TEST(IcalReader, DamageIsListedAndTheRestIsRead) {
  const std::string text =
      "stray:before\n"
      "BEGIN:VCALENDAR\n"
      "no colon here\n"
      "BEGIN:VEVENT\n"
      "UID:open\n"
      "BEGIN:VEVENT\n"
      "UID:inner\n"
      "END:VEVENT\n"
      "END:VTODO\n"
      "BEGIN:VEVENT\n"
      "UID:last\n";
  const IcalDocument doc = read_ical(text);
  const auto events = ical_events(doc);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]->property("UID")->value(), "open");
  EXPECT_FALSE(events[0]->closed);
  EXPECT_EQ(events[1]->property("UID")->value(), "inner");
  EXPECT_TRUE(events[1]->closed);
  EXPECT_FALSE(events[2]->closed);
  // The stray line, the line without a colon, the lone END and three unclosed.
  EXPECT_EQ(doc.problems.size(), 6u);
}

TEST(IcalReader, ComponentsNestedBeyondAnyCalendarAreLeftOutWhole) {
  // Hundreds of thousands of BEGINs fit in a small file: neither the tree nor
  // the walks over it (events, hashes, freeing it) may grow that deep.
  const std::size_t deep = 200000;
  std::string text = "BEGIN:VCALENDAR\n";
  for (std::size_t k = 0; k < deep; ++k) text += "BEGIN:X\nUID:deep\n";
  for (std::size_t k = 0; k < deep; ++k) text += "END:X\n";
  text += "BEGIN:VEVENT\nUID:after\nEND:VEVENT\nEND:VCALENDAR\n";
  const IcalDocument doc = read_ical(text);
  std::size_t depth = 0;
  for (const IcalComponent* at = &doc.components.at(0); at != nullptr;
       at = at->components.empty() ? nullptr : &at->components[0])
    ++depth;
  EXPECT_EQ(depth, 32u);
  const auto events = ical_events(doc);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->property("UID")->value(), "after");
  ASSERT_EQ(doc.problems.size(), 1u);
  EXPECT_EQ(doc.problems[0].line, 64u);  // the 32nd BEGIN:X
  EXPECT_NE(doc.problems[0].text.find("nested more than 32 deep"), std::string::npos);
}

TEST(IcalReader, AFileOfDamagedLinesKeepsTheFirstProblemsAndCountsTheRest) {
  // One-byte lines, each a problem: kept one by one they would take tens of
  // bytes each, many times the file.
  std::string text;
  for (int k = 0; k < 1000000; ++k) text += "x\n";
  const IcalDocument doc = read_ical(text);
  EXPECT_EQ(doc.problem_count, 1000000u);
  ASSERT_EQ(doc.problems.size(), ICAL_PROBLEMS_KEPT);
  EXPECT_EQ(doc.problems.back().line, ICAL_PROBLEMS_KEPT);
  EXPECT_EQ(doc.problems.back().text, "a line that is not NAME:VALUE");
}

TEST(IcalReader, UnescapesText) {
  const struct {
    const char* value;
    const char* text;
  } rows[] = {
      {"a\\, b\\; c", "a, b; c"},
      {"line\\nnext\\Nthird", "line\nnext\nthird"},
      {"back\\\\slash", "back\\slash"},
      {"unknown \\x stays x", "unknown x stays x"},
      {"trailing \\", "trailing \\"},
  };
  for (const auto& row : rows) EXPECT_EQ(ical_unescape(row.value), row.text) << row.value;
}

// Runs the test's body with TZ set to zone, and puts the old TZ back.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~LocalZone() {
    if (had_) ::setenv("TZ", saved_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string saved_;
  bool had_ = false;
};

IcalProperty start_property(const std::string& line) {
  const IcalDocument doc = read_ical("BEGIN:VEVENT\n" + line + "\nEND:VEVENT\n");
  return doc.components.at(0).properties.at(0);
}

TEST(IcalTime, StartsComeInLocalTime) {
  const LocalZone zone("America/New_York");
  const struct {
    const char* line;
    StartResult result;
    LocalStart start;
  } rows[] = {
      {"DTSTART;VALUE=DATE:20240229", StartResult::ok, {2024, 2, 29, 0, 0, true}},
      {"DTSTART:20240229", StartResult::ok, {2024, 2, 29, 0, 0, true}},
      {"DTSTART:20240315T093000", StartResult::ok, {2024, 3, 15, 9, 30, false}},
      // New York is 5 hours behind in winter, 4 in summer.
      {"DTSTART:20240101T030000Z", StartResult::ok, {2023, 12, 31, 22, 0, false}},
      {"DTSTART:20240701T120000Z", StartResult::ok, {2024, 7, 1, 8, 0, false}},
      {"DTSTART;TZID=Europe/Berlin:20240701T120000", StartResult::ok, {2024, 7, 1, 6, 0, false}},
      {"DTSTART;TZID=Asia/Tokyo:20240101T080000", StartResult::ok, {2023, 12, 31, 18, 0, false}},
      {"DTSTART;TZID=Mars/Olympus:20240101T080000", StartResult::unknown_zone, {2024, 1, 1, 8, 0, false}},
      {"DTSTART;TZID=../../etc/passwd:20240101T080000", StartResult::unknown_zone, {2024, 1, 1, 8, 0, false}},
      {"DTSTART;TZID=zone.tab:20240101T080000", StartResult::unknown_zone, {2024, 1, 1, 8, 0, false}},
      {"DTSTART:20230229", StartResult::bad, {}},
      {"DTSTART:20241301T000000", StartResult::bad, {}},
      {"DTSTART:20240101T250000", StartResult::bad, {}},
      {"DTSTART;VALUE=DATE:20240101T100000", StartResult::bad, {}},
      {"DTSTART:tomorrow", StartResult::bad, {}},
      {"DTSTART:", StartResult::bad, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    LocalStart start;
    std::string problem;
    const StartResult result = ical_local_start(start_property(row.line), start, problem);
    ASSERT_EQ(result, row.result);
    EXPECT_EQ(problem.empty(), result == StartResult::ok);
    if (result == StartResult::bad) continue;
    EXPECT_EQ(start.year, row.start.year);
    EXPECT_EQ(start.month, row.start.month);
    EXPECT_EQ(start.day, row.start.day);
    EXPECT_EQ(start.hour, row.start.hour);
    EXPECT_EQ(start.minute, row.start.minute);
    EXPECT_EQ(start.all_day, row.start.all_day);
  }
  // Borrowing a zone leaves the local one as it was.
  EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
}

}  // namespace
