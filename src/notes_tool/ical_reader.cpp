#include "notes_tool/ical_reader.hpp"

#include <cctype>

namespace {

// Calendars nest three deep (VCALENDAR, VEVENT, VALARM); a component nested
// deeper than this is left out whole, so that a hostile file cannot make the
// reader or anything walking its tree recurse or search without bound.
constexpr std::size_t NESTING_LIMIT = 32;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// One logical line: the physical lines joined, each continuation's first blank
// or tab dropped.
struct ContentLine {
  std::string text;
  std::size_t line = 0;
};

class Unfolder {
 public:
  explicit Unfolder(std::string_view text) : text_(text) {}

  bool next(ContentLine& out) {
    out.text.clear();
    bool have = false;
    while (at_ < text_.size()) {
      std::string_view physical = peek_line();
      const bool continues = !physical.empty() && (physical[0] == ' ' || physical[0] == '\t');
      if (have && !continues) break;
      take_line();
      if (!have) {
        // A continuation with nothing before it is taken as a line of its own.
        out.line = line_;
        out.text.assign(continues ? physical.substr(1) : physical);
        have = true;
      } else {
        out.text.append(physical.substr(1));
      }
    }
    return have;
  }

 private:
  std::string_view peek_line() {
    std::size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    next_at_ = end < text_.size() ? end + 1 : end;
    return line;
  }
  void take_line() {
    at_ = next_at_;
    ++line_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t next_at_ = 0;
  std::size_t line_ = 0;
};

// Splits "NAME;P=v;Q="a:b":value". False when there is no colon outside quotes.
bool split_property(ContentLine& line, IcalProperty& property) {
  const std::string& text = line.text;
  std::size_t at = 0;
  while (at < text.size() && text[at] != ';' && text[at] != ':') ++at;
  if (at == text.size()) return false;
  property.name = upper(std::string_view(text).substr(0, at));
  property.parameters.clear();
  while (text[at] == ';') {
    ++at;
    IcalParameter parameter;
    const std::size_t name_start = at;
    while (at < text.size() && text[at] != '=' && text[at] != ';' && text[at] != ':') ++at;
    parameter.name = upper(std::string_view(text).substr(name_start, at - name_start));
    if (at < text.size() && text[at] == '=') {
      ++at;
      for (;;) {
        if (at < text.size() && text[at] == '"') {
          const std::size_t close = text.find('"', at + 1);
          if (close == std::string::npos) return false;
          parameter.value.append(text, at + 1, close - at - 1);
          at = close + 1;
        } else {
          const std::size_t start = at;
          while (at < text.size() && text[at] != ',' && text[at] != ';' && text[at] != ':') ++at;
          parameter.value.append(text, start, at - start);
        }
        if (at < text.size() && text[at] == ',') {
          parameter.value += ',';
          ++at;
          continue;
        }
        break;
      }
    }
    if (at >= text.size()) return false;
    property.parameters.push_back(std::move(parameter));
  }
  if (at >= text.size() || text[at] != ':') return false;
  property.value_at = at + 1;
  // The line is not needed again: a long one is not held twice.
  property.raw = std::move(line.text);
  property.line = line.line;
  return true;
}

void collect_events(const IcalComponent& component, std::vector<const IcalComponent*>& events) {
  if (component.name == "VEVENT") events.push_back(&component);
  for (const IcalComponent& child : component.components) collect_events(child, events);
}

const IcalComponent* find_zone(const IcalComponent& component, std::string_view tzid) {
  if (component.name == "VTIMEZONE") {
    const IcalProperty* id = component.property("TZID");
    if (id != nullptr && id->value() == tzid) return &component;
  }
  for (const IcalComponent& child : component.components)
    if (const IcalComponent* found = find_zone(child, tzid)) return found;
  return nullptr;
}

}  // namespace

const IcalParameter* IcalProperty::parameter(std::string_view parameter_name) const {
  for (const IcalParameter& p : parameters)
    if (p.name == parameter_name) return &p;
  return nullptr;
}

const IcalProperty* IcalComponent::property(std::string_view property_name) const {
  for (const IcalProperty& p : properties)
    if (p.name == property_name) return &p;
  return nullptr;
}

IcalDocument read_ical(std::string_view text) {
  IcalDocument document;
  // Open components, innermost last; each is moved into its parent at its END.
  std::vector<IcalComponent> open;
  Unfolder unfolder(text);
  ContentLine line;
  IcalProperty property;
  auto problem = [&](std::size_t at, std::string what) {
    if (document.problem_count++ < ICAL_PROBLEMS_KEPT) document.problems.push_back({at, std::move(what)});
  };
  auto close_innermost = [&](bool closed) {
    IcalComponent done = std::move(open.back());
    open.pop_back();
    done.closed = closed;
    // A component's properties stay for as long as the document: they keep
    // only the room they take, not what their growth left over.
    done.properties.shrink_to_fit();
    if (open.empty()) document.components.push_back(std::move(done));
    else open.back().components.push_back(std::move(done));
  };
  // BEGINs not yet ended inside a component left out for its depth.
  std::size_t left_out = 0;
  while (unfolder.next(line)) {
    if (line.text.empty()) continue;
    if (!split_property(line, property)) {
      problem(line.line, "a line that is not NAME:VALUE");
      continue;
    }
    if (left_out > 0 || (property.name == "BEGIN" && open.size() == NESTING_LIMIT)) {
      if (left_out == 0)
        problem(line.line, "a component nested more than " + std::to_string(NESTING_LIMIT) +
                               " deep, left out");
      if (property.name == "BEGIN") ++left_out;
      else if (property.name == "END") --left_out;
      continue;
    }
    if (property.name == "BEGIN") {
      IcalComponent component;
      component.name = upper(property.value());
      component.line = line.line;
      open.push_back(std::move(component));
    } else if (property.name == "END") {
      const std::string name = upper(property.value());
      std::size_t match = open.size();
      while (match > 0 && open[match - 1].name != name) --match;
      if (match == 0) {
        problem(line.line, "END:" + name + " without its BEGIN");
        continue;
      }
      // Components opened inside it and never closed end here, marked open.
      while (open.size() > match) {
        problem(open.back().line, open.back().name + " never ended");
        close_innermost(false);
      }
      close_innermost(true);
    } else if (open.empty()) {
      problem(line.line, "a property outside any component");
    } else {
      open.back().properties.push_back(std::move(property));
      property = IcalProperty{};
    }
  }
  while (!open.empty()) {
    problem(open.back().line, open.back().name + " never ended");
    close_innermost(false);
  }
  return document;
}

std::string ical_unescape(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    if (c != '\\' || at + 1 == value.size()) {
      text += c;
      continue;
    }
    const char escaped = value[++at];
    text += (escaped == 'n' || escaped == 'N') ? '\n' : escaped;
  }
  return text;
}

std::vector<const IcalComponent*> ical_events(const IcalDocument& document) {
  std::vector<const IcalComponent*> events;
  for (const IcalComponent& component : document.components) collect_events(component, events);
  return events;
}

const IcalComponent* ical_time_zone(const IcalDocument& document, std::string_view tzid) {
  for (const IcalComponent& component : document.components)
    if (const IcalComponent* found = find_zone(component, tzid)) return found;
  return nullptr;
}
