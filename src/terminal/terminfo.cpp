#include "terminal/terminfo.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace {

constexpr unsigned LEGACY_MAGIC = 0432;  // numbers of 16 bits
constexpr unsigned WIDE_MAGIC = 01036;   // numbers of 32 bits
constexpr std::size_t HEADER_BYTES = 12;
constexpr std::size_t MAX_NAME_BYTES = 512;

unsigned little16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// A signed count or offset of 16 bits; negative ones mean absent or cancelled.
int signed16(const unsigned char* p) { return static_cast<std::int16_t>(little16(p)); }

}  // namespace

TerminfoPlaces terminfo_places_from_environment() {
  TerminfoPlaces places;
  // Under set-user-ID the environment is the caller's, not the user's own:
  // it must not choose which file describes the terminal.
  if (getauxval(AT_SECURE) != 0) return places;
  places.terminfo = std::getenv("TERMINFO");
  places.home = std::getenv("HOME");
  places.terminfo_dirs = std::getenv("TERMINFO_DIRS");
  return places;
}

bool TerminfoEntry::parse(const unsigned char* data, std::size_t len) {
  len_ = len < bytes_.size() ? len : bytes_.size();
  if (len_ > 0) std::memcpy(bytes_.data(), data, len_);
  return parse_held();
}

bool TerminfoEntry::read_file(const char* path) {
  valid_ = false;
  len_ = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  while (len_ < bytes_.size()) {
    const ssize_t got = read(fd, bytes_.data() + len_, bytes_.size() - len_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    len_ += static_cast<std::size_t>(got);
  }
  close(fd);
  return parse_held();
}

bool TerminfoEntry::parse_held() {
  valid_ = false;
  const unsigned char* b = bytes_.data();
  if (len_ < HEADER_BYTES) return false;
  const unsigned magic = little16(b);
  if (magic != LEGACY_MAGIC && magic != WIDE_MAGIC) return false;
  const int names = signed16(b + 2), bools = signed16(b + 4), numbers = signed16(b + 6);
  const int strings = signed16(b + 8), table = signed16(b + 10);
  if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return false;
  number_bytes_ = magic == WIDE_MAGIC ? 4 : 2;
  std::size_t at = HEADER_BYTES + static_cast<std::size_t>(names);
  bools_at_ = at;
  bool_count_ = static_cast<std::size_t>(bools);
  at += bool_count_;
  if (at % 2 != 0) ++at;  // the numbers start on an even byte
  numbers_at_ = at;
  number_count_ = static_cast<std::size_t>(numbers);
  at += number_count_ * number_bytes_;
  offsets_at_ = at;
  string_count_ = static_cast<std::size_t>(strings);
  at += string_count_ * 2;
  table_at_ = at;
  table_len_ = static_cast<std::size_t>(table);
  if (table_at_ + table_len_ > len_) return false;  // cut short: not an entry
  valid_ = true;
  return true;
}

bool TerminfoEntry::flag(TerminfoFlag which) const {
  const auto i = static_cast<std::size_t>(which);
  return valid_ && i < bool_count_ && bytes_[bools_at_ + i] == 1;
}

int TerminfoEntry::number(TerminfoNumber which) const {
  const auto i = static_cast<std::size_t>(which);
  if (!valid_ || i >= number_count_) return -1;
  const unsigned char* p = bytes_.data() + numbers_at_ + i * number_bytes_;
  const long value = number_bytes_ == 4
                         ? static_cast<std::int32_t>(little16(p) | (static_cast<std::uint32_t>(little16(p + 2)) << 16))
                         : signed16(p);
  return value < 0 ? -1 : static_cast<int>(value);
}

const char* TerminfoEntry::string(TerminfoString which) const {
  const auto i = static_cast<std::size_t>(which);
  if (!valid_ || i >= string_count_) return nullptr;
  const int offset = signed16(bytes_.data() + offsets_at_ + i * 2);
  if (offset < 0 || static_cast<std::size_t>(offset) >= table_len_) return nullptr;
  const auto* start = bytes_.data() + table_at_ + offset;
  // A string must end inside the table; one that runs off it is not taken.
  if (std::memchr(start, 0, table_len_ - static_cast<std::size_t>(offset)) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(start);
}

namespace {

// Tries one database folder: the entry is in the subfolder named by its first
// character. False when the folder has no readable entry of that name.
bool read_from_folder(const char* folder, std::size_t folder_len, const char* name,
                      TerminfoEntry& entry) {
  char path[PATH_MAX];
  const std::size_t name_len = std::strlen(name);
  if (folder_len == 0 || folder_len + name_len + 4 > sizeof path) return false;
  std::size_t n = 0;
  // Newlines and tabs in a listed folder are left out, as the library leaves them out.
  for (std::size_t i = 0; i < folder_len; ++i) {
    const char c = folder[i];
    if (c == '\n' || c == '\t' || (c == '\\' && i + 1 < folder_len && folder[i + 1] == '\n'))
      continue;
    path[n++] = c;
  }
  if (n == 0) return false;
  path[n++] = '/';
  path[n++] = name[0];
  path[n++] = '/';
  std::memcpy(path + n, name, name_len + 1);
  return entry.read_file(path);
}

// The folders of a ':'-separated list in order, each tried until one holds the
// entry; an empty element stands for the system's first folder. True when found.
bool read_from_list(const char* list, const char* name, TerminfoEntry& entry) {
  const char* system_first = "/etc/terminfo";
  for (const char* start = list;;) {
    const char* end = std::strchr(start, ':');
    const std::size_t len = end != nullptr ? static_cast<std::size_t>(end - start) : std::strlen(start);
    const bool found = len == 0 ? read_from_folder(system_first, std::strlen(system_first), name, entry)
                                : read_from_folder(start, len, name, entry);
    if (found) return true;
    if (end == nullptr) return false;
    start = end + 1;
  }
}

}  // namespace

TerminfoLoad load_terminfo(const char* name, const TerminfoPlaces& places, TerminfoEntry& entry) {
  if (name == nullptr || *name == '\0') return TerminfoLoad::NO_NAME;
  // A name that would leave its folder, or cannot be a file's name, is no entry.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
      std::strpbrk(name, "/:") != nullptr || std::strlen(name) > MAX_NAME_BYTES)
    return TerminfoLoad::NOT_FOUND;
  bool found = false;
  // TERMINFO is one folder, but the library splits it at ':' like a list.
  if (places.terminfo != nullptr && *places.terminfo != '\0')
    found = read_from_list(places.terminfo, name, entry);
  // An empty HOME is the root folder's .terminfo, as for the library.
  if (!found && places.home != nullptr) {
    // Joined by hand: formatted output would bring in code the start-up has no other use for.
    constexpr char LEAF[] = "/.terminfo";
    char home[PATH_MAX];
    const std::size_t len = std::strlen(places.home);
    if (len + sizeof LEAF <= sizeof home) {
      std::memcpy(home, places.home, len);
      std::memcpy(home + len, LEAF, sizeof LEAF);
      found = read_from_list(home, name, entry);
    }
  }
  if (!found && places.terminfo_dirs != nullptr && *places.terminfo_dirs != '\0')
    found = read_from_list(places.terminfo_dirs, name, entry);
  if (!found) found = read_from_list(SYSTEM_TERMINFO_DIRS, name, entry);
  if (!found) return TerminfoLoad::NOT_FOUND;
  if (entry.flag(TerminfoFlag::GENERIC) || entry.flag(TerminfoFlag::HARD_COPY))
    return TerminfoLoad::UNSUITABLE;
  return TerminfoLoad::FOUND;
}
