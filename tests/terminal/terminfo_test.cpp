#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/scratch_dir.hpp"
#include "terminal/terminfo.hpp"

// The backend's own terminfo reading held to the terminfo library's: the same
// entry found, the same capabilities read, the same bytes expanded, for every
// entry the system's database holds.

// The library keeps what it read for a refused entry and its folder list for
// good; the leak checker is not to count those against the program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\n"; }

namespace {

struct Named {
  const char* name;
  TerminfoString which;
};
constexpr Named STRINGS[] = {
    {"cr", TerminfoString::CR},       {"csr", TerminfoString::CSR},     {"clear", TerminfoString::CLEAR},
    {"hpa", TerminfoString::HPA},     {"cup", TerminfoString::CUP},     {"cud1", TerminfoString::CUD1},
    {"home", TerminfoString::HOME},   {"civis", TerminfoString::CIVIS}, {"cub1", TerminfoString::CUB1},
    {"cnorm", TerminfoString::CNORM}, {"cuf1", TerminfoString::CUF1},   {"smacs", TerminfoString::SMACS},
    {"blink", TerminfoString::BLINK}, {"bold", TerminfoString::BOLD},   {"smcup", TerminfoString::SMCUP},
    {"rev", TerminfoString::REV},     {"rmacs", TerminfoString::RMACS}, {"sgr0", TerminfoString::SGR0},
    {"rmcup", TerminfoString::RMCUP}, {"ich1", TerminfoString::ICH1},   {"ich", TerminfoString::ICH},
    {"cuf", TerminfoString::CUF},     {"rep", TerminfoString::REP},     {"acsc", TerminfoString::ACSC},
    {"smam", TerminfoString::SMAM},   {"rmam", TerminfoString::RMAM},   {"enacs", TerminfoString::ENACS},
    {"setaf", TerminfoString::SETAF}, {"setab", TerminfoString::SETAB},
};

const char* library_string(const char* name) {
  const char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

std::string shown(const char* text) {
  if (text == nullptr) return "(none)";
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Our expansion against tiparm's; a message when they differ.
std::string compare_expansion(const char* text, int p1, int p2) {
  const char* theirs = tiparm(text, p1, p2);
  const Expansion ours = expand_terminfo(text, p1, p2);
  const char* mine = ours.ok ? ours.text : nullptr;
  if ((theirs == nullptr) != (mine == nullptr) ||
      (theirs != nullptr && std::string(theirs) != std::string(mine)))
    return shown(text) + " (" + std::to_string(p1) + "," + std::to_string(p2) + "): library " +
           shown(theirs) + ", ours " + shown(mine);
  return {};
}

// The environment the library reads, set for one look-up and put back after.
class Environment {
 public:
  Environment() {
    for (const char* name : {"TERMINFO", "TERMINFO_DIRS", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::string(value) : std::string(), value != nullptr});
    }
  }
  ~Environment() {
    for (const Saved& s : saved_) {
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
  }
  // Sets the three (null for unset) and returns the same as places.
  TerminfoPlaces use(const char* terminfo, const char* home, const char* dirs) {
    const auto put = [](const char* name, const char* value) {
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    };
    put("TERMINFO", terminfo);
    put("HOME", home);
    put("TERMINFO_DIRS", dirs);
    return TerminfoPlaces{terminfo, home, dirs};
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
};

// Every entry name in the system's folders.
std::set<std::string> system_entry_names() {
  std::set<std::string> names;
  for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) || it->is_symlink(ec)) names.insert(it->path().filename().string());
    }
  }
  return names;
}

TEST(Terminfo, EveryEntryOfTheSystemReadsAndExpandsAsTheLibraryHasIt) {
  Environment env;
  const TerminfoPlaces places = env.use(nullptr, "/nonexistent-home", nullptr);
  const std::set<std::string> names = system_entry_names();
  ASSERT_GT(names.size(), 20u);
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(null_fd, 0);
  std::vector<std::string> faults;
  const auto fault = [&](const std::string& name, const std::string& what) {
    if (faults.size() < 20) faults.push_back(name + ": " + what);
  };
  int read = 0;
  for (const std::string& name : names) {
    TerminfoEntry entry;
    const TerminfoLoad ours = load_terminfo(name.c_str(), places, entry);
    int error = 0;
    const bool theirs = setupterm(name.c_str(), null_fd, &error) == OK;
    if (theirs != (ours == TerminfoLoad::FOUND)) {
      fault(name, "the library " + std::string(theirs ? "takes" : "refuses") + " it");
      if (theirs) del_curterm(cur_term);
      continue;
    }
    if (!theirs) continue;
    ++read;
    for (const auto& [cap, which] : {std::pair{"am", TerminfoFlag::AUTO_MARGINS},
                                     std::pair{"xenl", TerminfoFlag::WRAP_WAITS}})
      if ((tigetflag(cap) > 0) != entry.flag(which)) fault(name, cap);
    // (The library's lines and columns are the screen's size by then, not the entry's.)
    const int colours = tigetnum("colors");
    if ((colours < 0 ? -1 : colours) != entry.number(TerminfoNumber::COLOURS)) fault(name, "colors");
    for (const Named& s : STRINGS) {
      const char* library = library_string(s.name);
      const char* mine = entry.string(s.which);
      if ((library == nullptr) != (mine == nullptr) ||
          (library != nullptr && std::string(library) != mine))
        fault(name, std::string(s.name) + ": library " + shown(library) + ", ours " + shown(mine));
    }
    const auto check = [&](TerminfoString which, int p1, int p2) {
      const char* text = entry.string(which);
      if (text == nullptr) return;
      if (std::string why = compare_expansion(text, p1, p2); !why.empty()) fault(name, why);
    };
    for (int row = 0; row < 25; row += 6)
      for (int col = 0; col < 80; col += 7) check(TerminfoString::CUP, row, col);
    check(TerminfoString::CUP, 24, 79);
    for (int n = 0; n < 80; ++n) {
      check(TerminfoString::HPA, n, 0);
      check(TerminfoString::CUF, n, 0);
      check(TerminfoString::REP, 1, n + 1);
      check(TerminfoString::REP, 'x', n + 1);
    }
    for (int colour : {0, 1, 7, 8, 9, 15, 16, 255}) {
      check(TerminfoString::SETAF, colour, 0);
      check(TerminfoString::SETAB, colour, 0);
    }
    check(TerminfoString::CSR, 0, 24);
    check(TerminfoString::ICH, 1, 0);
    del_curterm(cur_term);
  }
  close(null_fd);
  EXPECT_GT(read, 20);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
}

TEST(Terminfo, TheStackLanguageExpandsAsTheLibraryExpandsIt) {
  // The corners of the language, each with a few parameter pairs.
  const char* const cases[] = {
      "\x1b[%i%p1%d;%p2%dH",               // counting from one
      "\x1b[%p1%d;%p2%di%i%p1%d",           // %i after a push: only later pushes see it
      "\x1b=%p1%' '%+%c%p2%' '%+%c",        // characters, with a zero sent as 0200
      "%p1%c%p2%c",                          // a zero character
      "\x1b[%d;%dH",                         // no %p: the parameters pop in order
      "\x1b[%i%d;%dH",                       // ... and %i on them
      "%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",  // else-if chains
      "%?%p1%{3}%>%t%?%p2%t[a]%e[b]%;%e[c]%;",  // nested conditions
      "%p1%3d|%p1%03d|%p1%:-4d|%p1%x|%p1%#o|%p1%X|%p1% d|%p1%.3d",  // printf formats
      "%p1%{0}%/%d %p1%{0}%m%d %p1%{3}%/%d %p1%{3}%m%d",  // division by zero gives zero
      "%p1%p2%*%d %p1%p2%-%d %p1%!%d %p1%~%d %p1%p2%&%d %p1%p2%|%d %p1%p2%^%d",
      "%p1%p2%=%d %p1%p2%A%d %p1%p2%O%d",
      "%p1%Pa%p2%Pb%gb%ga%d%d %gz%d",        // dynamic variables
      "%%%p1%d%%",                           // a literal percent
      "%p1%d%p2",                            // a push left on the stack
      "%d%d%d",                              // more pops than parameters
      "%{65}%c%{1234567}%d%'A'%d",           // constants
      "%p1%2.3.4d",                          // flags that make no sense
      "\x1b[%p1%dm$<5*>",                    // padding stays in
  };
  std::vector<std::string> faults;
  for (const char* text : cases)
    for (const auto& [a, b] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{5, 3}, std::pair{16, 0},
                               std::pair{-4, 7}, std::pair{200, 79}})
      if (std::string why = compare_expansion(text, a, b); !why.empty()) faults.push_back(why);
  EXPECT_TRUE(faults.empty()) << [&] {
    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    return all;
  }();
  // A string that takes a string parameter cannot be expanded with numbers
  // (the library refuses it too, or reads the number as an address).
  EXPECT_FALSE(expand_terminfo("%p1%s", 1, 2).ok);
  EXPECT_FALSE(expand_terminfo("\x1b]%p2%l%d", 1, 2).ok);
  EXPECT_TRUE(expand_terminfo("%s|", 1, 2).ok);  // with no parameter named, a plain pop
}

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Terminfo, AnEntryCutShortOrPointingOutsideItselfGivesNothingFromOutside) {
  const std::vector<unsigned char> whole = file_bytes("/lib/terminfo/x/xterm-256color");
  ASSERT_GT(whole.size(), 100u);
  TerminfoEntry entry;
  ASSERT_TRUE(entry.parse(whole.data(), whole.size()));
  ASSERT_NE(entry.string(TerminfoString::CUP), nullptr);
  const std::size_t names = whole[2] | (whole[3] << 8), bools = whole[4] | (whole[5] << 8);
  const std::size_t numbers = whole[6] | (whole[7] << 8);
  const std::size_t number_bytes = (whole[0] | (whole[1] << 8)) == 01036 ? 4 : 2;
  std::size_t offsets = 12 + names + bools;
  offsets += offsets % 2;
  offsets += numbers * number_bytes;
  const std::size_t table_len = whole[10] | (whole[11] << 8);
  const std::size_t table_at = offsets + 2 * (whole[8] | (whole[9] << 8));
  // Every piece cut short of the standard tables' end is refused, and never read
  // past its end (the sanitizer sees to that); what follows them (the entry's
  // own extra capabilities) is not needed.
  for (std::size_t len = 0; len < whole.size(); ++len) {
    std::vector<unsigned char> piece(whole.begin(), whole.begin() + static_cast<long>(len));
    TerminfoEntry cut;
    const bool whole_tables = len >= table_at + table_len;
    EXPECT_EQ(cut.parse(piece.data(), piece.size()), whole_tables) << len;
    EXPECT_EQ(cut.string(TerminfoString::CUP) != nullptr, whole_tables) << len;
    EXPECT_EQ(cut.number(TerminfoNumber::COLOURS), whole_tables ? 256 : -1) << len;
  }
  // A string offset past the table, and one whose string runs off its end.
  std::vector<unsigned char> bad = whole;
  const auto set_offset = [&](TerminfoString which, std::size_t value) {
    const std::size_t at = offsets + 2 * static_cast<std::size_t>(which);
    bad[at] = static_cast<unsigned char>(value & 0xFF);
    bad[at + 1] = static_cast<unsigned char>(value >> 8);
  };
  set_offset(TerminfoString::CUP, table_len + 5);
  set_offset(TerminfoString::SGR0, table_len - 1);  // the table's last byte, made no end
  bad[table_at + table_len - 1] = 'x';
  TerminfoEntry damaged;
  ASSERT_TRUE(damaged.parse(bad.data(), bad.size()));
  EXPECT_EQ(damaged.string(TerminfoString::CUP), nullptr);
  EXPECT_EQ(damaged.string(TerminfoString::SGR0), nullptr);
  // Not an entry at all.
  const unsigned char text[] = "#!/bin/sh\necho this is no terminfo entry\n";
  EXPECT_FALSE(entry.parse(text, sizeof text));
  EXPECT_EQ(entry.string(TerminfoString::CUP), nullptr);
}

TEST(Terminfo, TheEntryIsLookedForWhereAndInTheOrderTheLibraryLooks) {
  ScratchDir scratch;
  const std::string root = scratch.path();
  // The same name in three places, each a different terminal, told apart by its colours.
  const auto place = [&](const std::string& folder, const char* from) {
    std::filesystem::create_directories(folder + "/p");
    std::filesystem::copy_file(from, folder + "/p/perpcal-probe");
  };
  const std::string first = root + "/terminfo", home = root + "/home", listed = root + "/listed";
  place(first, "/lib/terminfo/x/xterm-256color");  // 256 colours
  place(home + "/.terminfo", "/lib/terminfo/l/linux");  // 8
  place(listed, "/lib/terminfo/v/vt100");  // none
  const std::string missing = root + "/missing";
  const std::string listed_after_empty = ":" + listed;
  const std::string two_listed = missing + ":" + listed;
  struct Case {
    const char* terminfo;
    const char* home;
    const char* dirs;
  };
  const Case cases[] = {
      {first.c_str(), home.c_str(), listed.c_str()},  // TERMINFO first
      {missing.c_str(), home.c_str(), listed.c_str()},  // then ~/.terminfo
      {nullptr, missing.c_str(), listed.c_str()},     // then TERMINFO_DIRS
      {nullptr, nullptr, two_listed.c_str()},         // each folder of it in turn
      {nullptr, nullptr, listed_after_empty.c_str()},  // an empty one is the system's
      {nullptr, nullptr, missing.c_str()},            // nowhere
      {"", "", ""},                                   // set but empty
  };
  Environment env;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const Case& c : cases) {
    const TerminfoPlaces places = env.use(c.terminfo, c.home, c.dirs);
    TerminfoEntry entry;
    const TerminfoLoad ours = load_terminfo("perpcal-probe", places, entry);
    int error = 0;
    const bool theirs = setupterm("perpcal-probe", null_fd, &error) == OK;
    const std::string what = std::string(c.terminfo ? c.terminfo : "-") + " " +
                             (c.home ? c.home : "-") + " " + (c.dirs ? c.dirs : "-");
    ASSERT_EQ(ours == TerminfoLoad::FOUND, theirs) << what;
    if (!theirs) continue;
    EXPECT_EQ(entry.number(TerminfoNumber::COLOURS), tigetnum("colors")) << what;
    del_curterm(cur_term);
  }
  close(null_fd);
  // A name that is no file's, whatever the places.
  const TerminfoPlaces places{first.c_str(), nullptr, nullptr};
  TerminfoEntry entry;
  for (const char* name : {"", ".", "..", "../p/perpcal-probe", "x/y", "a:b"})
    EXPECT_NE(load_terminfo(name, places, entry), TerminfoLoad::FOUND) << name;
  EXPECT_EQ(load_terminfo(nullptr, places, entry), TerminfoLoad::NO_NAME);
}

}  // namespace
