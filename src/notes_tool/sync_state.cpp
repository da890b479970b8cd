/*
 * Turns sync sections into lines of text and reads such lines back one at a time. Reading depends
 * on order: a vdir line opens a section, and a pair line joins the section opened last. Names and
 * paths are escaped on the way out and unescaped on the way in, since a tab ends a field.
 */
#include "notes_tool/sync_state.hpp"

#include "notes_tool/import_state.hpp"

#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace {

template <typename T>
bool number(std::string_view field, T& value, int base = 10) {
  const auto r = std::from_chars(field.data(), field.data() + field.size(), value, base);
  // The number must fill the field: "12x" stops at the x and fails, though value already holds 12
  // by then.
  return !field.empty() && r.ec == std::errc{} && r.ptr == field.data() + field.size();
}

// The result has at least one field, even for an empty line, so fields[0] can be read unchecked.
// The views point into line and must not outlive it.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? line.npos : tab - at));
    if (tab == std::string_view::npos) return fields;
    at = tab + 1;
  }
}

}  // namespace

// The reference points into the vector, so adding another section can leave it dangling.
SyncSection& sync_section_of(std::vector<SyncSection>& sections, const std::string& vdir) {
  for (SyncSection& section : sections)
    if (section.vdir == vdir) return section;
  sections.push_back({vdir, {}, -1});
  return sections.back();
}

std::string format_sync_sections(const std::vector<SyncSection>& sections) {
  std::string text;
  char numbers[160];
  for (const SyncSection& section : sections) {
    text += "vdir\t";
    text += escape_state_field(section.vdir);
    if (section.appending >= 0) {
      text += '\t';
      text += std::to_string(section.appending);
    }
    text += '\n';
    for (const SyncPair& pair : section.pairs) {
      // The longest result is 114 characters and the closing zero, so numbers has room to spare.
      std::snprintf(numbers, sizeof numbers,
                    "pair\t%" PRId32 "\t%016" PRIx64 "\t%016" PRIx64 "\t%" PRId64 "\t%" PRId64
                    "\t%" PRIu64 "\t",
                    pair.note, pair.note_digest, pair.file_digest, pair.mark.size,
                    pair.mark.mtime_ns, pair.mark.inode);
      text += numbers;
      text += escape_state_field(pair.file);
      text += '\t';
      text += escape_state_field(pair.uid);
      text += '\n';
    }
  }
  return text;
}

SyncLine parse_sync_line(std::string_view line, std::vector<SyncSection>& sections) {
  const std::vector<std::string_view> fields = fields_of(line);
  if (fields[0] == "vdir") {
    SyncSection section;
    // The field count is tested before fields[2] is read. Without that field, appending keeps its
    // default of -1.
    if (fields.size() < 2 || fields.size() > 3 || !unescape_state_field(fields[1], section.vdir) ||
        section.vdir.empty() ||
        (fields.size() == 3 && (!number(fields[2], section.appending) || section.appending < 0)))
      return SyncLine::bad;
    sections.push_back(std::move(section));
    return SyncLine::taken;
  }
  if (fields[0] != "pair") return SyncLine::other;
  SyncPair pair;
  if (sections.empty() || fields.size() != 9 || !number(fields[1], pair.note) || pair.note < -1 ||
      !number(fields[2], pair.note_digest, 16) || !number(fields[3], pair.file_digest, 16) ||
      !number(fields[4], pair.mark.size) || !number(fields[5], pair.mark.mtime_ns) ||
      !number(fields[6], pair.mark.inode) || !unescape_state_field(fields[7], pair.file) ||
      !vdir_file_name(pair.file) || !unescape_state_field(fields[8], pair.uid))
    return SyncLine::bad;
  // Reached only when the whole line parsed, so a bad line leaves sections as they were.
  sections.back().pairs.push_back(std::move(pair));
  return SyncLine::taken;
}
