// The engine's edge cases in one table: weekday letters with their leap counters
// and year lengths, days before a month, and the number field. Each row's year is
// stepped to afresh, never looked up, and its answer is written out as text, so a failing row shows
// what came back beside what was expected.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "calendar/month_lengths.hpp"
#include "calendar/number_format.hpp"
#include "calendar/weekday.hpp"
#include "support/weekday_caches.hpp"
#include "weekday_answer.hpp"

namespace {

enum class Ask { letter, days_before_month, number };

struct EdgeCase {
  const char* name;
  Ask ask;
  std::int32_t a, b, c;  // year and day; first_month, k and counter; or value
  std::string answer;
};

// "W counter 4 length 366": the letter of day of year, with the counter and
// year length the call hands back.
EdgeCase letter(const char* name, std::int16_t year, std::int16_t day, const char* answer) {
  return {name, Ask::letter, year, day, 0, answer};
}

// "59 February 28": the days before month first_month + k, and the February
// length the call left in the caller's table.
EdgeCase days_before(const char* name, std::int16_t first_month, std::int16_t k,
                     std::int16_t counter, const char* answer) {
  return {name, Ask::days_before_month, first_month, k, counter, answer};
}

// The ten bytes of the field between the guard bytes on either side of it.
EdgeCase number(const char* name, std::int32_t value, const char* field) {
  return {name, Ask::number, value, 0, 0, std::string("#") + field + "#"};
}

std::string answer_letter(const EdgeCase& row) {
  const auto year = static_cast<std::int16_t>(row.a);
  const auto day = static_cast<std::int16_t>(row.b);
  const WeekdayAnswer a = ask_weekday(year, day);
  std::string text = std::string(1, a.letter) + " counter " + std::to_string(a.counter) +
                     " length " + std::to_string(a.year_length);
  if (a.letter != chrono_letter(year, day)) text += " (not the true calendar's letter)";
  return text;
}

std::string answer_days_before(const EdgeCase& row) {
  // February starts as the opposite of what the counter says, so that a missed
  // rewrite shows.
  MonthLengths lengths = MONTH_LENGTHS;
  lengths[1] = row.c == LEAP_MARK ? 28 : 29;
  const std::int16_t days =
      days_before_month(static_cast<std::int16_t>(row.a), static_cast<std::int16_t>(row.b), lengths,
                        LEAP_MARK, static_cast<std::int16_t>(row.c));
  std::string text = std::to_string(days) + " February " + std::to_string(lengths[1]);
  MonthLengths others = lengths;
  others[1] = MONTH_LENGTHS[1];
  if (others != MONTH_LENGTHS) text += " (another month rewritten)";
  return text;
}

std::string answer_number(const EdgeCase& row) {
  // The field starts dirty so that every blank must be written.
  std::array<char, NUMBER_FIELD_CHARS + 2> buffer;
  buffer.fill('#');
  const std::span<char, NUMBER_FIELD_CHARS> field{buffer.data() + 1, NUMBER_FIELD_CHARS};
  const std::int16_t result = format_number(row.a, field);
  std::string text(buffer.begin(), buffer.end());
  if (result != 0) text += " (result not 0)";
  return text;
}

std::string answer_of(const EdgeCase& row) {
  switch (row.ask) {
    case Ask::letter:
      return answer_letter(row);
    case Ask::days_before_month:
      return answer_days_before(row);
    case Ask::number:
      return answer_number(row);
  }
  return "";
}

TEST(CalendarEdgeCases, AnswersOfTheEngine) {
  const EdgeCase cases[] = {
      letter("1992 starts on the base letter", 1992, 1, "W counter 4 length 366"),
      letter("1992 ends on a Thursday", 1992, 366, "R counter 4 length 366"),
      letter("1993 after a leap year", 1993, 1, "F counter 3 length 365"),
      letter("1993 day 366 is 1 January 1994", 1993, 366, "A counter 3 length 365"),
      letter("1996 leap", 1996, 1, "M counter 4 length 366"),
      letter("2000 leap: divisible by 400", 2000, 1, "A counter 4 length 366"),
      letter("2000 day 60 is 29 February", 2000, 60, "E counter 4 length 366"),
      letter("1991 just before the base", 1991, 1, "E counter 3 length 365"),
      letter("1991 day 365 is 31 December", 1991, 365, "E counter 3 length 365"),
      letter("1991 day 366 is 1 January 1992", 1991, 366, "W counter 3 length 365"),
      letter("1988 leap, stepped backwards", 1988, 1, "F counter 4 length 366"),
      letter("1985 first year", 1985, 1, "E counter 1 length 365"),
      // A century year not divisible by 400 is common: counter 0, no 29 February.
      letter("2100 century", 2100, 1, "F counter 0 length 365"),
      letter("2100 day 59 is 28 February", 2100, 59, "U counter 0 length 365"),
      letter("2100 day 60 is 1 March", 2100, 60, "M counter 0 length 365"),
      letter("2100 day 366 is 1 January 2101", 2100, 366, "A counter 0 length 365"),
      letter("2101 counts on from the skipped leap", 2101, 1, "A counter 3 length 365"),
      letter("2104 leap again", 2104, 1, "E counter 4 length 366"),
      letter("2200 century", 2200, 1, "W counter 0 length 365"),
      letter("2400 leap: divisible by 400", 2400, 1, "A counter 4 length 366"),
      letter("2400 day 60 is 29 February", 2400, 60, "E counter 4 length 366"),
      letter("2985 last year", 2985, 1, "A counter 3 length 365"),
      letter("2985 day 365", 2985, 365, "A counter 3 length 365"),

      days_before("January", 0, 0, 3, "0 February 28"),
      days_before("March, common", 0, 2, 3, "59 February 28"),
      days_before("March, leap", 0, 2, LEAP_MARK, "60 February 29"),
      days_before("March, skipped century leap", 0, 2, SKIPPED_LEAP_MARK, "59 February 28"),
      days_before("April, common", 3, 0, 1, "90 February 28"),
      days_before("April, leap", 3, 0, LEAP_MARK, "91 February 29"),
      days_before("July, common", 6, 0, 2, "181 February 28"),
      days_before("July, leap", 6, 0, LEAP_MARK, "182 February 29"),
      days_before("December, common", 9, 2, 3, "334 February 28"),
      days_before("December, leap", 9, 2, LEAP_MARK, "335 February 29"),
      days_before("not a quarter's first month", 1, 0, 3, "0 February 28"),
      days_before("not a quarter's first month, leap", 5, 2, LEAP_MARK, "0 February 29"),

      number("zero", 0, "         0"),
      number("one digit", 7, "         7"),
      number("a day", 31, "        31"),
      number("ten: inner zero", 10, "        10"),
      number("a year", 1992, "      1992"),
      number("last year", 2985, "      2985"),
      number("ten digits with zeros", 1000000000, "1000000000"),
      number("largest 32-bit value", 2147483647, "2147483647"),
  };
  for (const EdgeCase& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.ask == Ask::letter) evict_cached_year(static_cast<std::int16_t>(row.a));
    EXPECT_EQ(answer_of(row), row.answer);
  }
}

}  // namespace
