/*
 * Counts the notes of a span of years into a table of day buckets. gather_year_notes sizes the
 * table first, then runs a single listing whose sink drops each note into its bucket.
 */
#include "notes_tool/day_notes.hpp"

#include "notes_tool/note_text.hpp"

namespace {

class GatherSink : public NoteSink {
 public:
  GatherSink(std::vector<YearNotes>& years, int first_year, std::size_t keep)
      : years_(years), first_year_(first_year), keep_(keep) {}
  void note(const ListedNote& note) override {
    // A span of several years is listed without a year filter, so notes of other years arrive here
    // too and are dropped.
    const int index = note.year - first_year_;
    if (index < 0 || index >= static_cast<int>(years_.size())) return;
    DayNotes& day = years_[static_cast<std::size_t>(index)].days[note.month - 1][note.day];
    // Counted before the limit is tested, so count covers the notes that are not kept.
    ++day.count;
    if (day.first.size() >= keep_) return;
    day.first.push_back({note_time_text(note.record), note_lines_utf8(note.record)});
  }

 private:
  std::vector<YearNotes>& years_;
  int first_year_;
  std::size_t keep_;
};

}  // namespace

ListingResult gather_year_notes(NoteScanFiles& files, int first_year, int last_year,
                                std::size_t keep, std::vector<YearNotes>& years,
                                std::ostream& err) {
  // last_year must not lie before first_year; 1990 to 1992 gives three entries, with 1991 at index
  // 1.
  years.assign(static_cast<std::size_t>(last_year - first_year + 1), YearNotes{});
  for (int year = first_year; year <= last_year; ++year)
    years[static_cast<std::size_t>(year - first_year)].year = year;
  GatherSink sink(years, first_year, keep);
  // One listing, so that what it warns about the files is said once; a single
  // year is read alone.
  NoteFilter filter;
  if (first_year == last_year) filter.year = first_year;
  return list_notes(files, filter, sink, err);
}

std::string note_summary(const ShownNote& note) {
  std::string text = first_line_with_text(note.lines);
  if (!text.empty()) return text;
  if (!note.time.empty()) return note.time;
  return "(empty note)";
}
