/*
 * Cuts calendar text into content lines and finds the event to work on among them. Splitting goes
 * in two steps: the end of each folded line is found first, then that stretch is kept as raw and
 * parsed from an unfolded copy. The stretches lie end to end, so joining every raw in order gives
 * back the input. Values stay escaped and parameters stay one string until a caller asks for them
 * to be decoded.
 */
#include "notes_tool/ics_lines.hpp"

#include <cctype>

namespace {

// The end of the content line that starts at pos: past its line end and every
// continuation line (one that starts with a blank or a tab).
std::size_t line_end(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) return text.size();
    pos = newline + 1;
    // The blank that marks a continuation is looked for after each newline, so pos may stand on
    // that blank when the search goes on.
    if (pos >= text.size() || (text[pos] != ' ' && text[pos] != '\t')) return pos;
  }
  return pos;
}

std::string unfold(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t n = 0; n < raw.size(); ++n) {
    if (raw[n] == '\r' && n + 1 < raw.size() && raw[n + 1] == '\n') continue;
    if (raw[n] == '\n') {
      // "AB\r\n CD" becomes "ABCD"; at the line's own final newline the extra step merely runs
      // past the end.
      ++n;  // the continuation's leading blank goes with the fold
      continue;
    }
    out += raw[n];
  }
  while (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

IcsLine parse_line(std::string_view raw) {
  IcsLine line;
  line.raw = raw;
  const std::string text = unfold(raw);
  std::size_t n = 0;
  while (n < text.size() && text[n] != ';' && text[n] != ':') ++n;
  for (std::size_t k = 0; k < n; ++k)
    line.name += static_cast<char>(std::toupper(static_cast<unsigned char>(text[k])));
  std::size_t colon = n;
  bool quoted = false;
  // A colon inside quotes belongs to a parameter: ;X="a:b":c gives params ;X="a:b" and value c.
  // Without a colon the value stays empty.
  while (colon < text.size() && (quoted || text[colon] != ':')) {
    if (text[colon] == '"') quoted = !quoted;
    ++colon;
  }
  line.params = text.substr(n, colon - n);
  if (colon < text.size()) line.value = text.substr(colon + 1);
  return line;
}

}  // namespace

std::vector<IcsLine> split_ics_lines(std::string_view text) {
  std::vector<IcsLine> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = line_end(text, pos);
    lines.push_back(parse_line(text.substr(pos, end - pos)));
    pos = end;
  }
  return lines;
}

std::string ics_unescape(std::string_view value) {
  std::string out;
  for (std::size_t n = 0; n < value.size(); ++n) {
    // A backslash at the very end has nothing to escape and is kept.
    if (value[n] != '\\' || n + 1 == value.size()) {
      out += value[n];
      continue;
    }
    const char next = value[++n];
    out += (next == 'n' || next == 'N') ? '\n' : next;
  }
  return out;
}

std::string ics_param(std::string_view params, std::string_view name) {
  std::size_t pos = 0;
  while (pos < params.size()) {
    if (params[pos] != ';') return {};
    std::size_t end = pos + 1;
    bool quoted = false;
    // A quoted semicolon does not end the parameter, so pos next lands on a real separator or the
    // end.
    while (end < params.size() && (quoted || params[end] != ';')) {
      if (params[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string_view part = params.substr(pos + 1, end - pos - 1);
    const std::size_t equals = part.find('=');
    if (equals != std::string_view::npos && equals == name.size()) {
      bool same = true;
      for (std::size_t k = 0; k < equals; ++k)
        same = same && std::toupper(static_cast<unsigned char>(part[k])) == name[k];
      if (same) {
        std::string_view value = part.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        return std::string(value);
      }
    }
    pos = end;
  }
  return {};
}

IcsEventSpan find_main_event(const std::vector<IcsLine>& lines) {
  IcsEventSpan first;
  IcsEventSpan main;
  int depth = 0;
  std::size_t begin = 0;
  bool override_seen = false;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const IcsLine& line = lines[n];
    if (line.name == "BEGIN") {
      ++depth;
      if (depth == 2 && line.value == "VEVENT") {
        begin = n;
        override_seen = false;
      }
    } else if (line.name == "END") {
      // Tested before depth drops, so it matches the depth its BEGIN saw: VCALENDAR 1, VEVENT 2.
      if (depth == 2 && line.value == "VEVENT") {
        const IcsEventSpan span{begin, n, true, 0};
        ++main.events;
        if (!first.found) first = span;
        // Decided only at END, since a RECURRENCE-ID may stand anywhere in the event.
        if (!override_seen && !main.found) {
          main.begin = span.begin;
          main.end = span.end;
          main.found = true;
        }
      }
      if (depth > 0) --depth;
    } else if (depth == 2 && line.name == "RECURRENCE-ID") {
      override_seen = true;
    }
  }
  // Fields are copied singly to keep the count in main.events.
  if (!main.found && first.found) {
    main.begin = first.begin;
    main.end = first.end;
    main.found = true;
  }
  return main;
}
