// The iCalendar export: line folding and escaping, and the whole export read
// back by calcurse, an independent reader.

#include <cstdio>
#include <fstream>
#include <map>

#include "notes_tool/ics_output.hpp"
#include "notes_tool/note_text.hpp"
#include "sample_notes.hpp"

namespace {

// The content line as a reader gets it back: CRLF plus one blank removed.
std::string unfold(const std::string& folded) {
  std::string line;
  for (std::size_t at = 0; at < folded.size();) {
    if (folded.compare(at, 3, "\r\n ") == 0) {
      at += 3;
    } else if (folded.compare(at, 2, "\r\n") == 0) {
      at += 2;
    } else {
      line += folded[at++];
    }
  }
  return line;
}

bool starts_utf8_sequence_inside(const std::string& part) {
  return !part.empty() && (static_cast<unsigned char>(part[0]) & 0xC0) == 0x80;
}

TEST(IcsFolding, LinesStayWithin75OctetsAndUnfoldToTheOriginal) {
  const std::string e_acute = "\xC3\xA9";
  const std::string box = "\xE2\x94\x82";
  struct Row {
    const char* name;
    std::string line;
    std::size_t physical_lines;
  };
  const std::vector<Row> rows = {
      {"short", "SUMMARY:Dentist", 1},
      {"exactly 75", std::string(75, 'x'), 1},
      {"76 folds once", std::string(76, 'x'), 2},
      {"75 + 74 fills two", std::string(149, 'x'), 2},
      {"75 + 74 + 1", std::string(150, 'x'), 3},
      {"two-byte letter across the cut", std::string(74, 'x') + e_acute + "tail", 2},
      {"three-byte glyph across the cut", std::string(73, 'x') + box + "tail", 2},
      {"all two-byte letters", "S:" + [&] { std::string s; for (int i = 0; i < 100; ++i) s += e_acute; return s; }(), 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::ostringstream out;
    write_content_line(out, row.line);
    const std::string folded = out.str();
    ASSERT_GE(folded.size(), 2u);
    EXPECT_EQ(folded.substr(folded.size() - 2), "\r\n");
    EXPECT_EQ(unfold(folded), row.line);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < folded.size();) {
      const std::size_t end = folded.find("\r\n", at);
      std::string part = folded.substr(at, end - at);
      EXPECT_LE(part.size(), 75u) << "line " << lines;
      if (lines > 0) {
        ASSERT_FALSE(part.empty());
        EXPECT_EQ(part[0], ' ');
        part.erase(0, 1);
      }
      EXPECT_FALSE(starts_utf8_sequence_inside(part)) << "line " << lines;
      ++lines;
      at = end + 2;
    }
    EXPECT_EQ(lines, row.physical_lines);
  }
}

TEST(IcsText, EscapesTheFourSpecialCharacters) {
  EXPECT_EQ(ics_text("a,b;c\\d\ne:f\"g"), "a\\,b\\;c\\\\d\\ne:f\"g");
}

TEST(IcsText, EachSpecialCharacterIsEscapedWhereverItStands) {
  // Texts are escaped eight bytes at a time where none needs it: a special
  // character (or a dropped carriage return) at any place of such a run, also
  // next to another or at the very end, is still escaped.
  const std::vector<std::pair<char, std::string>> specials = {
      {',', "\\,"}, {';', "\\;"}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\r', ""}};
  for (const auto& [c, escaped] : specials) {
    for (std::size_t at = 0; at < 19; ++at) {
      std::string text(19, 'x');
      text[at] = c;
      text[(at + 9) % 19] = c;
      std::string expected;
      for (char t : text) expected += t == c ? escaped : std::string(1, t);
      EXPECT_EQ(ics_text(text), expected) << "character " << int(c) << " at " << at;
    }
  }
}

TEST(IcsText, EveryByteOfANoteLineIsItsEscapedGlyph) {
  // An event's lines are turned and escaped sixteen bytes at a time where
  // nothing needs it: any byte at any place of line 1 or 2, after text of any
  // length, must give the escaped glyphs of the line, and the description keeps
  // an empty line between two with text.
  const std::string text = "aZ@[`{zA AbcdXYZ?~ m,;\\x 0123456789 Anna";
  std::vector<std::string> summaries, descriptions;
  std::ostringstream out;
  IcsNoteSink sink(out, 0);
  sink.start();
  for (const std::size_t used : {0u, 16u, 33u, 40u}) {
    for (int byte = 0; byte < 256; ++byte) {
      for (std::size_t at = 0; at < NOTE_LINE_CHARS; at += 3) {
        ListedNote note;
        note.year = 1992;
        note.month = 3;
        note.day = 15;
        char* line = note.record.lines.data();
        for (std::size_t i = 0; i < NOTE_LINE_CHARS; ++i) line[i] = i < used ? text[i] : '\0';
        line[at] = static_cast<char>(byte);
        std::memcpy(line + NOTE_LINE_CHARS, line, NOTE_LINE_CHARS);
        line[3 * NOTE_LINE_CHARS] = 'x';
        const std::string glyphs = note_text_utf8(line, NOTE_LINE_CHARS);
        summaries.push_back("SUMMARY:" + ics_text(glyphs));
        descriptions.push_back("DESCRIPTION:" + ics_text(glyphs + "\n\nx"));
        sink.note(note);
      }
    }
  }
  sink.finish();
  std::vector<std::string> got_summaries, got_descriptions;
  const std::string folded = out.str();
  for (std::size_t at = 0; at < folded.size();) {
    std::size_t end = folded.find("\r\n", at);
    while (end != std::string::npos && folded.compare(end + 2, 1, " ") == 0)
      end = folded.find("\r\n", end + 2);
    ASSERT_NE(end, std::string::npos);
    const std::string line = unfold(folded.substr(at, end + 2 - at));
    if (line.rfind("SUMMARY:", 0) == 0) got_summaries.push_back(line);
    if (line.rfind("DESCRIPTION:", 0) == 0) got_descriptions.push_back(line);
    at = end + 2;
  }
  ASSERT_EQ(got_summaries.size(), summaries.size());
  ASSERT_EQ(got_descriptions.size(), descriptions.size());
  for (std::size_t n = 0; n < summaries.size(); ++n) {
    ASSERT_EQ(got_summaries[n], summaries[n]) << "note " << n;
    ASSERT_EQ(got_descriptions[n], descriptions[n]) << "note " << n;
  }
}

// calcurse's own data directory for one import, with nothing of the user's.
struct CalcurseImport {
  ToolDir home;
  std::map<std::string, std::vector<std::string>> items_by_day;  // "1992-03-15" -> items
  std::string report;

  bool run(const std::string& ics_path, const std::string& from, const std::string& to) {
    const std::string env = "HOME='" + home.path() + "' ";
    const std::string data = " -D '" + home.path() + "/data'";
    ::mkdir((home.path() + "/data").c_str(), 0700);
    if (std::system((env + "calcurse -q" + data + " -i '" + ics_path + "' > '" + home.path() +
                     "/import.log' 2>&1")
                        .c_str()) != 0)
      return false;
    const std::string query = env + "calcurse" + data +
                              " --input-datefmt 4 --output-datefmt '%Y-%m-%d' -Q --from " + from +
                              " --to " + to +
                              " --format-apt 'A|%(start:%H:%M)|%m|%n\\n'"
                              " --format-event 'E||%m|%n\\n' > '" + home.path() + "/query.txt'";
    if (std::system(query.c_str()) != 0) return false;
    std::ifstream in(home.path() + "/query.txt");
    std::string day;
    for (std::string line; std::getline(in, line);) {
      if (line.size() == 11 && line[10] == ':') day = line.substr(0, 10);
      else if (!line.empty()) items_by_day[day].push_back(line);
    }
    return true;
  }

  // The item's note as calcurse keeps it, from its file named by the hash.
  std::string note_of(const std::string& item) const {
    const std::string hash = item.substr(item.rfind('|') + 1);
    if (hash.empty()) return {};
    std::ifstream in(home.path() + "/data/notes/" + hash);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

bool calcurse_present() { return std::system("command -v calcurse > /dev/null 2>&1") == 0; }

TEST(IcsCalcurse, EveryNoteComesBackOnItsDateWithItsText) {
  // The test set-up installs calcurse, so its absence is a failure, not a skip.
  ASSERT_TRUE(calcurse_present()) << "calcurse is not installed (scripts/ensure_deps.sh test)";
  ToolDir dir;
  NoteFilesBuilder builder;
  build_sample_notes(builder);
  builder.write(dir);
  const ToolRun r = run_tool({"--dir", dir.path(), "export", "--format", "ics"});
  ASSERT_EQ(r.status, 0) << r.err;
  dir.write("notes.ics", std::vector<std::uint8_t>(r.out.begin(), r.out.end()));

  CalcurseImport calcurse;
  ASSERT_TRUE(calcurse.run(dir.file("notes.ics"), "1992-01-01", "2001-01-01"));

  const std::string e40 = [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xC3\xA9"; return s; }();
  struct Row {
    const char* day;
    const char* kind_and_time;  // "A|10:30" for a timed note, "E|" for a day's note
    std::string summary;
    std::string note;
  };
  // The summary is line 1 and calcurse's note the description, lines 2-4, then
  // the comment on what the note's fields cannot say.
  const std::vector<Row> rows = {
      {"1992-02-29", "E|", "", "\nLeap day, line three only\n"},
      {"1992-03-01", "E|", "Rent due this month", "-- \nComment: A note for March 1992 without a day.\n"},
      {"1992-03-05", "A|07:00", "Early run", ""},
      {"1992-03-15", "A|10:30", "Call Anna, re: trip; bring \\ map", "\nRoom 4\n"},
      {"1992-03-15", "E|", "Second note, same day", ""},
      {"1992-03-15", "A|14:00", "Caf\xC3\xA9 with \"Bob\"",
       "\xE2\x94\x80\xE2\x94\x80 \xE2\x94\x82 boxed\n"},
      {"1992-12-31", "E|", "New Year's Eve", "-- \nComment: Time as typed: 25:99\n"},
      {"1993-01-05", "A|09:15", "Dentist", ""},
      {"2000-07-04", "A|12:00", e40,
       "Independence Day picnic at the lake, 4pm\nbring: plates; cups, napkins\n"
       "and the \\ long table\n"},
  };
  std::size_t found = 0;
  for (const auto& [day, items] : calcurse.items_by_day) found += items.size();
  EXPECT_EQ(found, rows.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.day) + " " + row.summary);
    const std::string prefix = std::string(row.kind_and_time) + "|" + row.summary + "|";
    const auto& items = calcurse.items_by_day[row.day];
    const auto item = std::find_if(items.begin(), items.end(), [&](const std::string& line) {
      return line.compare(0, prefix.size(), prefix) == 0;
    });
    ASSERT_NE(item, items.end()) << "not on its day; the day holds " << items.size() << " items";
    EXPECT_EQ(calcurse.note_of(*item), row.note);
  }
}

}  // namespace
