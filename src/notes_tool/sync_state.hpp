#pragma once
// What sync remembers in the state file beside the note files: for each vdir,
// each note and file that were in step at the last sync, with what both held.
// Two kinds of line, after the import's entries:
//
//   vdir<TAB>PATH[<TAB>APPENDING]
//   pair<TAB>NOTE<TAB>NOTE_DIGEST<TAB>FILE_DIGEST<TAB>SIZE<TAB>MTIME_NS<TAB>INODE<TAB>NAME<TAB>UID
//
// A pair belongs to the vdir line above it. NOTE is the note's offset in
// "notes.d$t", or -1 for a file kept aside that no note stands for (an event
// outside the calendar's years). The digests are hexadecimal: of the note's
// fields and of the file's bytes; SIZE, MTIME_NS and INODE are the file's mark
// when it was last read or written. PATH, NAME and UID are escaped as the
// import's fields are. APPENDING, while a sync adds notes, is the length of
// "notes.d$t" before its first addition: a whole note past it that nothing
// points to was left by that sync stopped between a note and its pointer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notes_tool/vdir.hpp"

struct SyncPair {
  std::int32_t note = -1;
  std::uint64_t note_digest = 0;
  std::uint64_t file_digest = 0;
  VdirMark mark;
  std::string file;
  std::string uid;
  bool operator==(const SyncPair&) const = default;
};

struct SyncSection {
  std::string vdir;  // the folder's real path
  std::vector<SyncPair> pairs;
  std::int64_t appending = -1;
};

// The section of vdir, made empty when there is none yet.
SyncSection& sync_section_of(std::vector<SyncSection>& sections, const std::string& vdir);

// The sections as lines of the state file.
std::string format_sync_sections(const std::vector<SyncSection>& sections);

enum class SyncLine { other, taken, bad };
// Takes line into sections when it is a vdir or pair line.
SyncLine parse_sync_line(std::string_view line, std::vector<SyncSection>& sections);
