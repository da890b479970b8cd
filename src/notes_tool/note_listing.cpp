#include "notes_tool/note_listing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "calendar/year_build.hpp"
#include "notes_tool/note_text.hpp"
#include "notes/note_writes.hpp"

namespace {

// How many notes ahead of the one being read the listing asks for. The notes of
// a day lie scattered over the file, so each read would otherwise wait for
// memory; with the next ones on their way, the waits overlap.
constexpr std::size_t LOOKAHEAD = 8;

struct Lister {
  Lister(NoteScanFiles& files_, const NoteFilter& filter_, NoteSink& sink_, std::ostream& err_)
      : files(files_), filter(filter_), sink(sink_), err(err_) {}

  NoteScanFiles& files;
  const NoteFilter& filter;
  NoteSink& sink;
  std::ostream& err;
  ListingResult result{};
  // A first pass over the note file's link table alone gives the order in which
  // the notes will be read (plan); the listing then asks for each note LOOKAHEAD
  // reads before it needs it. The plan is a hint: a damaged chain that the
  // listing reads otherwise only costs waits.
  bool planning = false;
  std::vector<std::int32_t> plan;
  std::size_t planned = 0;  // reads done so far in the listing pass

  void warn(const std::string& text) {
    if (planning) return;
    err << TOOL_NAME << ": " << text << '\n';
    result.damaged = true;
  }

  std::vector<std::int32_t> heads;  // the first note of each chain, in listing order

  // Follows the chains from heads through the link table, as far as each runs
  // forwards, into plan. The table's entries lie scattered too, so PLAN_CHAINS
  // chains are followed side by side, a step of each in turn; their notes are
  // then put in chain order.
  void plan_chains() {
    constexpr std::size_t PLAN_CHAINS = 16;
    std::vector<std::pair<std::uint8_t, std::int32_t>> steps;  // (chain, note)
    const std::size_t room = plan.capacity();
    for (std::size_t group = 0; group < heads.size() && plan.size() < room; group += PLAN_CHAINS) {
      const std::size_t chains = std::min(PLAN_CHAINS, heads.size() - group);
      std::array<std::int32_t, PLAN_CHAINS> at{};
      std::array<std::size_t, PLAN_CHAINS + 1> start{};
      for (std::size_t c = 0; c < chains; ++c) at[c] = heads[group + c];
      steps.clear();
      for (bool going = true; going && plan.size() + steps.size() < room;) {
        going = false;
        for (std::size_t c = 0; c < chains; ++c) {
          if (at[c] <= 0 || plan.size() + steps.size() >= room) continue;
          steps.emplace_back(static_cast<std::uint8_t>(c), at[c]);
          ++start[c + 1];
          const std::int32_t next = files.link_of(at[c]);
          at[c] = next > at[c] ? next : 0;
          going = true;
        }
      }
      for (std::size_t c = 0; c < chains; ++c) start[c + 1] += start[c];
      const std::size_t base = plan.size();
      plan.resize(base + steps.size());
      for (const auto& [c, note] : steps) plan[base + start[c]++] = note;
    }
  }

  bool walk_day(int year, int month, int day, int slot, std::int32_t first) {
    if (planning) {
      heads.push_back(first);
      return true;
    }
    ListedNote listed;
    listed.year = year;
    listed.month = month + 1;
    listed.day = day;
    listed.slot = slot;
    ChainWalk walk(files, first);
    while (walk.next(listed.record, listed.offset)) {
      if (++planned + LOOKAHEAD <= plan.size()) files.prefetch_note(plan[planned + LOOKAHEAD - 1]);
      if (sink.wants_empty_notes() || !note_is_empty(listed.record)) {
        sink.note(listed);
        ++result.notes;
      }
      ++listed.position;
    }
    if (walk.end() == ChainEnd::read_failed) {
      result.status = walk.read_status();
      return false;
    }
    if (walk.end() != ChainEnd::last_note)
      warn(note_date_label(year, month + 1, day) + ": " + chain_end_text(walk, files));
    return true;
  }

  bool month_wanted(int month) const { return filter.month == 0 || filter.month == month + 1; }
  bool day_wanted(int day) const { return filter.day == 0 || filter.day == day; }

  bool list_month(int year, int month, const NoteIndexRecord& record, const YearSlots& slots) {
    // Notes without a day come first, as "1992-03" sorts before "1992-03-01".
    for (int slot = 0; slot < NOTE_SLOTS; ++slot) {
      const std::int32_t first = record.entry(month, slot);
      if (first == NO_NOTE) continue;
      const int day = slots.slot_day[slot];
      if (day > 0 && day <= slots.month_length[month]) continue;
      if (day != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "index.n$t: %04d-%02d (%s slot %d) has notes but names no day of the "
                      "month; they are listed without a day",
                      year, month + 1, MONTH_ABBREVIATIONS[month], slot);
        warn(text);
      }
      if (filter.day != 0) continue;
      if (!walk_day(year, month, 0, slot, first)) return false;
    }
    for (int day = 1; day <= slots.month_length[month]; ++day) {
      const int slot = slots.day_slot[day];
      if (slot < 0 || !day_wanted(day)) continue;
      const std::int32_t first = record.entry(month, slot);
      if (first == NO_NOTE) continue;
      if (!walk_day(year, month, day, slot, first)) return false;
    }
    return true;
  }

  YearTable table;

  void run() {
    if (result.status = scan_index(files, table, nullptr); !result.status.ok()) return;
    if (table.duplicates > 0)
      warn("index.n$t: " + std::to_string(table.duplicates) +
           " record(s) repeat a year; the calendar reads only the first, and so does this list");
    if (table.out_of_range > 0)
      warn("index.n$t: " + std::to_string(table.out_of_range) +
           " record(s) name a year outside 1985-2985 and are skipped");
    files.take_links();
    if (files.links() > 0) {
      // At most one entry a record: a sound file's chains share no note.
      plan.reserve(files.links());
      planning = true;
      list_years();  // a read that fails here fails again below, where it counts
      planning = false;
      plan_chains();
      result.status = {};
      for (std::size_t k = 0; k < LOOKAHEAD && k < plan.size(); ++k) files.prefetch_note(plan[k]);
    }
    list_years();
  }

  bool list_years() {
    NoteIndexRecord record;
    YearSlots slots;
    for (int year = NOTE_FIRST_YEAR; year <= NOTE_LAST_YEAR; ++year) {
      const std::int32_t number = table.record_of(year);
      if (number < 0 || (filter.year != 0 && filter.year != year)) continue;
      if (result.status = files.read_index_record(number, record); !result.status.ok()) return false;
      year_slots_of(year, slots);
      for (int month = 0; month < NOTE_MONTHS; ++month) {
        if (month_wanted(month) && !list_month(year, month, record, slots)) return false;
      }
    }
    return true;
  }
};

}  // namespace

ListingResult list_notes(NoteScanFiles& files, const NoteFilter& filter, NoteSink& sink,
                         std::ostream& err) {
  Lister lister(files, filter, sink, err);
  lister.run();
  return lister.result;
}

std::string note_date_label(int year, int month, int day) {
  std::string text;
  append_note_date_label(text, year, month, day);
  return text;
}

void append_note_date_label(std::string& out, int year, int month, int day) {
  append_decimal(out, year, 4);
  out += '-';
  append_decimal(out, month, 2);
  if (day == 0) return;
  out += '-';
  append_decimal(out, day, 2);
}

void year_slots_of(int year, YearSlots& slots) {
  YearGrid grid;
  build_year_grid(static_cast<std::int16_t>(year), grid);
  map_year_slots(grid, slots);
}

std::string chain_end_text(const ChainWalk& walk, const NoteScanFiles& files) {
  const std::string from = walk.bad_pointer_from() < 0
                               ? std::string("the index entry")
                               : "the note at offset " + std::to_string(walk.bad_pointer_from());
  const std::string to = std::to_string(walk.bad_pointer());
  const std::string lost = walk.bad_pointer_from() < 0 ? "the day's notes cannot be reached"
                                                       : "the day's later notes cannot be reached";
  switch (walk.end()) {
    case ChainEnd::out_of_bounds:
      return from + " points to offset " + to + ", outside notes.d$t (" +
             std::to_string(files.notes_bytes()) + " bytes); " + lost;
    case ChainEnd::off_boundary:
      return from + " points to a note at offset " + to + ", not on a record boundary; " + lost;
    case ChainEnd::backwards:
      return from + " points back to offset " + to +
             ", an earlier note of another chain; the walk stops there";
    case ChainEnd::loop:
      return from + " points back to offset " + to +
             " on its own chain, a loop; the walk stops there";
    case ChainEnd::read_failed:
      return "notes.d$t could not be read at offset " + to;
    case ChainEnd::walking:
    case ChainEnd::last_note:
      break;
  }
  return "the chain is whole";
}
