#include "notes_tool/note_listing.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <atomic>
#include <cstdio>
#include <functional>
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

// Whether a whole note starts at offset within the first limit bytes: one a
// plan may follow a pointer to.
bool note_within(std::int64_t offset, std::int64_t limit) {
  constexpr auto size = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
  return offset >= 0 && offset % size == 0 && offset + size <= limit;
}

// How the planning of a chain ended.
enum class Planned { whole, walk_plainly, no_room };

// Puts the record numbers of the chain from first into order from at on, its
// last one marked, when every pointer on it leads to a later whole note within
// the first held bytes; at then follows them. Otherwise at stays where it was.
Planned plan_chain_order(std::span<const std::int32_t> links, std::size_t held, std::int32_t first,
                         std::span<std::uint32_t> order, std::size_t& at) {
  constexpr auto size = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
  const auto limit = static_cast<std::int64_t>(held);
  std::int64_t offset = first;
  if (!note_within(offset, limit)) return Planned::walk_plainly;
  for (std::size_t k = at;;) {
    if (k == order.size()) return Planned::no_room;
    const auto number = static_cast<std::uint32_t>(offset / size);
    const std::int64_t next = links[number];
    if (next == 0) {
      order[k++] = number | LAST_OF_CHAIN;
      at = k;
      return Planned::whole;
    }
    order[k++] = number;
    if (next <= offset || !note_within(next, limit)) return Planned::walk_plainly;
    offset = next;
  }
}

// The days of a spread listing, two entries a chain in listing order: the
// chain's day packed by pack_day, then its first note. An entry marked
// SAY_DAYLESS stands for the warning that a slot with notes names no day,
// said where the listing meets it; its second entry is NO_NOTE.
constexpr std::uint32_t SAY_DAYLESS = 0x80000000u;

// Bytes a part's block has room for at first, per note: more than most
// notes take in any form, so that a block seldom has to grow while threads
// are running.
constexpr std::size_t PART_ROOM_PER_NOTE = 1024;

// What a part is made in: its plan, bytes and notes. Each slot is written on
// every note by the thread making its part: it has cache lines of its own.
struct alignas(64) PartSlot {
  PartSlot(std::size_t capacity, std::size_t plan)
      : block(capacity), order_room(std::make_unique_for_overwrite<std::uint32_t[]>(plan)),
        order(order_room.get(), plan) {}
  OutputBlock block;
  // The plan's room, left untouched until a part is planned in it, by the
  // thread that makes the part.
  std::unique_ptr<std::uint32_t[]> order_room;
  std::span<std::uint32_t> order;
  std::unique_ptr<NoteSink> sink;  // writes into block
  std::int64_t notes = 0;
  bool made = false;
  bool broken = false;  // a part failed for want of memory: the sink is not to be trusted
};

// The slots of a spread listing, two for each thread that makes parts, all taken before any
// thread starts: a block of the usual room for a part, which the pages its
// part writes make real, the room of its plan, and the slot's sink, kept from
// part to part.
std::vector<std::unique_ptr<PartSlot>> part_slots(std::size_t count, std::size_t part_notes,
                                                  const NoteSink& sink) {
  std::vector<std::unique_ptr<PartSlot>> slots;
  slots.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    PartSlot& slot = *slots.emplace_back(
        std::make_unique<PartSlot>(part_notes * PART_ROOM_PER_NOTE, listing_part_room(part_notes)));
    slot.sink = sink.part_sink(slot.block);
  }
  return slots;
}

// A listing cut into parts of whole days, each planned over the link table
// and formatted by a part sink into a slot's block on any thread. A part the
// threads cannot make as one thread would (a chain with a pointer the plan
// does not follow, a warning to say, more notes than its slot's plan holds)
// is listed plainly in its turn by the thread that puts the parts out.
class DayParts : public OrderedParts {
 public:
  using ListPlainly = std::function<bool(std::span<const std::uint32_t>)>;

  DayParts(std::span<const std::uint32_t> days, std::size_t days_per_part,
           const NoteScanFiles& files, std::size_t held,
           std::span<const std::unique_ptr<PartSlot>> slots, NoteSink& sink,
           ListPlainly list_plainly)
      : days_(days), links_(files.link_table()), whole_(files.whole_bytes()), held_(held),
        slots_(slots), sink_(sink), list_plainly_(std::move(list_plainly)) {
    // Nothing goes out before the first part is made, and the threads make
    // the first parts all at once: they grow from a fraction of a part to a
    // whole one, so that the writing starts early and each is made about when
    // the one before it is out.
    const std::size_t ramp = std::max<std::size_t>(1, slots.size() / 2);
    for (std::size_t at = 0, part = 0; at < days_.size(); ++part) {
      starts_.push_back(at);
      const std::size_t days_in =
          part < ramp ? std::max<std::size_t>(1, days_per_part * (part + 1) / ramp) : days_per_part;
      at += 2 * days_in;
    }
    starts_.push_back(days_.size());
  }

  std::size_t parts() const { return starts_.size() - 1; }
  // Parts made by the threads, and the notes they handed on, once put out.
  std::size_t made() const { return made_; }
  std::int64_t notes() const { return put_notes_; }

  void make(std::size_t part, std::size_t slot) override {
    PartSlot& s = *slots_[slot];
    s.made = false;
    if (s.broken) return;
    // A block that cannot grow (an address-space limit) leaves its part, and
    // the sink what it held of it: the slot's parts are listed plainly from here on.
    try {
      make_in(part, s);
    } catch (const std::bad_alloc&) {
      s.broken = true;
    }
  }

  bool put(std::size_t part, std::size_t slot) override {
    const PartSlot& s = *slots_[slot];
    if (!s.made) return list_plainly_(days_of(part));
    ++made_;
    put_notes_ += s.notes;
    return sink_.put_part(s.block.held());
  }

 private:
  void make_in(std::size_t part, PartSlot& s) {
    s.notes = 0;
    s.block.clear();
    const std::span<const std::uint32_t> days = days_of(part);
    if (!chains_fit(days, s.order.size())) return;
    // The links the plan follows are near at hand now.
    std::size_t planned = 0;
    for (std::size_t k = 0; k < days.size(); k += 2)
      plan_chain_order(links_, held_, static_cast<std::int32_t>(days[k + 1]), s.order, planned);
    const std::span<const std::uint32_t> order(s.order.data(), planned);
    for (std::size_t k = 0; k < std::min(LOOKAHEAD, planned); ++k)
      prefetch_note_lines(whole_ + entry_offset(order[k]));
    ListedNote listed;
    std::size_t at = 0;
    for (std::size_t k = 0; k < days.size(); k += 2) {
      unpack_day(days[k], listed);
      listed.position = 0;
      at = list_chain_part(order, whole_, at, planned, listed, *s.sink, s.notes);
    }
    s.sink->end_part();
    s.made = true;
  }

  // Whether every chain of days is planned whole, within room entries. The
  // chains are followed several at once: each step waits on memory, and the
  // waits of different chains overlap.
  bool chains_fit(std::span<const std::uint32_t> days, std::size_t room) const {
    constexpr auto size = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
    const auto limit = static_cast<std::int64_t>(held_);
    constexpr std::size_t AT_ONCE = 8;
    constexpr std::int64_t IDLE = INT64_MIN;  // a cursor with no chain left to follow
    std::array<std::int64_t, AT_ONCE> at{};
    std::size_t walking = 0, next_day = 0, notes = 0;
    // Sets cursor on the next chain; false when that is a warning.
    const auto start = [&](std::int64_t& cursor) {
      cursor = IDLE;
      if (next_day == days.size()) return true;
      if (days[next_day] & SAY_DAYLESS) return false;
      cursor = static_cast<std::int32_t>(days[next_day + 1]);
      next_day += 2;
      ++walking;
      return true;
    };
    for (std::int64_t& cursor : at)
      if (!start(cursor)) return false;
    while (walking > 0) {
      for (std::int64_t& cursor : at) {
        if (cursor == IDLE) continue;
        if (!note_within(cursor, limit) || ++notes > room) return false;
        const std::int64_t next = links_[static_cast<std::size_t>(cursor / size)];
        if (next != 0) {
          if (next <= cursor) return false;
          cursor = next;
          continue;
        }
        --walking;
        if (!start(cursor)) return false;
      }
    }
    return true;
  }

  std::span<const std::uint32_t> days_of(std::size_t part) const {
    return days_.subspan(starts_[part], starts_[part + 1] - starts_[part]);
  }

  std::span<const std::uint32_t> days_;
  std::vector<std::size_t> starts_;  // where each part starts in days_, and the end
  std::span<const std::int32_t> links_;
  const std::uint8_t* whole_;
  std::size_t held_;  // bytes of the file a planned note lies within
  std::span<const std::unique_ptr<PartSlot>> slots_;
  NoteSink& sink_;
  ListPlainly list_plainly_;
  std::size_t made_ = 0;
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
  std::size_t limit = 0;  // bytes of the file a planned note lies within

  // The passes over the days. When the note file is held whole, a listing
  // spread over threads first gathers the days in order, then cuts them into
  // parts (DayParts). On one thread, a first pass follows each chain through
  // the link table (planning), as far as every pointer on it is one that the
  // chain walk follows to a note held in memory, and puts its notes into
  // order. The listing pass then reads the notes in that order, each asked for
  // LOOKAHEAD notes before it is needed, and walks any other chain with
  // ChainWalk, which then meets the same pointers and says what is wrong with
  // them.
  enum class Pass { gather, plan, list };
  Pass pass = Pass::list;
  std::span<std::uint32_t> order;
  std::size_t planned = 0;  // entries of order made in the first pass
  std::size_t taken = 0;    // entries of order used in the listing pass
  bool plan_full = false;   // no room left: the chains from here on are not planned
  std::span<std::uint32_t> days;  // the days gathered, as DayParts takes them
  std::size_t gathered = 0;       // entries of days
  bool days_full = false;

  void warn(const std::string& text) {
    // Only the listing pass says it, between the notes where it belongs.
    if (pass != Pass::list) return;
    sink.flush();
    err << TOOL_NAME << ": " << text << '\n';
    result.damaged = true;
  }

  void gather(std::uint32_t day, std::int32_t first) {
    if (days.size() - gathered < 2) {
      days_full = true;
      return;
    }
    days[gathered++] = day;
    days[gathered++] = static_cast<std::uint32_t>(first);
  }

  // Puts the notes of the chain from first into order, or WALK_PLAINLY when a
  // pointer on it is not one to a later whole note held in memory. Once order
  // is full, the chains from there on are walked note by note.
  void plan_day(std::int32_t first) {
    if (plan_full) return;
    switch (plan_chain_order(files.link_table(), limit, first, order, planned)) {
      case Planned::whole:
        return;
      case Planned::walk_plainly:
        if (planned < order.size()) {
          order[planned++] = WALK_PLAINLY;
          return;
        }
        break;
      case Planned::no_room:
        break;
    }
    plan_full = true;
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
    switch (pass) {
      case Pass::gather:
        gather(pack_day(year, month, day, slot), first);
        return true;
      case Pass::plan:
        plan_day(first);
        return true;
      case Pass::list:
        break;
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

  void say_dayless_slot(int year, int month, int slot) {
    if (pass == Pass::gather) {
      gather(pack_day(year, month, 0, slot) | SAY_DAYLESS, NO_NOTE);
      return;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "index.n$t: %04d-%02d (%s slot %d) has notes but names no day of the "
                  "month; they are listed without a day",
                  year, month + 1, MONTH_ABBREVIATIONS[month], slot);
    warn(text);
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
      if (day != 0) say_dayless_slot(year, month, slot);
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

  // Lists gathered days in the listing pass, as a part that the threads could
  // not make.
  bool list_days_plainly(std::span<const std::uint32_t> part) {
    ListedNote day;
    for (std::size_t k = 0; k < part.size(); k += 2) {
      unpack_day(part[k] & ~SAY_DAYLESS, day);
      if (part[k] & SAY_DAYLESS) say_dayless_slot(day.year, day.month - 1, day.slot);
      else if (!walk_day(day.year, day.month - 1, day.day, day.slot,
                         static_cast<std::int32_t>(part[k + 1])))
        return false;
    }
    return sink.put_part({});
  }

  // The notes on the gathered days as far as their pointers lead forward,
  // counted up to most.
  std::size_t count_gathered_notes(std::size_t most) const {
    const std::span<const std::int32_t> links = files.link_table();
    constexpr auto size = static_cast<std::int64_t>(NOTE_RECORD_SIZE);
    const auto held = static_cast<std::int64_t>(limit);
    std::size_t count = 0;
    for (std::size_t k = 0; k < gathered && count < most; k += 2) {
      std::int64_t at = static_cast<std::int32_t>(days[k + 1]);
      while (count < most && note_within(at, held)) {
        ++count;
        const std::int64_t next = links[static_cast<std::size_t>(at / size)];
        if (next <= at) break;
        at = next;
      }
    }
    return count;
  }

  // The threads of a spread listing, started before the note file is read
  // when it may be spread, so that they are ready once it is.
  std::unique_ptr<OrderedPartMakers> makers;
  std::vector<std::unique_ptr<PartSlot>> slots;

  void stop_threads() {
    makers.reset();
    slots.clear();
  }

  void start_threads() {
    unsigned count = threads.threads;
    if (count == 0)
      count = std::min(usable_processors(),
                       sink.writes_wide() ? LISTING_WIDE_THREAD_CAP : LISTING_THREAD_CAP);
    const std::int64_t records = files.notes_bytes() / static_cast<std::int64_t>(NOTE_RECORD_SIZE);
    if (count < 2 || threads.part_notes == 0 || records <= 0 ||
        static_cast<std::size_t>(records) < threads.min_notes ||
        files.notes_bytes() > static_cast<std::int64_t>(NOTE_CACHE_BYTES))
      return;
    // The threads' memory is more than the listing on one thread needs: when
    // it cannot be had (an address-space limit), the listing stays on one
    // thread. The parts' memory is taken first, as the threads' stacks stay
    // taken once they have run.
    try {
      OutputBlock probe;
      if (!sink.part_sink(probe)) return;
      slots = part_slots(OrderedPartMakers::slots_for(count), threads.part_notes, sink);
      // Room for every year's layout, so that the thread working them out
      // takes no memory of its own.
      layouts.reserve(static_cast<std::size_t>(table.years));
      // The days' slot layouts are worked out while the note file is read;
      // those left undone then, for want of memory, are worked out as needed.
      makers = std::make_unique<OrderedPartMakers>(count, [this] {
        try {
          lay_out_years();
        } catch (const std::bad_alloc&) {
        }
      });
    } catch (const std::bad_alloc&) {
    }
    if (!makers || !makers->helped()) stop_threads();
  }

  void lay_out_years() {
    for (int year = NOTE_FIRST_YEAR; year <= NOTE_LAST_YEAR; ++year)
      if (table.record_of(year) >= 0 && (filter.year == 0 || filter.year == year)) slots_of(year);
  }

  // Lists the days in parts over threads when the sink has a part form and
  // there are notes enough; false, having put out nothing, when it does not.
  bool list_spread() {
    const std::size_t records = files.link_table().size();
    if (!makers || records < threads.min_notes) return false;
    makers->wait_before();
    days = files.walk_room();
    pass = Pass::gather;
    const bool read = list_years();
    pass = Pass::list;
    // A read that fails here fails again in the passes on one thread, where it counts.
    if (!read || days_full || gathered == 0) {
      result.status = {};
      return false;
    }
    const bool filtered = filter.year != 0 || filter.month != 0 || filter.day != 0;
    const std::size_t notes = filtered ? count_gathered_notes(2 * records) : records;
    if (notes == 0 || notes < threads.min_notes) return false;
    // Parts of about part_notes notes, from the days' mean length.
    const std::size_t chains = gathered / 2;
    const std::size_t days_per_part = std::max<std::size_t>(1, threads.part_notes * chains / notes);
    DayParts parts(days.first(gathered), days_per_part, files, limit, slots, sink,
                   [this](std::span<const std::uint32_t> part) { return list_days_plainly(part); });
    makers->run(parts, parts.parts());
    stop_threads();
    result.parts = parts.made();
    result.notes += parts.notes();
    return true;
  }

  YearTable table;
  // Each year's slot layout, worked out once for every pass.
  std::vector<YearSlots> layouts;
  std::array<std::int16_t, NOTE_YEAR_COUNT> layout_of = [] {
    std::array<std::int16_t, NOTE_YEAR_COUNT> none;
    none.fill(-1);
    return none;
  }();

  const YearSlots& slots_of(int year) {
    std::int16_t& at = layout_of[static_cast<std::size_t>(year - NOTE_FIRST_YEAR)];
    if (at < 0) {
      year_slots_of(year, layouts.emplace_back());
      at = static_cast<std::int16_t>(layouts.size() - 1);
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
    // The threads start while the file is read, and take their memory after
    // the read's: when there is too little for them, the listing on one
    // thread has all it needs.
    files.reserve_whole();
    start_threads();
    // The link table is filled on every thread that is free to help.
    NoteScanFiles::PieceRunner spread;
    if (makers)
      spread = [this](const std::function<void(std::size_t)>& piece, std::size_t pieces) {
        makers->spread(piece, pieces);
      };
    files.take_links(spread);
    if (!files.link_table().empty()) {
      limit = std::min(files.whole_len(), static_cast<std::size_t>(files.notes_bytes()));
      if (list_spread()) return;
    }
    // One of the threads may still be working out the years' layouts, which
    // the listing on this thread works out as it needs them: it ends first.
    stop_threads();
    if (!files.link_table().empty()) {
      // The order takes at most NOTE_WALK_ENTRIES_PER_RECORD entries a record
      // held; chains past that are walked note by note.
      order = files.walk_room();
      pass = Pass::plan;
      list_years();  // a read that fails here fails again below, where it counts
      pass = Pass::list;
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
  // A read that failed is said once the listing is done: after the notes
  // listed before it, as a warning is.
  if (!lister.result.status.ok()) sink.flush();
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
