#pragma once
// An iCalendar (RFC 5545) reader: content lines unfolded (CRLF or LF, a blank
// or tab continuing a line), split into name, parameters and value, and nested
// into components. Every property keeps its unfolded line as read, so that a
// writer can put back the ones it does not understand. Values stay escaped;
// ical_unescape gives a TEXT value's text. Nothing here judges what a component
// means: damage (a line without a colon, an END without its BEGIN, a component
// never closed, one nested more than 32 deep, which is left out whole) is listed
// in problems and the rest is read on.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct IcalParameter {
  std::string name;    // upper case
  std::string value;   // quotes removed; several values stay comma-separated
};

struct IcalProperty {
  std::string name;    // upper case
  std::vector<IcalParameter> parameters;
  std::string raw;     // the whole unfolded content line, without its line end
  std::size_t value_at = 0;  // where the value starts in raw, past the colon
  std::size_t line = 0;  // 1-based physical line where it starts

  // The value as written, still escaped: the end of the line, not a copy of it,
  // since a calendar's values are most of what it holds.
  std::string_view value() const { return std::string_view(raw).substr(value_at); }
  // The first parameter of that (upper-case) name, or null.
  const IcalParameter* parameter(std::string_view parameter_name) const;
};

struct IcalComponent {
  std::string name;    // upper case: VCALENDAR, VEVENT, VTIMEZONE, ...
  std::vector<IcalProperty> properties;
  std::vector<IcalComponent> components;
  std::size_t line = 0;  // line of its BEGIN
  bool closed = false;   // false when the input ended before its END

  // The first property of that (upper-case) name, or null.
  const IcalProperty* property(std::string_view property_name) const;
};

struct IcalProblem {
  std::size_t line = 0;
  std::string text;
};

// How many problems a document keeps one by one: a file of nothing but damaged
// lines would otherwise hold far more for its problems than for its text.
inline constexpr std::size_t ICAL_PROBLEMS_KEPT = 100;

struct IcalDocument {
  // The top-level components, normally VCALENDARs.
  std::vector<IcalComponent> components;
  // The first ICAL_PROBLEMS_KEPT problems, in input order; problem_count
  // counts them all.
  std::vector<IcalProblem> problems;
  std::size_t problem_count = 0;
};

// Reads a whole stream. Lines outside any component are problems, not errors.
IcalDocument read_ical(std::string_view text);

// The text of a TEXT value: \\ \; \, \n and \N undone; an unknown escape keeps
// its character.
std::string ical_unescape(std::string_view value);

// Every VEVENT of the document, wherever it is nested, in input order.
std::vector<const IcalComponent*> ical_events(const IcalDocument& document);

// The first component named VTIMEZONE whose TZID is tzid, or null.
const IcalComponent* ical_time_zone(const IcalDocument& document, std::string_view tzid);
