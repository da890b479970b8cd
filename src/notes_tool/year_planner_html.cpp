#include "notes_tool/year_planner_html.hpp"

#include <cstdio>
#include <string>

#include "calendar/month_layout.hpp"

namespace {

constexpr const char* WEEKDAY_NAMES[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

struct Paper {
  const char* css_size;  // for @page
  double width_mm;       // landscape
  double height_mm;
};

constexpr Paper A4_PAPER{"A4 landscape", 297.0, 210.0};
constexpr Paper LETTER_PAPER{"letter landscape", 279.4, 215.9};
constexpr double PAGE_MARGIN_MM = 8.0;

// Every size below is fixed in millimetres, so that the number of note lines a
// box holds is known here and "+N more" is exact without any script: a box is
// its number's line and PLANNER_DAY_LINES note lines (0.6 + 0.4 + 2.7 + 4 x 2.15
// = 12.3 of its 12.5 mm), and today's frame is drawn inside it.
constexpr const char* STYLE_TEMPLATE = R"(
*{box-sizing:border-box;margin:0;padding:0}
html{-webkit-print-color-adjust:exact;print-color-adjust:exact}
body{font-family:"DejaVu Sans","Liberation Sans",Arial,sans-serif;color:#111}
@page{size:%s;margin:%.1fmm}
.sheet{width:%.1fmm;height:%.1fmm;overflow:hidden;display:flex;flex-direction:column;gap:4mm}
.sheet+.sheet{break-before:page}
header{height:8mm;display:flex;align-items:baseline;gap:4mm;border-bottom:0.3mm solid #333}
header h1{font-size:16pt}
header .half{font-size:11pt;flex:1}
.legend{font-size:7pt;display:flex;gap:3mm;align-items:center}
.legend span{display:inline-block;width:4mm;height:3mm;vertical-align:middle;margin-right:1mm}
.months{display:grid;grid-template-columns:repeat(3,1fr);grid-template-rows:repeat(2,88mm);column-gap:5mm;row-gap:4mm}
.month h2{font-size:9pt;height:5mm;line-height:5mm}
.weekdays,.days{display:grid;grid-template-columns:repeat(7,1fr)}
.weekdays div{font-size:6pt;height:3.5mm;line-height:3.5mm;text-align:center;color:#444}
.day{height:12.5mm;overflow:hidden;border:0.2mm solid #999;padding:0.3mm 0.5mm;background:#fff}
.day.blank{background:#eee;border-color:#ccc}
.day .num{font-size:7pt;height:2.7mm;line-height:2.7mm}
.day ul{list-style:none}
.day li{font-size:5.4pt;height:2.15mm;line-height:2.15mm;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.day li b{font-weight:bold}
.day li.more{font-style:italic;color:#555}
.day li.lines2,.day li.lines4{white-space:normal;overflow-wrap:anywhere;display:-webkit-box;-webkit-box-orient:vertical;height:auto}
.day li.lines2{-webkit-line-clamp:2;max-height:4.3mm}
.day li.lines4{-webkit-line-clamp:4;max-height:8.6mm}
.has-notes,.legend .has-notes{background:#ffe08a}
.has-notes .num{font-weight:bold}
.today,.legend .today{box-shadow:inset 0 0 0 0.6mm #c00000}
.month-notes{font-size:5.4pt;height:3mm;line-height:3mm;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;padding-top:0.4mm}
@media screen{
  body{background:#777;padding:6mm 0}
  .sheet{margin:0 auto 6mm;padding:%.1fmm;width:%.1fmm;height:%.1fmm;background:#fff;box-shadow:0 1mm 4mm rgba(0,0,0,.5)}
}
)";

std::string note_text(const ShownNote& note, const char* separator) {
  std::string text;
  for (const std::string& line : note.lines) {
    if (line.empty()) continue;
    if (!text.empty()) text += separator;
    text += line;
  }
  return text;
}

// One note as a line of its box: the time in bold, then its lines; the whole
// note in the line's title for a pointer on screen.
// lines is how many of the box's lines the note may wrap over: 1, 2 or 4.
void note_item(std::ostream& out, const ShownNote& note, std::size_t lines_for_note) {
  std::string title = note.time;
  const std::string lines = note_text(note, "\n");
  if (!title.empty() && !lines.empty()) title += '\n';
  title += lines;
  out << "<li";
  if (lines_for_note > 1) out << " class=\"lines" << lines_for_note << '"';
  out << " title=\"" << html_escaped(title) << "\">";
  if (!note.time.empty()) out << "<b>" << html_escaped(note.time) << "</b> ";
  const std::string text = note_text(note, " \u00b7 ");
  out << html_escaped(text.empty() && note.time.empty() ? note_summary(note) : text) << "</li>";
}

void day_box(std::ostream& out, int year, int month, int day, const DayNotes& notes,
             bool today) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  out << "<div class=\"day" << (notes.count > 0 ? " has-notes" : "") << (today ? " today" : "")
      << "\" data-date=\"" << date << "\"><div class=\"num\">" << day << "</div>";
  if (notes.count > 0) {
    const auto count = static_cast<std::size_t>(notes.count);
    const std::size_t shown = count <= PLANNER_DAY_LINES ? count : PLANNER_DAY_LINES - 1;
    out << "<ul>";
    // A day of one or two notes lets them wrap over the box's lines.
    const std::size_t lines_for_note = shown == 1 ? 4 : shown == 2 ? 2 : 1;
    for (std::size_t n = 0; n < shown && n < notes.first.size(); ++n)
      note_item(out, notes.first[n], lines_for_note);
    if (shown < count) out << "<li class=\"more\">+" << count - shown << " more</li>";
    out << "</ul>";
  }
  out << "</div>";
}

void month_grid(std::ostream& out, const YearNotes& notes, int month, const MonthLayout& layout,
                const CivilDate& today) {
  out << "<section class=\"month\" id=\"m" << month << "\"><h2>" << MONTH_FULL_NAMES[month - 1]
      << "</h2><div class=\"weekdays\">";
  for (const char* name : WEEKDAY_NAMES) out << "<div>" << name << "</div>";
  out << "</div><div class=\"days\">";
  // Six weeks in every month, so that the boxes line up across a sheet.
  for (int cell = 0; cell < 42; ++cell) {
    const int day = cell - layout.first_weekday + 1;
    if (day < 1 || day > layout.length) {
      out << "<div class=\"day blank\"></div>";
      continue;
    }
    const bool is_today = today.year == notes.year && today.month == month && today.day == day;
    day_box(out, notes.year, month, day, notes.at(month, day), is_today);
  }
  out << "</div>";
  // The month's notes without a day, which no box can hold.
  const DayNotes& undated = notes.at(month, 0);
  out << "<div class=\"month-notes\">";
  if (undated.count > 0) {
    out << "This month: " << html_escaped(note_summary(undated.first.front()));
    if (undated.count > 1) out << " (+" << undated.count - 1 << " more)";
  }
  out << "</div></section>";
}

}  // namespace

std::string html_escaped(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

void write_year_planner_html(std::ostream& out, const YearNotes& notes, const CivilDate& today,
                             PaperSize paper) {
  const Paper& sheet = paper == PaperSize::letter ? LETTER_PAPER : A4_PAPER;
  const double width = sheet.width_mm - 2 * PAGE_MARGIN_MM;
  // A millimetre short of the printable height, so that rounding never spills
  // a sheet onto a page of its own.
  const double height = sheet.height_mm - 2 * PAGE_MARGIN_MM - 1.0;
  char style[4096];
  std::snprintf(style, sizeof style, STYLE_TEMPLATE, sheet.css_size, PAGE_MARGIN_MM, width, height,
                PAGE_MARGIN_MM, sheet.width_mm, sheet.height_mm);
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width\">\n"
      << "<title>" << notes.year << " \u2014 year planner</title>\n<style>" << style
      << "</style>\n</head>\n<body>\n";
  const YearLayout layout = lay_out_year(static_cast<std::int16_t>(notes.year));
  for (int half = 0; half < 2; ++half) {
    const int first = half * 6 + 1;
    out << "<div class=\"sheet\"><header><h1>" << notes.year << "</h1><div class=\"half\">"
        << MONTH_FULL_NAMES[first - 1] << " \u2013 " << MONTH_FULL_NAMES[first + 4] << "</div>"
        << "<div class=\"legend\"><div><span class=\"has-notes\"></span>notes</div>"
        << "<div><span class=\"today\"></span>today</div></div></header>\n<div class=\"months\">";
    for (int month = first; month < first + 6; ++month) {
      month_grid(out, notes, month, layout[month - 1], today);
      out << '\n';
    }
    out << "</div></div>\n";
  }
  out << "</body>\n</html>\n";
}
