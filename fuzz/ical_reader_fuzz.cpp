// Fuzzes the iCalendar reader and what import makes of each event: unfolding,
// property syntax, nesting, unescaping, the start in local time and the text
// laid out on a note. Nothing may crash, hang or write past a note's lines,
// and every property must keep its own line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "notes/note_format.hpp"
#include "notes_tool/ical_reader.hpp"
#include "notes_tool/ical_time.hpp"
#include "notes_tool/import_state.hpp"
#include "notes_tool/note_layout.hpp"

namespace {

bool starts_with_name(const IcalProperty& property) {
  if (property.raw.size() < property.name.size()) return false;
  for (std::size_t i = 0; i < property.name.size(); ++i) {
    char c = property.raw[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != property.name[i]) return false;
  }
  return true;
}

void check_component(const IcalComponent& component) {
  for (const IcalProperty& property : component.properties)
    if (!starts_with_name(property)) std::abort();
  for (const IcalComponent& child : component.components) check_component(child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const IcalDocument document = read_ical(text);
  for (const IcalComponent& component : document.components) check_component(component);
  for (const IcalComponent* event : ical_events(document)) {
    event_content_hash(*event);
    if (const IcalProperty* start = event->property("DTSTART")) {
      LocalStart local;
      std::string problem;
      if (ical_local_start(*start, local, problem) != StartResult::bad &&
          (local.month < 1 || local.month > 12 || local.day < 1 || local.day > 31 ||
           local.hour < 0 || local.hour > 23 || local.minute < 0 || local.minute > 59))
        std::abort();
    }
    NoteRecord note;
    LayoutLoss loss;
    std::size_t line = 0;
    if (const IcalProperty* summary = event->property("SUMMARY"))
      line = lay_out_note_text(ical_unescape(summary->value()), 0, note, loss);
    if (line > NOTE_LINES) std::abort();
    if (const IcalProperty* description = event->property("DESCRIPTION"))
      line = lay_out_note_text(ical_unescape(description->value()), line, note, loss);
    if (line > NOTE_LINES) std::abort();
    // The calendar's field editor never stores a newline; neither may a layout.
    for (char c : note.lines)
      if (c == '\n' || c == '\r') std::abort();
  }
  return 0;
}
