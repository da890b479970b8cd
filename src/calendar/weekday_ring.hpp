#pragma once
// The ring of weekday letters that the weekday stepping walks, one day per step.
// A weekday is carried everywhere as its letter; its ring position p gives its
// weekday column p / 3, 0 for Sunday through 6 for Saturday.

#include <array>
#include <cstdint>

// " U  M  E  W  R  F  A" and a zero byte: the letters of Sunday to Saturday stand
// at positions 1, 4, ..., 19, blanks everywhere else.
inline constexpr char WEEKDAY_RING[21] = " U  M  E  W  R  F  A";
inline constexpr std::array<std::int16_t, 7> RING_POSITIONS{1, 4, 7, 10, 13, 16, 19};
inline constexpr std::int16_t RING_FIRST = RING_POSITIONS.front();  // Sunday
inline constexpr std::int16_t RING_LAST = RING_POSITIONS.back();    // Saturday

// The position of the next day: Saturday is followed by Sunday.
constexpr std::int16_t ring_step_forward(std::int16_t p) {
  return p < RING_LAST ? static_cast<std::int16_t>(p + 3) : RING_FIRST;
}

// The position of the day before: Sunday is preceded by Saturday.
constexpr std::int16_t ring_step_backward(std::int16_t p) {
  return p > RING_FIRST ? static_cast<std::int16_t>(p - 3) : RING_LAST;
}

// The ring position of a weekday letter, found by trying the seven positions in
// order; RING_FIRST for a character that is no weekday letter.
constexpr std::int16_t ring_position_of(char letter) {
  for (std::int16_t p : RING_POSITIONS)
    if (WEEKDAY_RING[p] == letter) return p;
  return RING_FIRST;
}
