/*
 * Turns the start property of an event into a date and time on this machine's clock.
 * ical_local_start checks the text first, then separates whole days, UTC times, times in a named
 * zone and times without a zone. UTC and named-zone times go through epoch seconds and come back
 * through localtime_r; the others keep their written numbers. Converting from a named zone
 * switches the process-wide TZ for a moment, which other threads would see too.
 */
#include "notes_tool/ical_time.hpp"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "notes_tool/message_text.hpp"

namespace {

// Takes exactly count digits, with no sign or blank: "19920315" at 4 for 2 gives 3. Text that is
// too short fails before anything is read.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool real_date(int year, int month, int day) {
  using namespace std::chrono;
  return year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}}
      .ok();
}

// A zone name is looked up as a file under the zone directory, so only plain
// relative names are taken: no "..", no leading slash, no TZ rule syntax.
bool plausible_zone_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || name[0] == '/' || name[0] == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const bool fine = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '/' || c == '_' || c == '-' || c == '+' || c == '.';
    if (!fine) return false;
  }
  return true;
}

// Whether the zone database holds name as a compiled zone (a TZif file); the C
// library would take any other name silently as UTC.
bool zone_exists(const std::string& name) {
  const char* dir = std::getenv("TZDIR");
  const std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") +
                           "/" + name;
  // O_NONBLOCK keeps a named pipe from holding up the open. A directory such as "America" may
  // open, but reading it fails, so it is no zone.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  char magic[4] = {};
  const bool tzif = ::read(fd, magic, 4) == 4 && magic[0] == 'T' && magic[1] == 'Z' &&
                    magic[2] == 'i' && magic[3] == 'f';
  ::close(fd);
  return tzif;
}

// The process's own TZ as it stands before a zone is borrowed.
struct SavedZone {
  // Kept apart from value because an empty TZ and an absent one mean different things to the C
  // library.
  bool set = false;
  std::string value;
  SavedZone() {
    if (const char* tz = std::getenv("TZ"); tz != nullptr) {
      set = true;
      // Copied, since the setenv that follows may invalidate the pointer from getenv.
      value = tz;
    }
  }
  void restore() const {
    if (set) ::setenv("TZ", value.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
};

// Seconds since the epoch of a wall-clock time in zone name.
std::time_t zone_to_epoch(const std::string& name, const std::tm& wall) {
  // Must be taken before TZ is changed, and restored before from_epoch runs, or the result would
  // be shown in the borrowed zone.
  const SavedZone saved;
  ::setenv("TZ", name.c_str(), 1);
  ::tzset();
  // mktime normalizes the structure it is given, so it works on a copy; -1 leaves it to the zone's
  // rules whether summer time applies.
  std::tm copy = wall;
  copy.tm_isdst = -1;
  const std::time_t when = std::mktime(&copy);
  saved.restore();
  return when;
}

std::time_t utc_to_epoch(const std::tm& wall) {
  using namespace std::chrono;
  const sys_days date{year_month_day{year{wall.tm_year + 1900},
                                     month{static_cast<unsigned>(wall.tm_mon + 1)},
                                     day{static_cast<unsigned>(wall.tm_mday)}}};
  // One day and one hour after the epoch gives 86400 + 3600 = 90000. A second of 60 simply runs
  // into the next minute.
  return static_cast<std::time_t>(date.time_since_epoch().count()) * 86400 + wall.tm_hour * 3600 +
         wall.tm_min * 60 + wall.tm_sec;
}

// The date can move as well as the hour: 23:30 UTC on 15 March is 00:30 on 16 March where local
// time is an hour ahead. Seconds are dropped.
void from_epoch(std::time_t when, LocalStart& start) {
  std::tm local{};
  localtime_r(&when, &local);
  start.year = local.tm_year + 1900;
  start.month = local.tm_mon + 1;
  start.day = local.tm_mday;
  start.hour = local.tm_hour;
  start.minute = local.tm_min;
}

}  // namespace

// On bad, start is left untouched; on unknown_zone it is filled in and problem says what was
// assumed.
StartResult ical_local_start(const IcalProperty& property, LocalStart& start,
                             std::string& problem) {
  const std::string_view value = property.value();
  int year = 0, month = 0, day = 0;
  if (!digits(value, 0, 4, year) || !digits(value, 4, 2, month) || !digits(value, 6, 2, day) ||
      month < 1 || month > 12 || !real_date(year, month, day)) {
    problem = "the start '" + message_text(value, 40) + "' is not a date";
    return StartResult::bad;
  }
  const IcalParameter* kind = property.parameter("VALUE");
  // Eight characters make a date even without VALUE=DATE, while VALUE=DATE with a longer value is
  // refused.
  if (value.size() == 8 || (kind != nullptr && kind->value == "DATE")) {
    if (value.size() != 8) {
      problem = "the start '" + message_text(value, 40) + "' is not a date";
      return StartResult::bad;
    }
    start = LocalStart{year, month, day, 0, 0, true};
    return StartResult::ok;
  }
  int hour = 0, minute = 0, second = 0;
  const bool utc = value.size() == 16 && value[15] == 'Z';
  // The length is tested first, so that index 8 exists: 15 characters as in 19920315T093000, or 16
  // with a final Z. Second 60 is let through for leap seconds.
  if ((value.size() != 15 && !utc) || value[8] != 'T' || !digits(value, 9, 2, hour) ||
      !digits(value, 11, 2, minute) || !digits(value, 13, 2, second) || hour > 23 ||
      minute > 59 || second > 60) {
    problem = "the start '" + message_text(value, 40) + "' is not a date and time";
    return StartResult::bad;
  }
  std::tm wall{};
  wall.tm_year = year - 1900;
  wall.tm_mon = month - 1;
  wall.tm_mday = day;
  wall.tm_hour = hour;
  wall.tm_min = minute;
  wall.tm_sec = second;
  const IcalParameter* tzid = utc ? nullptr : property.parameter("TZID");
  if (utc) {
    from_epoch(utc_to_epoch(wall), start);
    return StartResult::ok;
  }
  // Set before the zone is looked up, so that an unknown zone still leaves the written time in
  // start.
  start = LocalStart{year, month, day, hour, minute, false};
  if (tzid == nullptr) return StartResult::ok;
  if (!plausible_zone_name(tzid->value) || !zone_exists(tzid->value)) {
    problem = "the time zone '" + message_text(tzid->value, 60) + "' is unknown; the time is taken as local";
    return StartResult::unknown_zone;
  }
  from_epoch(zone_to_epoch(tzid->value, wall), start);
  return StartResult::ok;
}
