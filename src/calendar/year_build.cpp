#include "calendar/year_build.hpp"

#include <array>

#include "calendar/month_lengths.hpp"
#include "calendar/number_format.hpp"
#include "calendar/weekday.hpp"
#include "calendar/weekday_ring.hpp"

namespace {

constexpr int WEEK_ROW_CHARS = 14;
// The character offset of weekday column c within a week, indexed by ring position / 3.
constexpr std::array<std::int16_t, 7> CELL_OFFSETS{0, 2, 4, 6, 8, 10, 12};

using WeekdayLetterFn = void (*)(std::int16_t, std::int16_t, std::int16_t&, std::int16_t&, char&);

// Where one month of the quarter being laid out stands.
struct MonthProgress {
  std::int16_t day_index = 0;  // the day to place next, less one
  std::int16_t week = 0;
  std::int16_t counter = 0;  // the year's leap counter, as the weekday function hands it back
  char letter = ' ';
  bool week_done = false;
  std::int16_t finished = 0;
};

// Places one day of month q + k if its current week is still open.
void place_day(std::int16_t q, std::int16_t k, MonthProgress& month, MonthLengths& lengths,
               std::int16_t year, std::int16_t& year_length, WeekdayLetterFn weekday_letter,
               YearGrid& grid) {
  const auto d = static_cast<std::int16_t>(month.day_index + 1);
  std::array<char, NUMBER_FIELD_CHARS> field;
  format_number(d, field);
  const auto day_of_year =
      static_cast<std::int16_t>(days_before_month(q, k, lengths, LEAP_MARK, month.counter) + d);
  month.counter = LEAP_MARK;
  weekday_letter(year, day_of_year, month.counter, year_length, month.letter);
  const std::int16_t p = ring_position_of(month.letter);
  if (month.week_done) return;

  const int m = q + k;
  MonthRow& row = grid.rows[m];
  row.month = static_cast<std::int16_t>(m);
  const int offset = month.week * WEEK_ROW_CHARS + CELL_OFFSETS[p / 3];
  row.day_text[offset] = field[NUMBER_FIELD_DAY_AT];
  row.day_text[offset + 1] = field[NUMBER_FIELD_DAY_AT + 1];
  if (p >= RING_LAST) {  // Saturday closes the week
    month.week_done = true;
    ++month.week;
  }
  if (lengths[m] <= d) {
    month.day_index = 0;
    month.week_done = true;
    ++month.finished;
  }
  if (!month.week_done) ++month.day_index;
}

// The three months of the quarter advance together, one day each per pass and
// one week at a time; each comes out as if laid out alone.
void lay_out_quarter(std::int16_t q, std::int16_t counter, MonthLengths& lengths, std::int16_t year,
                     std::int16_t& year_length, WeekdayLetterFn weekday_letter, YearGrid& grid) {
  std::array<MonthProgress, 3> months;
  for (MonthProgress& month : months) month.counter = counter;
  for (;;) {
    for (std::int16_t k = 0; k < 3; ++k)
      place_day(q, k, months[k], lengths, year, year_length, weekday_letter, grid);
    bool all_weeks_done = true;
    for (const MonthProgress& month : months) all_weeks_done = all_weeks_done && month.week_done;
    if (!all_weeks_done) continue;
    bool any_unfinished = false;
    for (MonthProgress& month : months) {
      if (month.finished != 0) continue;
      any_unfinished = true;
      month.week_done = false;
      ++month.day_index;
    }
    if (!any_unfinished) return;
  }
}

}  // namespace

void build_year_grid(std::int16_t year, YearGrid& grid, QuarterStart before_quarter,
                     void* context) {
  year = shown_year(year);
  grid.rows[0].year = year;
  const WeekdayLetterFn weekday_letter =
      year < BASE_YEAR ? weekday_letter_backward : weekday_letter_forward;

  // The first question about a year not yet cached steps to it and records it;
  // every later one is a lookup.
  std::int16_t counter = LEAP_MARK;
  std::int16_t year_length = 366;
  char letter = ' ';
  weekday_letter(year, year_length, counter, year_length, letter);

  for (MonthRow& row : grid.rows) row.day_text.fill(' ');
  MonthLengths lengths = MONTH_LENGTHS;
  for (std::int16_t q = 0; q < 12; q = static_cast<std::int16_t>(q + 3)) {
    if (before_quarter != nullptr) before_quarter(context);
    lay_out_quarter(q, counter, lengths, year, year_length, weekday_letter, grid);
  }
}
