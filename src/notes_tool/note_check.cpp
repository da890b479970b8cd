/*
 * Reads both note files from end to end and reports the damage in them. The index comes first: its
 * scan hands bad year records to the Checker's overrides and fills a year table, and from that
 * each filled entry's chain is followed, marking the notes it reaches in seen_. Only after all
 * those walks can the unmarked notes be judged as orphans. Problems are written as they are found,
 * up to a limit, while the counts gather in the caller's CheckCounts; the totals and the summary
 * follow once the run has succeeded.
 */
#include "notes_tool/note_check.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "notes_tool/note_listing.hpp"
#include "notes_tool/note_text.hpp"

namespace {

// Enough to see what is wrong; a file of noise would otherwise print forever.
constexpr int PROBLEM_LINES = 40;

// Serves for one run: run clears the counts and seen_, but shown_ and hidden_ keep their values,
// so a second run would start with part of its problem lines used up.
class Checker : public IndexScanReport {
 public:
  Checker(NoteScanFiles& files, CheckCounts& counts, std::ostream& out)
      : files_(files), counts_(counts), out_(out) {}

  void duplicate_year(std::int64_t record, int year, std::int64_t first_record) override {
    problem("index.n$t: record " + std::to_string(record) + " repeats year " +
            std::to_string(year) + " of record " + std::to_string(first_record) +
            "; the calendar never reads it");
  }
  void year_out_of_range(std::int64_t record, int year) override {
    problem("index.n$t: record " + std::to_string(record) + " is for year " +
            std::to_string(year) + ", outside 1985-2985");
  }

  StoreStatus run() {
    counts_ = CheckCounts{};
    counts_.index_bytes = files_.index_bytes();
    counts_.notes_bytes = files_.notes_bytes();
    counts_.note_records = files_.notes_bytes() / static_cast<std::int64_t>(NOTE_RECORD_SIZE);
    // Whole records and the rest are split by integer division: a file of three records and 5 more
    // bytes gives note_records 3 and notes_trailing_bytes 5.
    counts_.notes_trailing_bytes =
        files_.notes_bytes() - counts_.note_records * static_cast<std::int64_t>(NOTE_RECORD_SIZE);
    // One bit per note, all clear at the start. The walks set the bits and find_orphans reads
    // them, so this must not be cleared in between.
    seen_.assign(static_cast<std::size_t>(note_bitmap_bytes(files_.notes_bytes())), 0);

    YearTable table;
    if (StoreStatus status = scan_index(files_, table, this); !status.ok()) return status;
    counts_.index_records = table.records;
    counts_.years = table.years;
    counts_.duplicate_years = table.duplicates;
    counts_.years_out_of_range = table.out_of_range;
    counts_.index_trailing_bytes = table.trailing_bytes;
    if (table.trailing_bytes > 0)
      problem("index.n$t: " + std::to_string(table.trailing_bytes) +
              " bytes after the last whole record");
    if (counts_.notes_trailing_bytes > 0)
      problem("notes.d$t: " + std::to_string(counts_.notes_trailing_bytes) +
              " bytes after the last whole record");

    NoteIndexRecord record;
    YearSlots slots;
    // Going by year rather than by record means one record is walked for each year. Notes that
    // hang only on another record of the same year, or on one outside the range, are therefore
    // counted as unreachable.
    for (int year = NOTE_FIRST_YEAR; year <= NOTE_LAST_YEAR; ++year) {
      const std::int32_t number = table.record_of(year);
      if (number < 0) continue;
      if (StoreStatus status = files_.read_index_record(number, record); !status.ok())
        return status;
      year_slots_of(year, slots);
      for (int month = 0; month < NOTE_MONTHS; ++month) {
        for (int slot = 0; slot < NOTE_SLOTS; ++slot) {
          const std::int32_t first = record.entry(month, slot);
          if (first == NO_NOTE) continue;
          const int day = slots.slot_day[slot];
          // An entry can sit in a slot this year does not use, or on a day past the month's end,
          // such as day 30 in February. Its label is then made with day 0, because there is no
          // date to show.
          const bool no_day = day == YearSlots::UNUSED || day > slots.month_length[month];
          char where[64];
          std::snprintf(where, sizeof where, "%s (%s slot %d)",
                        note_date_label(year, month + 1, no_day ? 0 : day).c_str(),
                        MONTH_ABBREVIATIONS[month], slot);
          if (no_day) {
            ++counts_.entries_without_day;
            problem(std::string("index.n$t: ") + where +
                    " holds a note but names no day the calendar shows");
          }
          // The chain of an entry without a day is walked too; otherwise its notes would be
          // reported a second time as orphans.
          if (StoreStatus status = walk(where, first); !status.ok()) return status;
        }
      }
    }
    if (StoreStatus status = find_orphans(); !status.ok()) return status;
    return {};
  }

  void print_counts() {
    // Counts every problem found past the limit, so the reader can tell that the list above is not
    // complete.
    if (hidden_ > 0)
      out_ << "(" << hidden_ << " more problems not shown)\n";
    const CheckCounts& c = counts_;
    out_ << "index.n$t: " << c.index_bytes << " bytes\n";
    line("index records", c.index_records);
    line("years", c.years);
    line("duplicate year records", c.duplicate_years);
    line("years out of range", c.years_out_of_range);
    line("trailing bytes", c.index_trailing_bytes);
    out_ << "notes.d$t: " << c.notes_bytes << " bytes\n";
    line("note records", c.note_records);
    line("notes reachable", c.reachable);
    line("notes unreachable", c.unreachable);
    line("of them harmless", c.harmless_unreachable);
    line("notes reached twice", c.reached_twice);
    line("pointers out of bounds", c.out_of_bounds);
    line("pointers off a record", c.off_boundary);
    line("pointers backwards", c.backwards);
    line("chains that loop", c.loops);
    line("entries on no day", c.entries_without_day);
    line("trailing bytes", c.notes_trailing_bytes);
    out_ << summary() << '\n';
  }

 private:
  void problem(const std::string& text) {
    if (shown_ < PROBLEM_LINES) {
      out_ << text << '\n';
      ++shown_;
    } else {
      ++hidden_;
    }
  }

  void line(const char* label, std::int64_t value) {
    char text[64];
    // The text fits: two blanks, a label padded to 24, a blank, at most 20 characters of number
    // and the line end come to 48. A label longer than 24 characters would push its number out of
    // the column.
    std::snprintf(text, sizeof text, "  %-24s %lld\n", label, static_cast<long long>(value));
    out_ << text;
  }

  // Follows one entry's chain and reports at most one problem for it. Only a failed read is
  // returned as an error; a broken link is counted and the check goes on, with the notes before
  // the break still counted as reachable.
  StoreStatus walk(const char* where, std::int32_t first) {
    ChainWalk chain(files_, first);
    NoteRecord note;
    std::int32_t offset = 0;
    while (chain.next(note, offset)) {
      // mark_note tells whether the note was marked before. Stopping at the first such note keeps
      // the shared rest from being reported note by note: two entries that point to the same chain
      // of three notes give 3 reachable and 1 reached twice.
      if (mark_note(seen_, offset)) {
        // From here on the chain is one that another entry or note reaches too.
        ++counts_.reached_twice;
        problem(std::string("notes.d$t: ") + where + ": the note at offset " +
                std::to_string(offset) + " is reached from another place too");
        return {};
      }
      ++counts_.reachable;
    }
    switch (chain.end()) {
      case ChainEnd::read_failed: return chain.read_status();
      case ChainEnd::out_of_bounds: ++counts_.out_of_bounds; break;
      case ChainEnd::off_boundary: ++counts_.off_boundary; break;
      case ChainEnd::backwards: ++counts_.backwards; break;
      case ChainEnd::loop: ++counts_.loops; break;
      case ChainEnd::walking:
      case ChainEnd::last_note: return {};
    }
    problem(std::string("notes.d$t: ") + where + ": " + chain_end_text(chain, files_));
    return {};
  }

  // Notes no entry reaches. One that holds no link and that no other such note
  // links to is what a save cut short leaves (a new note is written, linked
  // last, before anything points to it): harmless, nothing was lost. Others
  // are the rest of a chain whose head was lost, which is damage.
  StoreStatus find_orphans() {
    const auto records = static_cast<std::size_t>(counts_.note_records);
    // Bitmaps laid out like seen_, with note 10 at bit 2 of byte 1. linked marks notes that an
    // unreached note points to, ends marks unreached notes without a link.
    std::vector<std::uint8_t> linked((records + 7) / 8, 0);
    std::vector<std::uint8_t> ends((records + 7) / 8, 0);
    const auto bit = [](const std::vector<std::uint8_t>& map, std::size_t n) {
      return ((map[n / 8] >> (n % 8)) & 1) != 0;
    };
    const auto set = [](std::vector<std::uint8_t>& map, std::size_t n) {
      map[n / 8] = static_cast<std::uint8_t>(map[n / 8] | (1u << (n % 8)));
    };
    NoteRecord note;
    // All links have to be gathered before any note is judged, since a note may be linked from one
    // that stands later in the file. If unreached note 4 links to 5 and 5 links nowhere, both are
    // damage: 4 is no end and 5 is linked. An unreached note 6 with no link either way is
    // harmless.
    for (std::size_t number = 0; number < records; ++number) {
      if (bit(seen_, number)) continue;
      if (StoreStatus status = files_.read_note(offset_of(number), note); !status.ok()) return status;
      // A link of 0 means no next note. A negative link, one off a record boundary or one past the
      // last record marks no target, but the note holding it is not an end either and so counts as
      // damage.
      if (note.next_note == 0) {
        set(ends, number);
      } else if (note.next_note > 0 && note.next_note % static_cast<std::int32_t>(NOTE_RECORD_SIZE) == 0) {
        const auto target = static_cast<std::size_t>(note.next_note / static_cast<std::int32_t>(NOTE_RECORD_SIZE));
        // Keeps a link past the end of the file from setting a bit outside the bitmap.
        if (target < records) set(linked, target);
      }
    }
    for (std::size_t number = 0; number < records; ++number) {
      if (bit(seen_, number)) continue;
      ++counts_.unreachable;
      const bool harmless = bit(ends, number) && !bit(linked, number);
      if (harmless) ++counts_.harmless_unreachable;
      // Past the limit the note is only counted, which saves reading it again for a date nobody
      // would see. The harmless count above is already made by then.
      if (shown_ >= PROBLEM_LINES) {
        ++hidden_;
        continue;
      }
      if (StoreStatus status = files_.read_note(offset_of(number), note); !status.ok()) return status;
      const std::string date = note_text_utf8(note.date_text.data(), note.date_text.size());
      problem("notes.d$t: the note at offset " + std::to_string(offset_of(number)) + " (dated \"" +
              date + "\") is reached from no index entry" +
              (harmless ? " (unreachable, harmless: a save that was cut short)" : ""));
    }
    return {};
  }

  static std::int32_t offset_of(std::size_t number) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(number) * std::int64_t{NOTE_RECORD_SIZE});
  }

  // Gives the closing line, such as "sound: 2 years, 1 note; 1 unreachable, harmless" or "damaged:
  // notes unreachable 2, chains that loop 1". Kinds with a count of 0 are left out of the damaged
  // form.
  std::string summary() const {
    const CheckCounts& c = counts_;
    const auto count = [](std::int64_t n, const char* one, const char* many) {
      return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (c.sound())
      return "sound: " + count(c.years, "year", "years") + ", " +
             count(c.reachable, "note", "notes") +
             (c.harmless_unreachable > 0
                  ? "; " + std::to_string(c.harmless_unreachable) + " unreachable, harmless"
                  : "");
    std::string text = "damaged:";
    bool first = true;
    const auto add = [&](std::int64_t n, const char* what) {
      if (n == 0) return;
      text += (first ? " " : ", ") + std::string(what) + " " + std::to_string(n);
      first = false;
    };
    add(c.duplicate_years, "duplicate year records");
    add(c.years_out_of_range, "years out of range");
    add(c.index_trailing_bytes, "trailing index bytes");
    // Only the damaged share is named: 5 unreachable notes of which 3 are harmless show as 2.
    add(c.unreachable - c.harmless_unreachable, "notes unreachable");
    add(c.reached_twice, "notes reached twice");
    add(c.out_of_bounds, "pointers out of bounds");
    add(c.off_boundary, "pointers off a record");
    add(c.backwards, "pointers backwards");
    add(c.loops, "chains that loop");
    add(c.entries_without_day, "entries on no day");
    add(c.notes_trailing_bytes, "trailing note bytes");
    return text;
  }

  NoteScanFiles& files_;
  CheckCounts& counts_;
  std::ostream& out_;
  std::vector<std::uint8_t> seen_;
  int shown_ = 0;
  std::int64_t hidden_ = 0;
};

}  // namespace

bool CheckCounts::sound() const {
  // Tests the same kinds that summary lists after "damaged:", so that line names at least one. A
  // new kind of damage has to be added in both places. The unreachable notes are compared with the
  // harmless ones, not with 0, because a save cut short leaves the files sound.
  return duplicate_years == 0 && years_out_of_range == 0 && index_trailing_bytes == 0 &&
         unreachable == harmless_unreachable && reached_twice == 0 && out_of_bounds == 0 && off_boundary == 0 &&
         backwards == 0 && loops == 0 && entries_without_day == 0 && notes_trailing_bytes == 0;
}

StoreStatus check_note_files(NoteScanFiles& files, CheckCounts& counts, std::ostream& out) {
  Checker checker(files, counts, out);
  // When a read fails, the problem lines written so far stay in out, but no counts or summary
  // follow that could pass for a finished check.
  if (StoreStatus status = checker.run(); !status.ok()) return status;
  checker.print_counts();
  return {};
}
