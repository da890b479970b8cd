#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "calendar/weekday.hpp"
#include "calendar/year_build.hpp"
#include "support/chrono_grid.hpp"

namespace {

constexpr std::uint8_t UNTOUCHED_ATTR = 0x5A;

// A grid as a previous year and a pager left it: stale days, attributes set.
YearGrid used_grid() {
  YearGrid grid;
  for (MonthRow& row : grid.rows) {
    row.month = -1;
    row.year = -1;
    row.day_text.fill('9');
    row.day_attr.fill(UNTOUCHED_ATTR);
  }
  return grid;
}

// Compares what the build owns: every row's month and day_text, and row 0's year.
void expect_same_layout(const YearGrid& built, const YearGrid& expected, int year) {
  ASSERT_EQ(built.rows[0].year, expected.rows[0].year) << year;
  for (int m = 0; m < 12; ++m) {
    const MonthRow& row = built.rows[m];
    ASSERT_EQ(row.month, m) << year << " month " << m;
    ASSERT_EQ(row.day_text, expected.rows[m].day_text) << year << " month " << m;
  }
}

// Every year of the range against the independent <chrono> layout. Each year is
// stepped to once (first the backward years, then the forward ones in order)
// into a grid a previous year left behind, and built a second time from its
// cache, as the menu's U does.
TEST(YearBuildTest, EveryYearMatchesTheTrueCalendar) {
  // Each side's cache starts on that side's last year, so that the walk below
  // steps to every year.
  YearGrid last;
  build_year_grid(BASE_YEAR - 1, last);
  build_year_grid(LAST_YEAR, last);
  for (int year = FIRST_YEAR; year <= LAST_YEAR; ++year) {
    const YearGrid expected = chrono_year_grid(year);
    YearGrid grid = used_grid();
    build_year_grid(static_cast<std::int16_t>(year), grid);
    expect_same_layout(grid, expected, year);
    build_year_grid(static_cast<std::int16_t>(year), grid);
    expect_same_layout(grid, expected, year);
    for (const MonthRow& row : grid.rows)
      for (std::uint8_t attr : row.day_attr) ASSERT_EQ(attr, UNTOUCHED_ATTR) << year;
  }
}

std::vector<std::string> weeks_of(const MonthRow& row) {
  std::vector<std::string> weeks;
  for (int w = 0; w < 6; ++w) weeks.emplace_back(row.day_text.data() + 14 * w, 14);
  return weeks;
}

// A few months written out, so that the cell layout itself is pinned down and not
// only its agreement with the reference.
TEST(YearBuildTest, MonthsReadAsWeeksFromSunday) {
  struct Case {
    const char* name;
    std::int16_t year;
    int month;
    std::vector<std::string> weeks;
  } const cases[] = {
      {"January 1992 from Wednesday",
       1992,
       0,
       {"       1 2 3 4", " 5 6 7 8 91011", "12131415161718", "19202122232425", "262728293031  ",
        "              "}},
      {"February 1992, a leap February from Saturday",
       1992,
       1,
       {"             1", " 2 3 4 5 6 7 8", " 9101112131415", "16171819202122", "23242526272829",
        "              "}},
      {"August 1992 uses six weeks",
       1992,
       7,
       {"             1", " 2 3 4 5 6 7 8", " 9101112131415", "16171819202122", "23242526272829",
        "3031          "}},
      {"February 2100 has 28 days",
       2100,
       1,
       {"   1 2 3 4 5 6", " 7 8 910111213", "14151617181920", "21222324252627", "28            ",
        "              "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    YearGrid grid = used_grid();
    build_year_grid(c.year, grid);
    EXPECT_EQ(weeks_of(grid.rows[c.month]), c.weeks);
  }
}

TEST(YearBuildTest, YearsOutsideTheRangeShow1992) {
  const YearGrid expected = chrono_year_grid(1992);
  for (std::int16_t year : {0, 1984, 2986, -1, -1992, -32768, 32767}) {
    SCOPED_TRACE(year);
    EXPECT_EQ(shown_year(year), 1992);
    YearGrid grid = used_grid();
    build_year_grid(year, grid);
    expect_same_layout(grid, expected, year);
  }
  EXPECT_EQ(shown_year(1985), 1985);
  EXPECT_EQ(shown_year(2985), 2985);
}

void count_quarter(void* quarters) { ++*static_cast<int*>(quarters); }

TEST(YearBuildTest, CallsBackBeforeEachQuarter) {
  int quarters = 0;
  YearGrid grid;
  build_year_grid(2985, grid, count_quarter, &quarters);
  EXPECT_EQ(quarters, 4);
  build_year_grid(2985, grid, count_quarter, &quarters);  // from the cache
  EXPECT_EQ(quarters, 8);
  build_year_grid(1985, grid, count_quarter, &quarters);
  EXPECT_EQ(quarters, 12);
}

}  // namespace
