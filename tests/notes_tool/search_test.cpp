// search on the stored bytes themselves: a search text typed in ASCII is
// matched against a note's lines without folding them first, so each case
// below is one where a byte that only looks like a match (the same letter in
// the other case, a byte 0x20 apart, a never-typed 0) must or must not count.

#include <random>

#include "notes_tool/note_text.hpp"
#include "notes_tool/text_output.hpp"
#include "tool_fixture.hpp"

namespace {

// Counts the notes a search lets through.
struct CountingSink : NoteSink {
  int notes = 0;
  void note(const ListedNote&) override { ++notes; }
};

ListedNote note_with_lines(const std::array<std::string, NOTE_LINES>& lines) {
  ListedNote listed;
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    const std::string& line = lines[n];
    std::memcpy(listed.record.lines.data() + n * NOTE_LINE_CHARS, line.data(),
                std::min(line.size(), NOTE_LINE_CHARS));
  }
  return listed;
}

bool search_finds(const std::string& text, const ListedNote& note) {
  std::u32string folded;
  EXPECT_TRUE(fold_case_utf8(text, folded));
  CountingSink found;
  SearchNoteSink search(folded, found);
  search.note(note);
  return found.notes == 1;
}

// What a search means: the text, folded, inside one line, folded, of the note.
bool reference_finds(const std::string& text, const ListedNote& note) {
  std::u32string folded_text;
  EXPECT_TRUE(fold_case_utf8(text, folded_text));
  char32_t folded[NOTE_LINE_CHARS];
  for (std::size_t n = 0; n < NOTE_LINES; ++n) {
    const std::size_t len =
        fold_case_bytes(note.record.lines.data() + n * NOTE_LINE_CHARS, NOTE_LINE_CHARS, folded);
    if (std::u32string_view(folded, len).find(folded_text) != std::u32string_view::npos)
      return true;
  }
  return false;
}

TEST(Search, StoredBytesMatchAsTheirFoldedGlyphs) {
  const std::string forty(40, 'x');
  struct Row {
    const char* name;
    std::string text;
    std::array<std::string, NOTE_LINES> lines;
    bool found;
  };
  const std::vector<Row> rows = {
      {"same case", "anna", {"call Anna", "", "", ""}, true},
      {"text in capitals", "ANNA", {"call anna", "", "", ""}, true},
      {"mixed case in the note", "anna", {"AnNa", "", "", ""}, true},
      {"one letter short", "anna", {"ann", "", "", ""}, false},
      {"a later line", "dentist", {"x", "", "", "the Dentist"}, true},
      {"at the very end of a line", "xyz", {std::string(37, '.') + "XYZ", "", "", ""}, true},
      {"the last line's end", "end", {"", "", "", std::string(37, '.') + "end"}, true},
      {"a whole line", forty, {forty, "", "", ""}, true},
      {"longer than a line", forty + "x", {forty, forty, "", ""}, false},
      {"not across two lines", "ab", {std::string(39, '.') + "a", "b", "", ""}, false},
      {"a never-typed 0 shows as a blank", "a b", {std::string("a\0b", 3), "", "", ""}, true},
      {"trailing blanks are not text", "anna ", {"anna", "", "", ""}, false},
      {"trailing zeros are not text", "a ", {std::string("a\0\0", 3), "", "", ""}, false},
      {"a blank inside the text", "anna ", {"anna x", "", "", ""}, true},
      {"0x11 is a glyph, not '1'", "1", {"\x11", "", "", ""}, false},
      {"'@' is not '`'", "`", {"@", "", "", ""}, false},
      {"'`' is not '@'", "@", {"`", "", "", ""}, false},
      {"'[' is not '{'", "{", {"[", "", "", ""}, false},
      {"a code page 437 letter is not its ASCII look-alike", "a", {"\x84", "", "", ""}, false},
      {"punctuation as it stands", "a,b;c\\", {"A,B;C\\", "", "", ""}, true},
      {"the first byte matches often, the text once", "aab", {"aaaaaaaaaaaaaaaaaab", "", "", ""}, true},
      {"a code page 437 letter, other case", "\xC3\xA4", {"\x8E", "", "", ""}, true},  // ä, Ä
      {"a code page 437 letter, same case", "\xC3\x84", {"\x8E", "", "", ""}, true},
      {"Greek, other case", "\xCF\x83", {"\xE4", "", "", ""}, true},  // σ, Σ
      {"ASCII after a code page 437 letter", "\xC3\xA9t\xC3\xA9", {"\x90T\x82", "", "", ""}, true},
      {"empty text is in every note", "", {"", "", "", "x"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ListedNote note = note_with_lines(row.lines);
    EXPECT_EQ(search_finds(row.text, note), row.found);
    EXPECT_EQ(reference_finds(row.text, note), row.found);
  }
}

// Random lines over every byte, with the bytes that sit close to ASCII letters
// and blanks drawn often, and texts taken from them: the search finds exactly
// what folding every line would.
TEST(Search, AgreesWithFoldingEveryLine) {
  std::mt19937 random(18);
  const char near_bytes[] = "aAbBnN zZ@`[{1\x11\x01!\x00\x20\x84\x8E\x7F\xFF";
  const std::string near(near_bytes, sizeof near_bytes - 1);
  const auto byte = [&] {
    return random() % 3 == 0 ? static_cast<char>(random() % 256) : near[random() % near.size()];
  };
  int found = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::array<std::string, NOTE_LINES> lines;
    for (std::string& line : lines) {
      line.resize(random() % (NOTE_LINE_CHARS + 1));
      for (char& c : line) c = byte();
    }
    const ListedNote note = note_with_lines(lines);
    // A text of ASCII glyphs: from a line (found there unless it ends in
    // blanks), or made up.
    std::string text;
    const std::string& from = lines[random() % NOTE_LINES];
    if (random() % 2 == 0 && !from.empty()) {
      const std::size_t at = random() % from.size();
      text = from.substr(at, 1 + random() % (from.size() - at));
    } else {
      text.resize(1 + random() % 4);
      for (char& c : text) c = byte();
    }
    for (char& c : text) {
      const char glyph = ascii_fold_table()[static_cast<unsigned char>(c)];
      c = glyph == '\x80' ? 'x' : glyph;
      if (random() % 2 == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    SCOPED_TRACE("trial " + std::to_string(trial) + ", text '" + text + "'");
    const bool expected = reference_finds(text, note);
    ASSERT_EQ(search_finds(text, note), expected);
    found += expected;
  }
  // Both outcomes were tried many times.
  EXPECT_GT(found, 4000);
  EXPECT_LT(found, 16000);
}

}  // namespace
