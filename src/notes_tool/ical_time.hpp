#pragma once
// The start of an event in the user's local time: a DATE (all day), a floating
// DATE-TIME (taken as local), a UTC one (ending in Z) or one with a TZID named
// in the system's time zone database, converted with the local zone (TZ or the
// system's setting).

#include <string>

#include "notes_tool/ical_reader.hpp"

struct LocalStart {
  int year = 0;
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;
  int minute = 0;
  bool all_day = false;
};

enum class StartResult {
  ok,
  unknown_zone,  // a TZID not in the zone database: the time was taken as local
  bad,           // no date or time could be read; start is not set
};

// Reads DTSTART (or any DATE / DATE-TIME property) into local time. problem
// names what was wrong for unknown_zone and bad.
StartResult ical_local_start(const IcalProperty& property, LocalStart& start,
                             std::string& problem);
