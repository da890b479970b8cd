#include "notes_tool/note_listing.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <new>
#include <span>
#include <vector>

#include "calendar/year_build.hpp"
#include "notes_tool/note_text.hpp"
#include "notes_tool/ordered_parts.hpp"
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

// A chain's day in one entry: year - NOTE_FIRST_YEAR (10 bits), month 0-11,
// day 0-31, slot 0-41.
std::uint32_t pack_day(int year, int month, int day, int slot) {
  return static_cast<std::uint32_t>(year - NOTE_FIRST_YEAR) << 15 |
         static_cast<std::uint32_t>(month) << 11 | static_cast<std::uint32_t>(day) << 6 |
         static_cast<std::uint32_t>(slot);
}

void unpack_day(std::uint32_t packed, ListedNote& listed) {
  listed.year = NOTE_FIRST_YEAR + static_cast<int>(packed >> 15);
  listed.month = static_cast<int>(packed >> 11 & 15) + 1;
  listed.day = static_cast<int>(packed >> 6 & 31);
  listed.slot = static_cast<int>(packed & 63);
}

void take_note(const ListedNote& listed, NoteSink& sink, std::int64_t& notes) {
  if (sink.wants_empty_notes() || !note_is_empty(listed.record)) {
    sink.note(listed);
    ++notes;
  }
}

// Lists the planned notes from order[at] to the end of their chain, or to
// order[end] when that comes first, from the file held whole; returns where
// it stopped. listed holds the chain's day and the note's place in it.
std::size_t list_chain_part(std::span<const std::uint32_t> order, const std::uint8_t* whole,
                            std::size_t at, std::size_t end, ListedNote& listed, NoteSink& sink,
                            std::int64_t& notes) {
  while (at < end) {
    if (const std::size_t ahead = at + LOOKAHEAD; ahead < order.size() && order[ahead] != WALK_PLAINLY)
      prefetch_note_lines(whole + entry_offset(order[ahead]));
    const std::uint32_t entry = order[at++];
    const std::size_t offset = entry_offset(entry);
    const auto* const lines = reinterpret_cast<const char*>(whole + offset + NOTE_LINES_OFFSET);
    if (sink.may_take(lines)) {
      decode_note_record(whole + offset, listed.record);
      listed.offset = static_cast<std::int32_t>(offset);
      listed.stored_lines = lines;
      take_note(listed, sink, notes);
    }
    ++listed.position;
    if (entry & LAST_OF_CHAIN) break;
  }
  return at;
}

// Bytes a part's block has room for at first, per note: more than most
// notes take in any form, so that a block seldom has to grow while threads
// are running.
constexpr std::size_t PART_ROOM_PER_NOTE = 1024;

// The listing of a plan cut into parts of part_notes entries of its order,
// each formatted by a part sink into a slot's block. The parts may be made
// while the plan is still being made: the order's first entries() entries
// and the days of its first chains() chains are final.
class SpreadListing : public OrderedParts {
 public:
  SpreadListing(std::span<const std::uint32_t> order, const std::uint8_t* whole,
                std::size_t part_notes, std::size_t slots, NoteSink& sink)
      : order_(order), whole_(whole), part_notes_(part_notes), sink_(sink) {
    // All the memory the parts are made in is taken here, before any thread
    // starts: a block of the usual room for its part, which the pages its
    // part writes make real, and the slot's sink, kept from part to part.
    slots_.reserve(slots);
    for (std::size_t k = 0; k < slots; ++k) {
      Slot& slot = *slots_.emplace_back(std::make_unique<Slot>(part_notes * PART_ROOM_PER_NOTE));
      slot.sink = sink.part_sink(slot.block);
    }
  }

  // Takes more of the plan: its first entries entries, chains chains.
  void extend(std::size_t entries, std::size_t chains) {
    chains_.store(chains, std::memory_order_release);
    entries_.store(entries, std::memory_order_release);
  }
  // The parts the plan's final entries make; the last one may be short.
  std::size_t parts(std::size_t entries) const { return (entries + part_notes_ - 1) / part_notes_; }
  // The parts that the first entries entries fill.
  std::size_t full_parts(std::size_t entries) const { return entries / part_notes_; }
  std::int64_t notes() const { return put_notes_; }

  void make(std::size_t part, std::size_t slot) override {
    const std::size_t chains = chains_.load(std::memory_order_acquire);
    const std::span<const std::uint32_t> order = order_.first(entries_.load(std::memory_order_acquire));
    slots_[slot]->block.clear();
    NoteSink& part_sink = *slots_[slot]->sink;
    std::size_t at = part * part_notes_;
    const std::size_t end = std::min(at + part_notes_, order.size());
    for (std::size_t k = at; k < std::min(at + LOOKAHEAD, end); ++k)
      prefetch_note_lines(whole_ + entry_offset(order[k]));
    // The chain the part begins in: the last one to start at or before it.
    std::size_t chain = first_chain_after(at, chains) - 1;
    std::int64_t notes = 0;
    ListedNote listed;
    while (at < end) {
      unpack_day(day_of(chain), listed);
      listed.position = static_cast<std::int64_t>(at - start_of(chain));
      at = list_chain_part(order, whole_, at, end, listed, part_sink, notes);
      ++chain;
    }
    part_sink.end_part();
    slots_[slot]->notes = notes;
  }

  bool put(std::size_t /*part*/, std::size_t slot) override {
    put_notes_ += slots_[slot]->notes;
    return sink_.put_part(slots_[slot]->block.held());
  }

 private:
  // As the Lister keeps them, two entries a chain at the back of the order.
  std::uint32_t day_of(std::size_t chain) const { return order_[order_.size() - 2 * chain - 2]; }
  std::size_t start_of(std::size_t chain) const { return order_[order_.size() - 2 * chain - 1]; }
  std::size_t first_chain_after(std::size_t at, std::size_t chains) const {
    std::size_t low = 0, high = chains;  // chains from high on start after at
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (start_of(mid) <= at) low = mid + 1;
      else high = mid;
    }
    return low;
  }

  std::span<const std::uint32_t> order_;  // all of the walk's room
  const std::uint8_t* whole_;
  std::size_t part_notes_;
  NoteSink& sink_;
  std::atomic<std::size_t> entries_{0};
  std::atomic<std::size_t> chains_{0};
  // A part's bytes and the notes it handed on. Each slot is written on
  // every note by the thread making its part: it has cache lines of its own.
  struct alignas(64) Slot {
    explicit Slot(std::size_t capacity) : block(capacity) {}
    OutputBlock block;
    std::unique_ptr<NoteSink> sink;  // writes into block
    std::int64_t notes = 0;
  };
  std::vector<std::unique_ptr<Slot>> slots_;
  std::int64_t put_notes_ = 0;
};

struct Lister {
  Lister(NoteScanFiles& files_, const NoteFilter& filter_, NoteSink& sink_, std::ostream& err_,
         const ListingThreads& threads_)
      : files(files_), filter(filter_), sink(sink_), err(err_), threads(threads_) {}

  NoteScanFiles& files;
  const NoteFilter& filter;
  NoteSink& sink;
  std::ostream& err;
  const ListingThreads& threads;
  ListingResult result{};
  // A first pass over the days follows each chain through the link table
  // (planning), as far as every pointer on it is one that the chain walk
  // follows to a note held in memory, and puts its notes into order. The
  // listing pass then reads the notes in that order, each asked for LOOKAHEAD
  // notes before it is needed, and walks any other chain with ChainWalk, which
  // then meets the same pointers and says what is wrong with them. When the
  // plan covers every chain and met nothing to warn of, the listing pass is
  // the plan read in order, and threads may format it in parts instead.
  bool planning = false;
  std::span<std::uint32_t> order;
  std::size_t planned = 0;  // entries of order made in the first pass
  std::size_t taken = 0;    // entries of order used in the listing pass
  std::size_t limit = 0;    // bytes of the file a planned note lies within
  bool plan_full = false;   // no room left: the chains from here on are not planned
  std::size_t room = 0;     // entries of order the plan may take
  // For a listing spread over threads, each planned chain's day, two entries
  // at the back of order: its day packed by pack_day, and where it starts in
  // order, chain 0 last. They give way to the plan when it needs their room.
  bool days_kept = true;
  std::size_t chains = 0;

  void drop_days() {
    give_up_spread();
    days_kept = false;
    room = order.size();
  }

  // The listing spread over threads, begun with the plan (a filtered one once
  // the plan is long enough): its parts are made as the plan is made, and put
  // out once the plan is whole and sound.
  std::unique_ptr<SpreadListing> spread;
  std::unique_ptr<OrderedPartMakers> makers;
  std::size_t offered = 0;      // parts the makers may make
  std::size_t offer_batch = 0;  // parts offered at a time: one for each thread
  bool spread_tried = false;    // begin_spread() has been called

  void give_up_spread() {
    makers.reset();  // the parts being made are done first
    spread.reset();
  }

  // Begins a spread listing when the sink can take part and the file has
  // enough notes for it.
  void begin_spread() {
    spread_tried = true;
    unsigned count = threads.threads;
    if (count == 0) count = std::min(usable_processors(), LISTING_THREAD_CAP);
    if (count < 2 || threads.part_notes == 0 || files.link_table().size() < threads.min_notes)
      return;
    // The parts' memory is more than the listing on one thread needs: when it
    // cannot be had (an address-space limit), the listing stays on one thread.
    try {
      OutputBlock probe;
      if (!sink.part_sink(probe)) return;
      const std::size_t slots = count * LISTING_RING_PER_THREAD;
      spread = std::make_unique<SpreadListing>(order, files.whole_bytes(), threads.part_notes,
                                               slots, sink);
      makers = std::make_unique<OrderedPartMakers>(*spread, count, slots);
    } catch (const std::bad_alloc&) {
      give_up_spread();
      return;
    }
    offer_batch = count;
  }

  // Puts out the spread listing; false when there is none, as the plan met
  // something that only the listing pass says as it should.
  bool end_spread() {
    if (!spread) return false;
    if (!result.status.ok() || plan_full || !days_kept || planned == 0 ||
        planned < threads.min_notes) {
      give_up_spread();
      return false;
    }
    spread->extend(planned, chains);
    result.parts = spread->parts(planned);
    makers->put_all(result.parts);
    result.notes = spread->notes();
    give_up_spread();
    return true;
  }

  void warn(const std::string& text) {
    if (planning) {
      // Only the listing pass says it, between the notes where it belongs.
      drop_days();
      return;
    }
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
        if (planned == room) {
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
    if (planned == room) return false;
    order[planned++] = WALK_PLAINLY;
    return true;
  }

  // Plans the chain of a day from first, and keeps its day while it can.
  void plan_day(int year, int month, int day, int slot, std::int32_t first) {
    if (plan_full) return;
    const std::size_t start = planned;
    bool fits = plan_chain(first);
    if (!fits && days_kept) {
      drop_days();
      fits = plan_chain(first);
    }
    if (!fits) {
      plan_full = true;
      return;
    }
    // A chain walked note by note cannot be spread.
    if (order[start] == WALK_PLAINLY) drop_days();
    if (!days_kept) return;
    if (room - planned < 2) {
      drop_days();
      return;
    }
    room -= 2;
    order[room] = pack_day(year, month, day, slot);
    order[room + 1] = static_cast<std::uint32_t>(start);
    ++chains;
    // A filtered listing mostly plans fewer notes than the spread needs: it is
    // begun only once the plan has that many, and takes the parts planned so far.
    if (!spread_tried && planned >= threads.min_notes) begin_spread();
    if (spread && spread->full_parts(planned) >= offered + offer_batch) {
      offered = spread->full_parts(planned);
      spread->extend(planned, chains);
      makers->offer(offered);
    }
  }

  // Asks for the note of order[k], for the first notes of the listing.
  void prefetch_entry(std::size_t k) const {
    if (k < planned && order[k] != WALK_PLAINLY)
      files.prefetch_note(static_cast<std::int32_t>(entry_offset(order[k])));
  }

  void take(const ListedNote& listed) { take_note(listed, sink, result.notes); }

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
    taken = list_chain_part(order.first(planned), files.whole_bytes(), taken, planned, listed,
                            sink, result.notes);
    return true;
  }

  bool walk_day(int year, int month, int day, int slot, std::int32_t first) {
    if (planning) {
      plan_day(year, month, day, slot, first);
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
      room = order.size();
      limit = std::min(files.whole_len(), static_cast<std::size_t>(files.notes_bytes()));
      planning = true;
      // The whole file is listed: the parts begin with the plan.
      if (filter.year == 0 && filter.month == 0 && filter.day == 0) begin_spread();
      list_years();  // a read that fails here fails again below, where it counts
      planning = false;
      if (end_spread()) return;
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
                         std::ostream& err, const ListingThreads& threads) {
  Lister lister(files, filter, sink, err, threads);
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
