/*
 * Turns a console screen into readable text and compares it with a stored file. render_golden
 * builds the text from glyphs, attribute letters and a legend. matches_golden compares the two
 * texts whole, and only on a mismatch splits the stored one into lines and legend to name the
 * differing cells; in update mode it writes the file and reports success without comparing. Glyphs
 * go from CP437 through Unicode to UTF-8, and decode_utf8 undoes the last step, because a column
 * is one glyph but may be several bytes.
 */
#include "support/golden.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "text/cp437.hpp"

namespace {

const char LEGEND_LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string golden_path(const std::string& name) { return std::string(PERPCAL_GOLDEN_DIR) + "/" + name; }

std::string hex_byte(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

// Splits UTF-8 text into code points.
std::vector<char32_t> decode_utf8(const std::string& s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length and the top bits, and each following byte adds six. For E2 96
    // 91, n is 3 and cp runs 0x2, 0x96, 0x2591.
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    // The size test ends a sequence that is cut off by the end of the string; the step by n then
    // ends the outer loop.
    for (int k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

}  // namespace

std::string screen_row_utf8(const Console& console, int row) {
  std::string line;
  for (int c = 0; c < SCREEN_COLS; ++c) {
    // Four bytes hold the longest UTF-8 sequence; no terminator is needed, because append gets the
    // length from encode_utf8.
    char buf[4];
    line.append(buf, encode_utf8(cp437_to_unicode(console.screen_cell(row, c).character), buf));
  }
  return line;
}

std::string render_golden(const Console& console) {
  std::ostringstream out;
  for (int r = 0; r < SCREEN_ROWS; ++r) out << screen_row_utf8(console, r) << '\n';
  out << "---\n";
  std::map<unsigned, char> letters;
  // Keeps the attributes in order of first appearance, row by row, so the legend lists letters
  // from a onwards; walking the map would sort them by attribute value.
  std::vector<unsigned> order;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    for (int c = 0; c < SCREEN_COLS; ++c) {
      const unsigned a = console.screen_cell(r, c).attribute;
      auto it = letters.find(a);
      if (it == letters.end()) {
        // The subtraction leaves out the terminator, so there are 62 letters and the 63rd
        // attribute starts again at a.
        const char letter = LEGEND_LETTERS[order.size() % (sizeof LEGEND_LETTERS - 1)];
        it = letters.emplace(a, letter).first;
        order.push_back(a);
      }
      out << it->second;
    }
    out << '\n';
  }
  out << "---\n";
  for (std::size_t i = 0; i < order.size(); ++i)
    out << (i ? " " : "") << letters[order[i]] << '=' << hex_byte(order[i]);
  out << '\n';
  return out.str();
}

::testing::AssertionResult matches_golden(const Console& console, const std::string& name) {
  const std::string actual = render_golden(console);
  const std::string path = golden_path(name);
  const char* update = std::getenv("PERPCAL_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << actual;
    return ::testing::AssertionSuccess();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream expected_text;
  expected_text << in.rdbuf();
  const std::string expected = expected_text.str();
  if (expected == actual) return ::testing::AssertionSuccess();

  std::ofstream(path + ".actual", std::ios::binary) << actual;
  // A file that could not be opened reads as empty text, so a missing and an empty golden file
  // both end here.
  if (expected.empty())
    return ::testing::AssertionFailure() << "no golden file " << path << "; wrote " << path
                                         << ".actual (rerun with PERPCAL_UPDATE_GOLDEN=1)";

  // Name the first differing cells: glyphs first, then attributes.
  std::vector<std::string> exp_lines, act_lines;
  std::istringstream e(expected), a(actual);
  for (std::string l; std::getline(e, l);) exp_lines.push_back(l);
  for (std::string l; std::getline(a, l);) act_lines.push_back(l);
  std::map<char, std::string> exp_legend;
  if (exp_lines.size() >= 53) {
    std::istringstream legend(exp_lines[52]);
    // An item such as "a=1F" has four characters: the letter, the equals sign, and the value from
    // index 2.
    for (std::string item; legend >> item;)
      if (item.size() == 4) exp_legend[item[0]] = item.substr(2);
  }
  auto failure = ::testing::AssertionFailure();
  failure << "screen differs from " << path << " (actual in " << path << ".actual)\n";
  int reported = 0;
  for (int r = 0; r < SCREEN_ROWS && reported < 8; ++r) {
    const auto exp_row = r < static_cast<int>(exp_lines.size()) ? decode_utf8(exp_lines[r])
                                                                 : std::vector<char32_t>{};
    for (int c = 0; c < SCREEN_COLS && reported < 8; ++c) {
      const char32_t want = c < static_cast<int>(exp_row.size()) ? exp_row[c] : U'?';
      const char32_t got = cp437_to_unicode(console.screen_cell(r, c).character);
      const std::size_t arow = 26 + r;
      const char wl = arow < exp_lines.size() && c < static_cast<int>(exp_lines[arow].size())
                          ? exp_lines[arow][c] : '?';
      const std::string want_attr = exp_legend.count(wl) ? exp_legend[wl] : "??";
      const std::string got_attr = hex_byte(console.screen_cell(r, c).attribute);
      if (want != got || want_attr != got_attr) {
        char w[4], g[4];
        failure << "  row " << r << " col " << c << ": expected '"
                << std::string(w, encode_utf8(want, w)) << "' " << want_attr << ", actual '"
                << std::string(g, encode_utf8(got, g)) << "' " << got_attr << "\n";
        ++reported;
      }
    }
  }
  return failure;
}

std::string screen_chars(const Console& console, int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s.push_back(static_cast<char>(console.screen_cell(row, col + i).character));
  return s;
}
