// Long random runs of the direction keys, PgUp, PgDn and redraws (U at the
// prompt) never take the cursor off a day number of the month its date names,
// nor that month off the page shown.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "pages/pager_harness.hpp"

namespace {

constexpr int KEYS_PER_RUN = 2000;
constexpr int SEEDS_PER_YEAR = 3;

struct PageKey {
  std::uint8_t scan;
  char letter;  // for the failure message
};
constexpr std::array<PageKey, 7> PAGE_KEYS = {{{scan::RIGHT, 'R'},
                                               {scan::LEFT, 'L'},
                                               {scan::UP, 'U'},
                                               {scan::DOWN, 'D'},
                                               {scan::PGUP, '<'},
                                               {scan::PGDN, '>'},
                                               {scan::A, '*'}}};  // then U: a redraw

// A common and a leap year for each weekday of 1 January, and the ends of the range.
std::vector<int> years_to_walk() {
  using namespace std::chrono;
  std::vector<int> years = {1985, 2100, 2985};
  std::array<std::array<bool, 2>, 7> seen{};
  for (int y = 1985; y <= 2985; ++y) {
    const unsigned weekday = std::chrono::weekday{sys_days{std::chrono::year{y} / 1 / 1}}.c_encoding();
    const bool leap = std::chrono::year{y}.is_leap();
    if (seen[weekday][leap]) continue;
    seen[weekday][leap] = true;
    years.push_back(y);
  }
  return years;
}

TEST(PagerCursorProperty, RandomKeysKeepTheCursorOnItsMonthsDay) {
  const std::vector<int> years = years_to_walk();
  ASSERT_EQ(years.size(), 17u);  // 14 weekday/leap combinations, and the three ends
  for (int year : years) {
    for (unsigned seed = 1; seed <= SEEDS_PER_YEAR; ++seed) {
      std::mt19937 random(seed * 7919u + static_cast<unsigned>(year));
      // Today may be a day the shown year's month lacks (the 31st, 29 February).
      const SystemDate today{2024, static_cast<std::uint8_t>(1 + random() % 31),
                             static_cast<std::uint8_t>(1 + random() % 12)};
      PagerHarness h(year, today);
      std::string keys;
      std::string fault = cursor_fault(h);
      for (int i = 0; i < KEYS_PER_RUN && fault.empty(); ++i) {
        // Mostly direction keys, so runs travel far between page switches.
        const PageKey& key = PAGE_KEYS[random() % 20 < 19 ? random() % 4 : 4 + random() % 3];
        keys.push_back(key.letter);
        if (key.scan == scan::A) h.console.push(key_scan(scan::U));
        h.press(key.scan);
        fault = h.left ? "the pager left" : cursor_fault(h);
      }
      ASSERT_EQ(fault, "") << "year " << year << ", seed " << seed << ", today "
                           << int(today.day) << "/" << int(today.month) << ", after "
                           << keys.size() << " keys (R L U D, < PgUp, > PgDn, * A and U): " << keys;
    }
  }
}

}  // namespace
