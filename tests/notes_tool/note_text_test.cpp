// A note's bytes as text: times as typed and as clock times, lines with their
// never-typed bytes, and the case fold searching relies on.

#include "notes_tool/note_text.hpp"
#include "text/cp437.hpp"
#include "tool_fixture.hpp"

namespace {

NoteRecord note_with_time(const char* hour, const char* minute) {
  NoteRecord note;
  std::memcpy(note.hour_text.data(), hour, 2);
  std::memcpy(note.minute_text.data(), minute, 2);
  return note;
}

TEST(NoteText, TimesAsTypedAndAsClockTimes) {
  struct Row {
    const char* name;
    const char* hour;
    const char* minute;
    const char* typed;
    bool clock;
    int h, m;
  };
  const std::vector<Row> rows = {
      {"two full fields", "10", "30", "10:30", true, 10, 30},
      {"midnight", "00", "00", "00:00", true, 0, 0},
      {"last minute of the day", "23", "59", "23:59", true, 23, 59},
      {"one digit, typed first", "7 ", "5 ", "7:5", true, 7, 5},
      {"one digit, right-aligned", " 7", " 5", "7:5", true, 7, 5},
      {"hour only", "09", "  ", "09:", true, 9, 0},
      {"never typed", "\0\0", "\0\0", "", false, 0, 0},
      {"blanks", "  ", "  ", "", false, 0, 0},
      {"minute only", "  ", "30", ":30", false, 0, 0},
      {"hour 24", "24", "00", "24:00", false, 0, 0},
      {"minute 60", "12", "60", "12:60", false, 0, 0},
      {"letters", "ab", "cd", "ab:cd", false, 0, 0},
      {"digits apart", "1 ", " 2", "1:2", true, 1, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const NoteRecord note = note_with_time(row.hour, row.minute);
    EXPECT_EQ(note_time_text(note), row.typed);
    int h = -1, m = -1;
    EXPECT_EQ(note_clock_time(note, h, m), row.clock);
    if (row.clock) {
      EXPECT_EQ(h, row.h);
      EXPECT_EQ(m, row.m);
    }
  }
}

TEST(NoteText, LinesKeepInnerGapsAndDropTrailingBlanks) {
  NoteRecord note;
  std::memcpy(note.lines.data(), "abc\0\0def   ", 11);       // a gap never typed
  std::memcpy(note.lines.data() + 40, "   indented", 11);    // leading blanks stay
  note.lines[80] = '\x82';                                   // code page 437 é
  std::memset(note.lines.data() + 120, ' ', 40);             // only blanks
  const auto lines = note_lines_utf8(note);
  EXPECT_EQ(lines[0], "abc  def");
  EXPECT_EQ(lines[1], "   indented");
  EXPECT_EQ(lines[2], "\xC3\xA9");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(first_line_with_text(lines), "abc  def");
  EXPECT_EQ(first_line_with_text({"", "  ", "  x  ", "y"}), "x");
}

TEST(NoteText, ControlBytesBecomeTheirGlyphsNeverControls) {
  // A terminal must never receive a raw escape from a note.
  const char bytes[] = {'\x1B', '[', '2', 'J', '\x07', '\x7F'};
  const std::string text = note_text_utf8(bytes, sizeof bytes);
  EXPECT_EQ(text, "\xE2\x86\x90[2J\xE2\x80\xA2\xE2\x8C\x82");
  for (char c : text) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
}

TEST(NoteText, EveryByteAtEveryPlaceOfALineBecomesItsGlyph) {
  // Runs of printable ASCII are copied (and folded) eight bytes at a time; a byte just
  // outside that range (0x1F, 0x7F, 0x80, 0xFF, 0) at any place of such a run,
  // or any other byte, must still come out as its own glyph.
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < 20; ++at) {
      char line[20];
      std::memcpy(line, "aZ@[`{zA AbcdXYZ?~ m", sizeof line);  // around both ends of A-Z
      line[at] = static_cast<char>(byte);
      std::string expected;
      for (char c : line) {
        char utf8[4];
        const char32_t cp = c == '\0' ? U' ' : cp437_to_unicode(static_cast<std::uint8_t>(c));
        expected.append(utf8, encode_utf8(cp, utf8));
      }
      char out[note_utf8_room(sizeof line)];
      const char* end = put_utf8(out, line, sizeof line);
      ASSERT_EQ(std::string(out, static_cast<std::size_t>(end - out)), expected) << "byte " << byte << " at " << at;
      // The search's byte-wise fold agrees with the code-point fold.
      char32_t folded[sizeof line];
      char ascii[sizeof line];
      const std::size_t len = fold_case_bytes(line, sizeof line, folded);
      ASSERT_EQ(fold_case_bytes_ascii(line, sizeof line, ascii), len);
      for (std::size_t i = 0; i < len; ++i)
        ASSERT_EQ(static_cast<unsigned char>(ascii[i]), folded[i] < 0x80 ? folded[i] : 0x80)
            << "byte " << byte << " at " << at << ", place " << i;
    }
  }
}

TEST(NoteText, AWholeStoredLineComesOutAsItsGlyphsWhereverItsTextEnds) {
  // A line of printable ASCII goes over sixteen bytes at a time, its trailing
  // zeros and blanks written too but not counted, and its length is found from
  // the same pieces: any other byte at any place,
  // after text of any length, must give what the byte-by-byte form gives.
  const std::string text = "aZ@[`{zA AbcdXYZ?~ m,;\\x 0123456789 Anna";
  ASSERT_EQ(text.size(), NOTE_LINE_CHARS);
  for (const std::size_t used : {0u, 1u, 16u, 24u, 33u, 40u}) {
    for (const char pad : {'\0', ' '}) {
      for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at < NOTE_LINE_CHARS; ++at) {
          char line[NOTE_LINE_CHARS];
          for (std::size_t i = 0; i < NOTE_LINE_CHARS; ++i) line[i] = i < used ? text[i] : pad;
          line[at] = static_cast<char>(byte);
          // As a note's second line: the empty first line keeps its place,
          // the empty last two go.
          char lines[NOTE_LINES_CHARS] = {};
          std::memcpy(lines + NOTE_LINE_CHARS, line, sizeof line);
          char out[NOTE_LINES * (4 + NOTE_LINE_ROOM + 1)];
          const char* end = put_indented_lines(out, lines);
          const std::string glyphs = note_text_utf8(line, sizeof line);
          ASSERT_EQ(std::string(out, static_cast<std::size_t>(end - out)),
                    glyphs.empty() ? std::string() : "    \n    " + glyphs + "\n")
              << "byte " << byte << " at " << at << " after " << used;
        }
      }
    }
  }
}

TEST(NoteText, FoldCaseAndRejectBadUtf8) {
  struct Row {
    const char* name;
    std::string text;
    bool valid;
    std::u32string folded;
  };
  const std::vector<Row> rows = {
      {"ASCII", "AbC", true, U"abc"},
      {"Latin-1 capitals", "\xC3\x89\xC3\x87", true, U"\u00e9\u00e7"},
      {"times sign stays", "\xC3\x97", true, U"\u00d7"},
      {"Greek", "\xCE\xA3", true, U"\u03c3"},
      {"box glyph stays", "\xE2\x94\x82", true, U"\u2502"},
      {"stray continuation", "\x80", false, U""},
      {"cut sequence", "\xC3", false, U""},
      {"overlong slash", "\xC0\xAF", false, U""},
      {"surrogate", "\xED\xA0\x80", false, U""},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, U""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::u32string folded;
    EXPECT_EQ(fold_case_utf8(row.text, folded), row.valid);
    if (row.valid) {
      EXPECT_EQ(folded, row.folded);
    }
  }
}

}  // namespace
