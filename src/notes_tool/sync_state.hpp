#pragma once
// What both sides held at the last sync, for each note and file that were in
// step: a small text file beside the note files, one section per vdir, written
// crash-safely (a new file, flushed, renamed over the old, the folder flushed).
//
//   perpcal-notes sync state 1
//   vdir /home/me/.calendars/perpcal
//   pair NOTE NOTE_DIGEST FILE_DIGEST SIZE MTIME_NS INODE NAME UID
//
// NOTE is the note's offset in "notes.d$t", or -1 for a file kept aside that
// no note stands for (an event outside the calendar's years). The digests are
// hexadecimal: of the note's fields and of the file's bytes. NAME and UID are
// percent-escaped (every byte up to the blank, '%' and DEL).

#include <cstdint>
#include <string>
#include <vector>

#include "notes_tool/vdir.hpp"

inline constexpr const char* SYNC_STATE_FILE_NAME = "perpcal-sync.state";

struct SyncPair {
  std::int32_t note = -1;
  std::uint64_t note_digest = 0;
  std::uint64_t file_digest = 0;
  VdirMark mark;
  std::string file;
  std::string uid;
};

struct SyncStateFile {
  struct Section {
    std::string vdir;
    std::vector<SyncPair> pairs;
  };
  std::vector<Section> sections;
  // The section of vdir, made empty when there is none yet.
  std::vector<SyncPair>& pairs_of(const std::string& vdir);
};

// Reads the state in the note folder; a missing file is an empty state. A file
// that cannot be understood is an error (EINVAL), never taken as empty.
int load_sync_state(int folder_fd, SyncStateFile& state, std::string& problem);
int save_sync_state(int folder_fd, const SyncStateFile& state);
