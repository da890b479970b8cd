#include "notes_tool/sync_state.hpp"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* HEADER = "perpcal-notes sync state 1";
constexpr const char* TEMP_NAME = ".perpcal-sync.state.tmp";

std::string escape(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.empty() ? "%" : out;  // a lone % stands for the empty text
}

bool unescape(const std::string& text, std::string& out) {
  out.clear();
  if (text == "%") return true;
  for (std::size_t n = 0; n < text.size(); ++n) {
    if (text[n] != '%') {
      out += text[n];
      continue;
    }
    unsigned value = 0;
    if (n + 2 >= text.size() || std::sscanf(text.c_str() + n + 1, "%2X", &value) != 1)
      return false;
    out += static_cast<char>(value);
    n += 2;
  }
  return true;
}

int read_file(int folder_fd, std::string& text) {
  const int fd = ::openat(folder_fd, SYNC_STATE_FILE_NAME, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[65536];
  int err = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return err;
}

}  // namespace

std::vector<SyncPair>& SyncStateFile::pairs_of(const std::string& vdir) {
  for (Section& section : sections)
    if (section.vdir == vdir) return section.pairs;
  sections.push_back({vdir, {}});
  return sections.back().pairs;
}

int load_sync_state(int folder_fd, SyncStateFile& state, std::string& problem) {
  state.sections.clear();
  std::string text;
  const int err = read_file(folder_fd, text);
  if (err == ENOENT) return 0;
  if (err != 0) return err;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const auto bad = [&] {
    problem = std::string(SYNC_STATE_FILE_NAME) + " line " + std::to_string(number) +
              " cannot be read";
    return EINVAL;
  };
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (line != HEADER) return bad();
      continue;
    }
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "vdir") {
      std::string word, path;
      if (!(words >> word) || !unescape(word, path)) return bad();
      state.sections.push_back({path, {}});
    } else if (kind == "pair") {
      if (state.sections.empty()) return bad();
      SyncPair pair;
      std::string note_digest, file_digest, name, uid;
      long long note = 0;
      if (!(words >> note >> note_digest >> file_digest >> pair.mark.size >> pair.mark.mtime_ns >>
            pair.mark.inode >> name >> uid) ||
          !unescape(name, pair.file) || !unescape(uid, pair.uid) || note < -1 ||
          note > INT32_MAX)
        return bad();
      pair.note = static_cast<std::int32_t>(note);
      pair.note_digest = std::strtoull(note_digest.c_str(), nullptr, 16);
      pair.file_digest = std::strtoull(file_digest.c_str(), nullptr, 16);
      state.sections.back().pairs.push_back(std::move(pair));
    } else if (!kind.empty()) {
      return bad();
    }
  }
  if (number == 0) return bad();
  return 0;
}

int save_sync_state(int folder_fd, const SyncStateFile& state) {
  std::string text = std::string(HEADER) + "\n";
  char numbers[160];
  for (const SyncStateFile::Section& section : state.sections) {
    text += "vdir " + escape(section.vdir) + "\n";
    for (const SyncPair& pair : section.pairs) {
      std::snprintf(numbers, sizeof numbers, "pair %" PRId32 " %016" PRIx64 " %016" PRIx64
                    " %" PRId64 " %" PRId64 " %" PRIu64 " ",
                    pair.note, pair.note_digest, pair.file_digest, pair.mark.size,
                    pair.mark.mtime_ns, pair.mark.inode);
      text += numbers + escape(pair.file) + " " + escape(pair.uid) + "\n";
    }
  }
  const int fd = ::openat(folder_fd, TEMP_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0644);
  if (fd < 0) return errno;
  int err = 0;
  std::string_view rest = text;
  while (err == 0 && !rest.empty()) {
    const ssize_t wrote = ::write(fd, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) err = errno;
    else rest.remove_prefix(static_cast<std::size_t>(wrote));
  }
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::renameat(folder_fd, TEMP_NAME, folder_fd, SYNC_STATE_FILE_NAME) != 0)
    err = errno;
  if (err != 0) {
    ::unlinkat(folder_fd, TEMP_NAME, 0);
    return err;
  }
  return ::fsync(folder_fd) != 0 ? errno : 0;
}
