#pragma once
// The terminal's description from the terminfo database, read with plain file
// calls: the compiled entry found where the terminfo library finds it, the
// standard capabilities the backend asks for, and the expansion of
// parameterized strings as the library expands them. Start-up then loads and
// relocates no terminal library and reads one file.

#include <array>
#include <cstddef>
#include <cstdint>

// The most of a compiled entry that is read, as the terminfo library reads it.
inline constexpr std::size_t TERMINFO_ENTRY_BYTES = 32768;

// Where the database is looked for: the variables of those names, each null
// when unset or not to be trusted (a set-user-ID or set-group-ID start).
struct TerminfoPlaces {
  const char* terminfo = nullptr;       // TERMINFO: a database searched first
  const char* home = nullptr;           // HOME: its .terminfo next
  const char* terminfo_dirs = nullptr;  // TERMINFO_DIRS: ':'-separated, an empty one the system's
};

// The places from the environment, trusted only when the program was not
// started with more privileges than its user has.
TerminfoPlaces terminfo_places_from_environment();

// Standard capabilities, by their place in a compiled entry's tables.
enum class TerminfoFlag : std::uint16_t {
  AUTO_MARGINS = 1,  // am
  WRAP_WAITS = 4,    // xenl
  GENERIC = 6,       // gn
  HARD_COPY = 7,     // hc
};
enum class TerminfoNumber : std::uint16_t { COLUMNS = 0, LINES = 2, COLOURS = 13 };
enum class TerminfoString : std::uint16_t {
  CR = 2, CSR = 3, CLEAR = 5, HPA = 8, CUP = 10, CUD1 = 11, HOME = 12, CIVIS = 13, CUB1 = 14,
  CNORM = 16, CUF1 = 17, SMACS = 25, BLINK = 26, BOLD = 27, SMCUP = 28, REV = 34, RMACS = 38,
  SGR0 = 39, RMCUP = 40, ICH1 = 52, ICH = 108, CUF = 112, REP = 121, ACSC = 146, SMAM = 151,
  RMAM = 152, ENACS = 155, SETAF = 359, SETAB = 360,
};

// One compiled entry (either format: 16-bit or 32-bit numbers), checked so
// that no capability reaches outside it.
class TerminfoEntry {
 public:
  // Empty. The bytes are not cleared: only what a read or parse put there is
  // looked at, and clearing them would touch every page of a buffer that a
  // description fills a tenth of.
  TerminfoEntry() {}
  // Takes an entry from its bytes (the first TERMINFO_ENTRY_BYTES of them);
  // false, and the entry empty, when they are not a whole compiled entry.
  bool parse(const unsigned char* data, std::size_t len);
  // Reads the entry from a file; false when it cannot be read or is not one.
  bool read_file(const char* path);

  bool flag(TerminfoFlag which) const;
  int number(TerminfoNumber which) const;             // -1 when absent
  const char* string(TerminfoString which) const;     // null when absent or cancelled

 private:
  bool parse_held();

  std::array<unsigned char, TERMINFO_ENTRY_BYTES> bytes_;
  std::size_t len_ = 0;
  bool valid_ = false;
  std::size_t bools_at_ = 0, bool_count_ = 0;
  std::size_t numbers_at_ = 0, number_count_ = 0, number_bytes_ = 2;
  std::size_t offsets_at_ = 0, string_count_ = 0;
  std::size_t table_at_ = 0, table_len_ = 0;
};

// Why a terminal's description could not be taken.
enum class TerminfoLoad : std::uint8_t {
  FOUND,
  NO_NAME,      // TERM unset or empty
  NOT_FOUND,    // no entry of that name in any place (or a name no file can have)
  UNSUITABLE,   // a generic or hard-copy terminal, which cannot show a screen
};

// Finds name's entry in the places the terminfo library searches, in its
// order: TERMINFO, ~/.terminfo, TERMINFO_DIRS, then the system's folders; the
// first readable entry wins.
TerminfoLoad load_terminfo(const char* name, const TerminfoPlaces& places, TerminfoEntry& entry);

// The system's folders, searched after the places the environment names; an
// empty element of TERMINFO_DIRS stands for the first of them.
inline constexpr const char* SYSTEM_TERMINFO_DIRS = "/etc/terminfo:/lib/terminfo:/usr/share/terminfo";

inline constexpr std::size_t EXPANSION_BYTES = 256;

// A parameterized string expanded with numeric parameters, as the terminfo
// library's tiparm expands it: the stack language of %p, %d, %c, %i, %{n},
// %'c', arithmetic, variables and %? %t %e %;. Padding ($<..>) is left in.
struct Expansion {
  char text[EXPANSION_BYTES];  // zero-terminated at len
  std::size_t len = 0;
  bool ok = false;  // false: no string, one taking a string parameter, or too long
};

// A parameterized string looked over once (what it takes of its parameters),
// then expanded for any of them.
class ParameterizedString {
 public:
  explicit ParameterizedString(const char* text);
  Expansion expand(int p1 = 0, int p2 = 0) const;

 private:
  const char* text_;
  bool numeric_ = false;   // there is a string, and it takes no string parameter
  bool in_order_ = false;  // it names no parameter: they are popped in order
  int unnamed_ = 0;        // how many it pops so
};

inline Expansion expand_terminfo(const char* text, int p1 = 0, int p2 = 0) {
  return ParameterizedString(text).expand(p1, p2);
}
