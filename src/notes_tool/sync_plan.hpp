#pragma once
// What a sync does, decided from what both sides held at the last sync and
// what they hold now, before anything is written. Nothing here touches a file.
//
// Rules: a change on one side is carried to the other; a removal is carried
// over unless the other side changed, and then the change wins; a change on
// both sides to different texts is a conflict that keeps both; a note and a
// file that hold the same thing are paired without writing (so that a sync
// stopped half-way and run again neither doubles nor loses anything). If the
// vdir has lost most of what the last sync left there, nothing is done.

#include <cstdint>
#include <string>
#include <vector>

#include "notes_tool/sync_state.hpp"

// A note as it stands: its offset and the digest of its fields; empty notes
// (emptied by delete) are left out by the caller.
struct SyncNote {
  std::int32_t note = 0;
  std::uint64_t digest = 0;
  std::string uid;  // the UID a new file for it gets
};

// A file of the vdir as it stands. A file that was not read (its mark is the
// one the last sync left) has read false; a read file that holds no event a
// note can stand for has usable false.
struct SyncFile {
  std::string name;
  bool read = false;
  bool usable = false;
  std::uint64_t bytes_digest = 0;  // when read
  std::uint64_t fields_digest = 0;  // when usable: the note it would make
};

enum class SyncStep {
  keep,               // both sides as they were
  pair,               // note and file hold the same: remember them as a pair
  new_file,           // a new file for the note
  update_file,        // the note changed: its file follows
  remove_file,        // the note was emptied
  new_note,           // a new note for the file
  update_note,        // the file changed: its note follows
  empty_note,         // the file was removed
  conflict,           // both changed: the note stays, the file's version becomes
                      // another note (other_note, when it exists already) with a
                      // file of its own, and the file takes the note's text
  forget,             // gone on both sides
  set_aside,          // a file no note can stand for: remembered (with its note,
                      // when there is one), reported
};

struct SyncAction {
  SyncStep step = SyncStep::keep;
  std::int32_t note = -1;        // the note acted on
  std::string file;              // the file acted on; for new_file, its name
  int base = -1;                 // the pair of the last sync it follows from
  std::int32_t other_note = -1;  // for conflict: a note that holds the file's version
  std::string copy;              // for conflict: the file of the file's version
};

struct SyncPlan {
  std::vector<SyncAction> actions;
  bool stopped = false;   // the safety stop: most files gone
  std::size_t lost = 0;   // files of the last sync that are gone
  std::size_t left = 0;   // files the last sync left
};

// notes and files in any order; base is the last sync's pairs for this vdir.
SyncPlan plan_sync(const std::vector<SyncPair>& base, const std::vector<SyncNote>& notes,
                   const std::vector<SyncFile>& files, bool force);

// The file that keeps the other side's version in a conflict over name: the
// same each time the same version meets a conflict, so that a sync run again
// after being stopped finds the copy it made.
std::string conflict_copy_name(const std::string& name, std::uint64_t bytes_digest);
