/*
 * Formats each value into the middle of a larger buffer, then checks the zero result, the field's
 * text and the bytes just outside it.
 */
#include "calendar/number_format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

TEST(FormatNumberTest, RightAlignsIntoExactlyTenBytes) {
  struct Case {
    const char* name;
    std::int32_t value;
    const char* field;
  } const cases[] = {
      {"zero", 0, "         0"},
      {"one digit", 7, "         7"},
      {"a day", 31, "        31"},
      {"ten: inner zero", 10, "        10"},
      {"a year", 1992, "      1992"},
      {"last year", 2985, "      2985"},
      {"ten digits with zeros", 1000000000, "1000000000"},
      {"largest 32-bit value", 2147483647, "2147483647"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards on both sides; the field starts dirty so that every blank is written.
    std::array<char, NUMBER_FIELD_CHARS + 2> buffer;
    buffer.fill('#');
    // Starts at byte 1 of the 12, leaving bytes 0 and 11 as the guards.
    const std::span<char, NUMBER_FIELD_CHARS> field{buffer.data() + 1, NUMBER_FIELD_CHARS};
    EXPECT_EQ(format_number(c.value, field), 0);
    // Built from the field's two ends because no terminator follows the digits; 31 must read as
    // eight blanks and then 31.
    EXPECT_EQ(std::string(field.begin(), field.end()), c.field);
    EXPECT_EQ(buffer.front(), '#');
    EXPECT_EQ(buffer.back(), '#');
  }
}

}  // namespace
