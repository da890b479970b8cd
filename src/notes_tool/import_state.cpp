#include "notes_tool/import_state.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#if !defined(__clang__)
#include <sys/platform/x86.h>  // C, which only GCC also reads as C++
#endif
#endif

#include "notes/file_layer.hpp"
#include "notes_tool/file_replace.hpp"

namespace {

constexpr std::uint64_t FNV_BASIS = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

std::uint64_t fnv(std::uint64_t hash, const void* data, std::size_t len) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < len; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

// Keys may hold any byte; blanks, tabs, controls and '%' are written as %XX so
// that an entry stays one line of tab-separated fields.
std::string escape_field(const std::string& text) {
  if (text.empty()) return "-";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '%' || (c == '-' && text.size() == 1)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool unescape_field(std::string_view field, std::string& text) {
  text.clear();
  if (field == "-") return true;
  for (std::size_t at = 0; at < field.size(); ++at) {
    if (field[at] != '%') {
      text += field[at];
      continue;
    }
    unsigned value = 0;
    if (at + 2 >= field.size()) return false;
    const auto r = std::from_chars(field.data() + at + 1, field.data() + at + 3, value, 16);
    if (r.ec != std::errc{} || r.ptr != field.data() + at + 3) return false;
    text += static_cast<char>(value);
    at += 2;
  }
  return true;
}

std::string hex64(std::uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

template <typename T>
bool number(std::string_view field, T& value, int base = 10) {
  const auto r = std::from_chars(field.data(), field.data() + field.size(), value, base);
  return !field.empty() && r.ec == std::errc{} && r.ptr == field.data() + field.size();
}

const char* status_word(StateEntry::Status status) {
  switch (status) {
    case StateEntry::Status::adding: return "adding";
    case StateEntry::Status::updating: return "updating";
    case StateEntry::Status::done: break;
  }
  return "done";
}

bool parse_entry(std::string_view line, StateEntry& entry) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? line.npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  if (fields.size() != 10) return false;
  if (!unescape_field(fields[0], entry.uid) || entry.uid.empty()) return false;
  if (!unescape_field(fields[1], entry.recurrence_id)) return false;
  if (!number(fields[2], entry.year) || !number(fields[3], entry.month) ||
      !number(fields[4], entry.slot) || !number(fields[5], entry.offset))
    return false;
  if (entry.month < 1 || entry.month > 12 || entry.slot < 0 || entry.slot >= NOTE_SLOTS ||
      entry.offset < 0 || entry.offset % static_cast<std::int32_t>(NOTE_RECORD_SIZE) != 0)
    return false;
  if (!number(fields[6], entry.note_hash, 16) || !number(fields[7], entry.event_hash, 16))
    return false;
  if (fields[8] == "done") entry.status = StateEntry::Status::done;
  else if (fields[8] == "adding") entry.status = StateEntry::Status::adding;
  else if (fields[8] == "updating") entry.status = StateEntry::Status::updating;
  else return false;
  return number(fields[9], entry.old_note_hash, 16);
}


}  // namespace

std::string escape_state_field(const std::string& text) { return escape_field(text); }
bool unescape_state_field(std::string_view field, std::string& text) {
  return unescape_field(field, text);
}

std::string format_note_state(const NoteState& state) {
  std::string text = std::string(STATE_HEADER) + "\n";
  text += "# uid\trecurrence-id\tyear\tmonth\tslot\toffset\tnote-hash\tevent-hash\tstatus\told-note-hash\n";
  for (const StateEntry& e : state.entries) {
    if (e.uid.empty()) continue;  // an entry given up while it was being made
    text += escape_field(e.uid) + '\t' + escape_field(e.recurrence_id) + '\t' +
            std::to_string(e.year) + '\t' + std::to_string(e.month) + '\t' +
            std::to_string(e.slot) + '\t' + std::to_string(e.offset) + '\t' + hex64(e.note_hash) +
            '\t' + hex64(e.event_hash) + '\t' + status_word(e.status) + '\t' +
            hex64(e.old_note_hash) + '\n';
  }
  return text + format_sync_sections(state.sync);
}

bool parse_note_state(const std::string& text, NoteState& state, std::string& problem) {
  state.entries.clear();
  state.sync.clear();
  std::size_t at = 0;
  std::size_t line_number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      problem = "line " + std::to_string(line_number + 1) + " has no line end (a cut file)";
      return false;
    }
    const std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++line_number;
    if (line_number == 1) {
      if (line != STATE_HEADER) {
        problem = "line 1 is not '" + std::string(STATE_HEADER) + "'";
        return false;
      }
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (const SyncLine sync = parse_sync_line(line, state.sync); sync != SyncLine::other) {
      if (sync == SyncLine::taken) continue;
      problem = "line " + std::to_string(line_number) + " is not a sync entry";
      return false;
    }
    StateEntry entry;
    if (!parse_entry(line, entry)) {
      problem = "line " + std::to_string(line_number) + " is not a state entry";
      return false;
    }
    state.entries.push_back(std::move(entry));
  }
  if (line_number == 0) {
    problem = "the file is empty";
    return false;
  }
  return true;
}

int read_note_state(int dir_fd, NoteState& state, std::string& problem, bool* found) {
  state.entries.clear();
  state.sync.clear();
  int fd = -1;
  const int opened = open_regular_file(dir_fd, STATE_FILE_NAME, O_RDONLY, fd);
  if (found != nullptr) *found = opened != ENOENT;
  if (opened == ENOENT) return 0;
  if (opened != 0) return opened;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return err;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_note_state(text, state, problem) ? 0 : -1;
}

int write_note_state(int dir_fd, const NoteState& state, struct stat* written) {
  // A new file left by a run that died is only a draft: it is made again.
  return replace_file_at(dir_fd, STATE_NEW_FILE_NAME, STATE_FILE_NAME, format_note_state(state),
                         0666, written);
}

int StateFileRun::read(NoteState& state, std::string& problem) {
  return read_note_state(dir_fd_, state, problem, &found_);
}

int StateFileRun::write(const NoteState& state) {
  struct stat written{};
  const int err = write_note_state(dir_fd_, state, &written);
  if (err == 0 && !found_) {
    made_ = true;
    written_ = written;
  }
  return err;
}

void StateFileRun::finish(const NoteState& state) {
  if (!made_) return;
  // An entry without a UID was given up and is not written.
  for (const StateEntry& entry : state.entries)
    if (!entry.uid.empty()) return;
  for (const SyncSection& section : state.sync)
    if (!section.pairs.empty() || section.appending >= 0) return;
  struct stat named;
  if (::fstatat(dir_fd_, STATE_FILE_NAME, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!same_file(named, written_)) return;
  // Not flushed: a crash that loses the removal brings back only an empty state.
  ::unlinkat(dir_fd_, STATE_FILE_NAME, 0);
}

// The record's bytes before its next pointer are its time and date fields, in
// this order; those after it are its lines. They are hashed from the fields
// themselves, without putting the record together first.
static_assert(NOTE_HOUR_OFFSET == 0 && NOTE_MINUTE_OFFSET == 2 && NOTE_DATE_OFFSET == 4 &&
              NOTE_DATE_OFFSET + NOTE_DATE_CHARS == NOTE_NEXT_OFFSET);
std::uint64_t note_content_hash(const NoteRecord& note) {
  std::uint64_t hash = fnv(FNV_BASIS, note.hour_text.data(), note.hour_text.size());
  hash = fnv(hash, note.minute_text.data(), note.minute_text.size());
  hash = fnv(hash, note.date_text.data(), note.date_text.size());
  return fnv(hash, note.lines.data(), NOTE_LINES_CHARS);
}

namespace {

// Four hashes taken side by side: each byte's step waits for the one before it
// in the same hash, so one hash alone leaves the processor idle most of the time.
void fnv4(std::array<std::uint64_t, 4>& hash, const std::array<const char*, 4>& data,
          std::size_t len) {
  for (std::size_t i = 0; i < len; ++i)
    for (std::size_t k = 0; k < 4; ++k)
      hash[k] = (hash[k] ^ static_cast<unsigned char>(data[k][i])) * FNV_PRIME;
}

void note_content_hashes4(const NoteRecord* const* four, std::uint64_t* hashes) {
  std::array<std::uint64_t, 4> hash;
  hash.fill(FNV_BASIS);
  const auto field = [&](auto member, std::size_t len) {
    fnv4(hash, {(four[0]->*member).data(), (four[1]->*member).data(),
                (four[2]->*member).data(), (four[3]->*member).data()}, len);
  };
  field(&NoteRecord::hour_text, 2);
  field(&NoteRecord::minute_text, 2);
  field(&NoteRecord::date_text, NOTE_DATE_CHARS);
  field(&NoteRecord::lines, NOTE_LINES_CHARS);
  for (std::size_t k = 0; k < 4; ++k) hashes[k] = hash[k];
}

#if defined(__x86_64__) && defined(__GNUC__)
#define PERPCAL_WIDE_HASH 1

// Sixteen hashes side by side in two vectors of eight, where the processor
// multiplies 64-bit lanes (AVX-512DQ): eight bytes of each note are fetched at
// once, one note a lane, and taken a byte at a time.
constexpr std::size_t WIDE_HASHES = 16;

// GCC 12's AVX-512 intrinsics start from a deliberately undefined vector, which
// its own warnings then report as uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512dq"))) void note_content_hashes16(
    const NoteRecord* const* notes, std::uint64_t* hashes) {
  const auto base = reinterpret_cast<const char*>(notes[0]);
  long long from_base[WIDE_HASHES];
  for (std::size_t k = 0; k < WIDE_HASHES; ++k)
    from_base[k] = reinterpret_cast<const char*>(notes[k]) - base;
  const __m512i at[2] = {_mm512_loadu_si512(from_base), _mm512_loadu_si512(from_base + 8)};
  const __m512i prime = _mm512_set1_epi64(static_cast<long long>(FNV_PRIME));
  const __m512i low_byte = _mm512_set1_epi64(0xFF);
  __m512i hash[2] = {_mm512_set1_epi64(static_cast<long long>(FNV_BASIS)),
                     _mm512_set1_epi64(static_cast<long long>(FNV_BASIS))};
  // The time and date fields lie back to back from the record's start: bytes
  // 0-7, then 8-14 as the last seven of the eight from 7. The lines follow in
  // pieces of eight.
  static_assert(offsetof(NoteRecord, hour_text) == 0 && offsetof(NoteRecord, minute_text) == 2 &&
                offsetof(NoteRecord, date_text) == 4 && NOTE_DATE_CHARS == 11);
  static_assert(NOTE_LINES_CHARS % 8 == 0);
  constexpr std::size_t PIECES = 2 + NOTE_LINES_CHARS / 8;
  for (std::size_t piece = 0; piece < PIECES; ++piece) {
    const std::size_t offset =
        piece < 2 ? 7 * piece : offsetof(NoteRecord, lines) + 8 * (piece - 2);
    __m512i words[2];
    for (int v = 0; v < 2; ++v) words[v] = _mm512_i64gather_epi64(at[v], base + offset, 1);
    for (unsigned b = piece == 1 ? 1 : 0; b < 8; ++b)
      for (int v = 0; v < 2; ++v) {
        const __m512i byte = _mm512_and_si512(_mm512_srli_epi64(words[v], 8 * b), low_byte);
        hash[v] = _mm512_mullo_epi64(_mm512_xor_si512(hash[v], byte), prime);
      }
  }
  _mm512_storeu_si512(hashes, hash[0]);
  _mm512_storeu_si512(hashes + 8, hash[1]);
}
#pragma GCC diagnostic pop

// Asked at each batch: the answer is a load of what the C library found at
// start. The compiler's own test would probe the processor again at every
// start of the program, import or not, and each probe is slow under a
// hypervisor; it serves only where the C library's header cannot be read.
bool wide_hashes() {
#if defined(__clang__)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
#else
  return CPU_FEATURE_ACTIVE(AVX512F) && CPU_FEATURE_ACTIVE(AVX512DQ);
#endif
}
#endif

}  // namespace

void note_content_hashes(const NoteRecord* const* notes, std::size_t count, std::uint64_t* hashes) {
  std::size_t first = 0;
#ifdef PERPCAL_WIDE_HASH
  static_assert(NOTE_CONTENT_HASH_BATCH % WIDE_HASHES == 0);
  if (wide_hashes())
    for (; first + WIDE_HASHES <= count; first += WIDE_HASHES)
      note_content_hashes16(notes + first, hashes + first);
#endif
  for (; first + 4 <= count; first += 4) note_content_hashes4(notes + first, hashes + first);
  for (; first < count; ++first) hashes[first] = note_content_hash(*notes[first]);
}

namespace {

std::uint64_t component_hash(std::uint64_t hash, const IcalComponent& component) {
  hash = fnv(hash, component.name.data(), component.name.size());
  hash = fnv(hash, "\n", 1);
  for (const IcalProperty& property : component.properties) {
    if (property.name == "DTSTAMP") continue;
    hash = fnv(hash, property.raw.data(), property.raw.size());
    hash = fnv(hash, "\n", 1);
  }
  // Alarms and other parts inside the event count as its text too.
  for (const IcalComponent& child : component.components) hash = component_hash(hash, child);
  return fnv(hash, "END\n", 4);
}

}  // namespace

std::uint64_t event_content_hash(const IcalComponent& event) {
  return component_hash(FNV_BASIS, event);
}
