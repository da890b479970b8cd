/*
 * Writes a run of months as text, side by side, with the days that hold notes marked.
 * write_year_overview turns the range into one ShownMonth per month, finds how many fit the width,
 * and hands them band by band to OverviewWriter, which writes the names, weekday header, week rows
 * and, unless one list at the end is wanted, the note lines. Names, headers and days are composed
 * in an OverviewLine, one byte per column with a mark beside it; note lines are joined as plain
 * strings instead, because UTF-8 text can have more bytes than columns.
 */
#include "notes_tool/year_overview.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "calendar/month_layout.hpp"

namespace {

constexpr int MONTH_COLUMNS = 20;  // "Su Mo Tu We Th Fr Sa"
constexpr int MONTH_GAP = 2;
// One blank column before the first month, so that a bracket fits before a
// two-digit Sunday there too.
constexpr int LEFT_MARGIN = 1;
constexpr const char* WEEKDAY_HEADER = "Su Mo Tu We Th Fr Sa";

// Bits, so that today with notes carries both: 3, the last index of the tables below.
enum Mark : std::uint8_t { NO_MARK = 0, NOTES_MARK = 1, TODAY_MARK = 2 };

// Indexed by a day's mark bits. Underline sets today with notes apart from other days with notes,
// and each closing sequence ends just the attributes its opening one set.
constexpr const char* MARK_ON[4] = {"", "\x1b[1;7m", "\x1b[7m", "\x1b[1;4;7m"};
constexpr const char* MARK_OFF[4] = {"", "\x1b[22;27m", "\x1b[27m", "\x1b[22;24;27m"};

// A day of the month right-aligned in two columns.
std::string day_number(int day) {
  return {day < 10 ? ' ' : static_cast<char>('0' + day / 10), static_cast<char>('0' + day % 10)};
}

// Slot 0 starts at column 1, slot 1 at 23, slot 2 at 45. Given the number of months instead, less
// MONTH_GAP, it is the column just after the last month: 65 for three.
int block_column(int slot) { return LEFT_MARGIN + slot * (MONTH_COLUMNS + MONTH_GAP); }

// Columns that UTF-8 text takes: one per character, as every code page 437
// glyph is one column wide.
int text_columns(const std::string& text) {
  int columns = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  return columns;
}

// text cut to columns, its end replaced by an ellipsis when it does not fit.
std::string fit_columns(const std::string& text, int columns) {
  if (text_columns(text) <= columns) return text;
  std::string cut;
  int taken = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    // Stopping at a character's first byte never leaves half a character behind, and one column is
    // kept for the ellipsis: "abcde" in 4 columns keeps "abc".
    if (starts_character && ++taken > columns - 1) break;
    cut += text[i];
  }
  return cut + "\u2026";
}

// One output line as characters and marks by column, written with the marks
// as escapes (colour) or brackets (plain) and without trailing blanks.
class OverviewLine {
 public:
  explicit OverviewLine(int width)
      : chars_(static_cast<std::size_t>(width), ' '), marks_(chars_.size(), NO_MARK) {}

  // Stores one byte per column, so text has to be ASCII to line up; what passes the right end is
  // dropped.
  void put(int column, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && column + i < chars_.size(); ++i)
      chars_[column + i] = text[i];
  }
  void centre(int column, int width, const std::string& text) {
    put(column + std::max(0, (width - static_cast<int>(text.size())) / 2), text);
  }
  // The two columns of a day number from column, with its mark.
  void mark_day(int column, int day, std::uint8_t mark, bool colour) {
    if (mark == NO_MARK) return;
    if (colour) {
      marks_[column] = marks_[column + 1] = mark;
      return;
    }
    if ((mark & NOTES_MARK) == 0) return;
    // A one-digit day has its own blank in front; two marked days side by side
    // share the blank between them.
    bracket(day < 10 ? column : column - 1, '[');
    bracket(column + 2, ']');
  }
  std::string text() const {
    std::size_t end = chars_.size();
    while (end > 0 && chars_[end - 1] == ' ' && marks_[end - 1] == NO_MARK) --end;
    std::string out;
    std::uint8_t open = NO_MARK;
    for (std::size_t i = 0; i < end; ++i) {
      // Escapes are written just where the mark changes, so the two columns of a day share one
      // pair; the one after the loop closes a mark that reaches the end.
      if (marks_[i] != open) {
        out += MARK_OFF[open];
        out += MARK_ON[marks_[i]];
        open = marks_[i];
      }
      out += chars_[i];
    }
    out += MARK_OFF[open];
    return out;
  }

 private:
  void bracket(int column, char c) {
    char& at = chars_[static_cast<std::size_t>(column)];
    // A bracket that meets its opposite becomes a bar: 10 and 11 both marked give "[10|11]", while
    // 8 and 9 do not share a column and give "[8][9]".
    at = (at == '[' || at == ']') && at != c ? '|' : c;
  }

  std::string chars_;
  std::vector<std::uint8_t> marks_;
};

struct ShownMonth {
  int year = 0;
  int month = 1;  // 1-12
  MonthLayout layout;
  // Points into the vector given to write_year_overview, so it is good for that call.
  const YearNotes* notes = nullptr;
  // Rounds up to whole weeks: 31 days from a Saturday (6) take 43 / 7 = 6 rows, 28 days from a
  // Sunday (0) take 34 / 7 = 4.
  int weeks() const { return (layout.first_weekday + layout.length + 6) / 7; }
};

class OverviewWriter {
 public:
  // The line is one column longer than the last month, which leaves room for the closing bracket
  // of a Saturday there; bracket() does not check its column.
  OverviewWriter(std::ostream& out, const CivilDate& today, const OverviewStyle& style,
                 int across)
      : out_(out), today_(today), style_(style), across_(across),
        line_width_(block_column(across) - MONTH_GAP + 1) {}

  void title(const std::string& text) {
    OverviewLine line(line_width_);
    line.centre(LEFT_MARGIN, block_column(across_) - MONTH_GAP - LEFT_MARGIN, text);
    out_ << line.text() << '\n';
  }

  void band(const std::vector<ShownMonth>& months, bool names_with_year) {
    OverviewLine names(line_width_);
    OverviewLine header(line_width_);
    int weeks = 0;
    for (std::size_t slot = 0; slot < months.size(); ++slot) {
      const ShownMonth& m = months[slot];
      std::string name = MONTH_FULL_NAMES[m.month - 1];
      if (names_with_year) name.append(" ").append(std::to_string(m.year));
      names.centre(block_column(static_cast<int>(slot)), MONTH_COLUMNS, name);
      header.put(block_column(static_cast<int>(slot)), WEEKDAY_HEADER);
      // The longest month sets the number of rows; week_line leaves the shorter ones blank there.
      weeks = std::max(weeks, m.weeks());
    }
    out_ << names.text() << '\n' << header.text() << '\n';
    for (int week = 0; week < weeks; ++week) week_line(months, week);
    if (!style_.list_below) note_lines(months);
  }

  void list(const std::vector<ShownMonth>& months) {
    bool first = true;
    for (const ShownMonth& m : months) {
      // Day 0 holds the month's notes without a day, so they come before those of the 1st.
      for (int day = 0; day <= m.layout.length; ++day) {
        const DayNotes& notes = m.notes->at(m.month, day);
        if (notes.count == 0) continue;
        if (first) out_ << '\n';
        first = false;
        std::string label = note_date_label(m.year, m.month, day);
        label.resize(10, ' ');
        // A count above zero has to come with at least one note in first, since front() is taken
        // on the strength of the count.
        out_ << label << "  " << note_summary(notes.first.front()) << more_text(notes, true)
             << '\n';
      }
    }
  }

 private:
  std::uint8_t mark_of(const ShownMonth& m, int day) const {
    std::uint8_t mark = m.notes->at(m.month, day).count > 0 ? NOTES_MARK : NO_MARK;
    if (today_.year == m.year && today_.month == m.month && today_.day == day) mark |= TODAY_MARK;
    return mark;
  }

  void week_line(const std::vector<ShownMonth>& months, int week) {
    OverviewLine line(line_width_);
    for (std::size_t slot = 0; slot < months.size(); ++slot) {
      const ShownMonth& m = months[slot];
      for (int weekday = 0; weekday < 7; ++weekday) {
        // With the 1st on a Wednesday (3), week 0 gives -2 for Sunday, which is skipped, and 1 for
        // Wednesday.
        const int day = week * 7 + weekday - m.layout.first_weekday + 1;
        if (day < 1 || day > m.layout.length) continue;
        const int column = block_column(static_cast<int>(slot)) + 3 * weekday;
        // The number goes in before the mark: the blank of a one-digit day would otherwise wipe
        // out its opening bracket.
        line.put(column, day_number(day));
        line.mark_day(column, day, mark_of(m, day), style_.colour);
      }
    }
    out_ << line.text() << '\n';
  }

  // How many notes of the day are not shown: "+N" under a month, "(+N more)" in the list.
  static std::string more_text(const DayNotes& notes, bool in_list) {
    if (notes.count <= 1) return "";
    std::string more = in_list ? "  (+" : " +";
    more += std::to_string(notes.count - 1);
    if (in_list) more += " more)";
    return more;
  }

  // Each marked day's first note line under its month, in the month's columns
  // (or the whole width when one month stands alone).
  void note_lines(const std::vector<ShownMonth>& months) {
    const int columns = across_ == 1 ? std::max(MONTH_COLUMNS, style_.width - LEFT_MARGIN)
                                     : MONTH_COLUMNS;
    std::vector<std::vector<std::string>> texts(months.size());
    std::size_t rows = 0;
    for (std::size_t slot = 0; slot < months.size(); ++slot) {
      const ShownMonth& m = months[slot];
      for (int day = 0; day <= m.layout.length; ++day) {
        const DayNotes& notes = m.notes->at(m.month, day);
        if (notes.count == 0) continue;
        const std::string label = (day == 0 ? "--" : day_number(day)) + " ";
        const std::string more = more_text(notes, false);
        // The label takes 3 columns and the count is set aside before the text is cut: of 20
        // columns, " +2" leaves 14 for the text.
        texts[slot].push_back(
            label +
            fit_columns(note_summary(notes.first.front()), columns - 3 - text_columns(more)) +
            more);
      }
      rows = std::max(rows, texts[slot].size());
    }
    for (std::size_t row = 0; row < rows; ++row) {
      std::string line;
      int at = 0;
      for (std::size_t slot = 0; slot < months.size(); ++slot) {
        if (row >= texts[slot].size()) continue;
        // at is a column, not a byte count, so accented text does not shift the months to its
        // right. The difference must not be negative, which holds because a text keeps within its
        // month's 20 columns.
        line.append(static_cast<std::size_t>(block_column(static_cast<int>(slot)) - at), ' ');
        line += texts[slot][row];
        at = block_column(static_cast<int>(slot)) + text_columns(texts[slot][row]);
      }
      out_ << line << '\n';
    }
  }

  std::ostream& out_;
  CivilDate today_;
  OverviewStyle style_;
  int across_;
  int line_width_;
};

}  // namespace

// Two months need 44 columns, three 66, four 88, six 132 and twelve 264, so a width of 80 gives
// three. One is the answer however narrow the width.
int overview_months_across(int width) {
  for (int across : {12, 6, 4, 3, 2})
    if (block_column(across) - MONTH_GAP + 1 <= width) return across;
  return 1;
}

void write_year_overview(std::ostream& out, const MonthRange& range,
                         const std::vector<YearNotes>& notes, const CivilDate& today,
                         const OverviewStyle& style) {
  std::vector<ShownMonth> months;
  YearLayout layout{};
  for (int n = 0; n < range.months; ++n) {
    const int index = range.first_month - 1 + n;
    ShownMonth m;
    m.year = range.first_year + index / 12;
    m.month = index % 12 + 1;
    // One layout serves a whole year, so it is made anew just for the first month and at each
    // January. From November, the third month has index 12: January of the next year.
    if (n == 0 || m.month == 1) layout = lay_out_year(static_cast<std::int16_t>(m.year));
    m.layout = layout[m.month - 1];
    m.notes = &notes[static_cast<std::size_t>(m.year - range.first_year)];
    months.push_back(m);
  }
  const int across = overview_months_across(style.width);
  OverviewWriter writer(out, today, style, across);
  // A whole year has its number in the title; in other ranges each month name carries its year, as
  // the run may cross into another.
  const bool whole_year = range.first_month == 1 && range.months == 12;
  if (whole_year) writer.title(std::to_string(range.first_year));
  for (std::size_t from = 0; from < months.size(); from += static_cast<std::size_t>(across)) {
    if (from > 0) out << '\n';
    const auto to = std::min(months.size(), from + static_cast<std::size_t>(across));
    writer.band({months.begin() + static_cast<std::ptrdiff_t>(from),
                 months.begin() + static_cast<std::ptrdiff_t>(to)},
                !whole_year);
  }
  if (style.list_below) writer.list(months);
}
