#pragma once

#include <cstdint>

// The year and 0-based month whose day notes are wanted. day is the cursor's
// day of the month; the note store never reads it.
struct NoteKey {
  std::int16_t year = 0;
  std::uint8_t day = 0;
  std::int8_t month = 0;
};
