#pragma once
// Month lengths and the days of the year before a month.

#include <array>
#include <cstdint>

using MonthLengths = std::array<std::int16_t, 12>;

// February's 29 is only a starting value: days_before_month sets it in the
// caller's working copy from the year's leap counter.
inline constexpr MonthLengths MONTH_LENGTHS{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Sets month_lengths[1] to 29 when counter equals leap_mark (else 28), then returns
// the days of the year before month first_month + k; first_month is a quarter's
// first month (0, 3, 6, 9) and k 0-2. Any other first_month gives 0.
std::int16_t days_before_month(std::int16_t first_month, std::int16_t k,
                               MonthLengths& month_lengths, std::int16_t leap_mark,
                               std::int16_t counter);
