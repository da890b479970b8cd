#include "notes_tool/note_listing.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "calendar/year_build.hpp"
#include "notes_tool/note_text.hpp"
#include "notes/note_writes.hpp"

namespace {

// How many notes ahead of the one being put out the listing asks for. The
// notes of a day lie scattered over the file, so each read would otherwise
// wait for memory; with the next ones on their way, the waits overlap.
constexpr std::size_t LOOKAHEAD = 24;

// The order of reads, worked out over the link table alone when the note file
// is held whole: each chain as the record numbers of its notes, the last one
// marked, or one entry saying that the chain is walked note by note.
constexpr std::uint32_t LAST_OF_CHAIN = 0x80000000u;
constexpr std::uint32_t WALK_PLAINLY = 0xFFFFFFFFu;

std::size_t entry_offset(std::uint32_t entry) {
  return static_cast<std::size_t>(entry & ~LAST_OF_CHAIN) * NOTE_RECORD_SIZE;
}

struct Lister {
  Lister(NoteScanFiles& files_, const NoteFilter& filter_, NoteSink& sink_, std::ostream& err_)
      : files(files_), filter(filter_), sink(sink_), err(err_) {}

  NoteScanFiles& files;
  const NoteFilter& filter;
  NoteSink& sink;
  std::ostream& err;
  ListingResult result{};
  // A first pass over the days follows each chain through the link table
  // (planning), as far as every pointer on it is one that the chain walk
  // follows to a note held in memory, and puts its notes into order. The
  // listing pass then reads the notes in that order, each asked for LOOKAHEAD
  // notes before it is needed, and walks any other chain with ChainWalk, which
  // then meets the same pointers and says what is wrong with them.
  bool planning = false;
  std::span<std::uint32_t> order;
  std::size_t planned = 0;  // entries of order made in the first pass
  std::size_t taken = 0;    // entries of order used in the listing pass
  std::size_t limit = 0;    // bytes of the file a planned note lies within
  bool plan_full = false;   // no room left: the chains from here on are not planned

  void warn(const std::string& text) {
    if (planning) return;
    err << TOOL_NAME << ": " << text << '\n';
    result.damaged = true;
  }

  // Puts the notes of the chain from first into order, or WALK_PLAINLY when a
  // pointer on it is not one to a later whole note held in memory. False when
  // order is full; the chains from there on are walked note by note.
  bool plan_chain(std::int32_t first) {
    const std::span<const std::int32_t> links = files.link_table();
    constexpr auto size = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
    const auto held = static_cast<std::int64_t>(limit);
    const std::size_t start = planned;
    std::int64_t at = first;
    if (at >= 0 && at % size == 0 && at + size <= held) {
      for (;;) {
        if (planned == order.size()) {
          planned = start;
          return false;
        }
        const auto number = static_cast<std::uint32_t>(at / size);
        const std::int64_t next = links[number];
        if (next == 0) {
          order[planned++] = number | LAST_OF_CHAIN;
          return true;
        }
        order[planned++] = number;
        if (next <= at || next % size != 0 || next + size > held) break;
        at = next;
      }
    }
    planned = start;
    if (planned == order.size()) return false;
    order[planned++] = WALK_PLAINLY;
    return true;
  }

  // Asks for the note of order[k], for the first notes of the listing.
  void prefetch_entry(std::size_t k) const {
    if (k < planned && order[k] != WALK_PLAINLY)
      files.prefetch_note(static_cast<std::int32_t>(entry_offset(order[k])));
  }

  void take(const ListedNote& listed) {
    if (sink.wants_empty_notes() || !note_is_empty(listed.record)) {
      sink.note(listed);
      ++result.notes;
    }
  }

  // Lists the planned chain that starts at order[taken], when it is the one
  // from first; false when the plan has nothing for this chain.
  bool list_planned(ListedNote& listed, std::int32_t first) {
    if (taken >= planned || order[taken] == WALK_PLAINLY) {
      if (taken < planned) ++taken;
      return false;
    }
    // The index may have changed between the two passes: the plan stands for
    // a chain only from its own first note; past a difference, it is dropped.
    if (entry_offset(order[taken]) != static_cast<std::size_t>(first)) {
      taken = planned;
      return false;
    }
    const std::uint8_t* const whole = files.whole_bytes();
    for (;;) {
      // Written out here: a function of prefetches alone does nothing else,
      // and the compiler may drop its calls.
      if (const std::size_t ahead = taken + LOOKAHEAD; ahead < planned && order[ahead] != WALK_PLAINLY) {
        // Every cache line of the record: its 179 bytes may span four.
        const std::uint8_t* const note = whole + entry_offset(order[ahead]);
        __builtin_prefetch(note);
        __builtin_prefetch(note + 64);
        __builtin_prefetch(note + 128);
        __builtin_prefetch(note + NOTE_RECORD_SIZE - 1);
      }
      const std::uint32_t entry = order[taken++];
      const std::size_t offset = entry_offset(entry);
      const auto* const lines = reinterpret_cast<const char*>(whole + offset + NOTE_LINES_OFFSET);
      if (sink.may_take(lines)) {
        decode_note_record(whole + offset, listed.record);
        listed.offset = static_cast<std::int32_t>(offset);
        listed.stored_lines = lines;
        take(listed);
      }
      ++listed.position;
      if (entry & LAST_OF_CHAIN) return true;
    }
  }

  bool walk_day(int year, int month, int day, int slot, std::int32_t first) {
    if (planning) {
      if (!plan_full && !plan_chain(first)) plan_full = true;
      return true;
    }
    ListedNote listed;
    listed.year = year;
    listed.month = month + 1;
    listed.day = day;
    listed.slot = slot;
    if (list_planned(listed, first)) return true;
    ChainWalk walk(files, first);
    while (walk.next(listed.record, listed.offset)) {
      if (sink.may_take(listed.record.lines.data())) take(listed);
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
  // Each year's slot layout, worked out once for both passes.
  std::vector<YearSlots> layouts;
  std::array<std::int16_t, NOTE_YEAR_COUNT> layout_of = [] {
    std::array<std::int16_t, NOTE_YEAR_COUNT> none;
    none.fill(-1);
    return none;
  }();

  const YearSlots& slots_of(int year) {
    std::int16_t& at = layout_of[static_cast<std::size_t>(year - NOTE_FIRST_YEAR)];
    if (at < 0) {
      at = static_cast<std::int16_t>(layouts.size());
      year_slots_of(year, layouts.emplace_back());
    }
    return layouts[static_cast<std::size_t>(at)];
  }

  void run() {
    if (result.status = scan_index(files, table, nullptr); !result.status.ok()) return;
    if (table.duplicates > 0)
      warn("index.n$t: " + std::to_string(table.duplicates) +
           " record(s) repeat a year; the calendar reads only the first, and so does this list");
    if (table.out_of_range > 0)
      warn("index.n$t: " + std::to_string(table.out_of_range) +
           " record(s) name a year outside 1985-2985 and are skipped");
    files.take_links();
    if (!files.link_table().empty()) {
      // The order takes at most NOTE_WALK_ENTRIES_PER_RECORD entries a record
      // held; chains past that are walked note by note.
      order = files.walk_room();
      limit = std::min(files.whole_len(), static_cast<std::size_t>(files.notes_bytes()));
      planning = true;
      list_years();  // a read that fails here fails again below, where it counts
      planning = false;
      result.status = {};
      for (std::size_t k = 0; k < LOOKAHEAD; ++k) prefetch_entry(k);
    }
    list_years();
  }

  bool list_years() {
    NoteIndexRecord record;
    for (int year = NOTE_FIRST_YEAR; year <= NOTE_LAST_YEAR; ++year) {
      const std::int32_t number = table.record_of(year);
      if (number < 0 || (filter.year != 0 && filter.year != year)) continue;
      if (result.status = files.read_index_record(number, record); !result.status.ok()) return false;
      const YearSlots& slots = slots_of(year);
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
