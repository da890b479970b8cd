// The sync's decisions, from the last sync's pairs and both sides as they stand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes_tool/sync_plan.hpp"

namespace {

// The switch has no default, so a compiler can warn when a step is added without a name here.
const char* step_name(SyncStep step) {
  switch (step) {
    case SyncStep::keep: return "keep";
    case SyncStep::pair: return "pair";
    case SyncStep::new_file: return "new_file";
    case SyncStep::update_file: return "update_file";
    case SyncStep::remove_file: return "remove_file";
    case SyncStep::new_note: return "new_note";
    case SyncStep::update_note: return "update_note";
    case SyncStep::empty_note: return "empty_note";
    case SyncStep::conflict: return "conflict";
    case SyncStep::forget: return "forget";
    case SyncStep::set_aside: return "set_aside";
  }
  return "?";
}

// "step note file", one per action, in plan order; "stopped" for the safety stop.
std::string describe(const SyncPlan& plan) {
  if (plan.stopped) return "stopped";
  std::string text;
  for (const SyncAction& action : plan.actions) {
    if (!text.empty()) text += "; ";
    text += std::string(step_name(action.step)) + " " + std::to_string(action.note) + " " +
            action.file;
    // Offset 0 is a real note, so a negative number stands for none. The second note is added to
    // the text only where there is one, which makes an unexpected one fail the comparison.
    if (action.other_note >= 0) text += " other " + std::to_string(action.other_note);
  }
  return text;
}

// A pair of the last sync: note N (digest 100+N) with file NAME (digest 200+N).
SyncPair pair(std::int32_t note, const std::string& name, std::uint64_t digest) {
  // Note digests start at 100 and file digests at 200, so with the small numbers used here the two
  // kinds cannot be equal by chance. pair(0, "a.ics", 1) holds 101 and 201: note(0, 1) is then
  // unchanged, and note(0, 2), with 102, has changed.
  SyncPair p;
  p.note = note;
  p.note_digest = 100 + digest;
  p.file_digest = 200 + digest;
  p.file = name;
  p.uid = name;
  return p;
}

// The uid is made from the offset, and a new file is named after it: note(0, 1) has u0 and is
// planned as u0.ics.
SyncNote note(std::int32_t offset, std::uint64_t digest) {
  return {offset, 100 + digest, "u" + std::to_string(offset)};
}

// A file as read: its bytes' digest 200+D, the note it makes 100+F.
SyncFile file(const std::string& name, std::uint64_t bytes, std::uint64_t fields) {
  // The two digests are set separately because a file can hold other bytes and still make the same
  // note. file("a.ics", 3, 2) has bytes 203, which differ from the pair's 201, but makes note 102,
  // the same as note(0, 2).
  return {name, true, true, 200 + bytes, 100 + fields};
}
// A file whose mark is the one the last sync left: not read.
SyncFile untouched(const std::string& name) { return {name, false, false, 0, 0}; }
// A file that was read but makes no note, so only the digest of its bytes is there to compare.
SyncFile unusable(const std::string& name, std::uint64_t bytes) {
  return {name, true, false, 200 + bytes, 0};
}

struct Case {
  const char* what;
  std::vector<SyncPair> base;
  std::vector<SyncNote> notes;
  std::vector<SyncFile> files;
  bool force;
  const char* expected;
};

// Two pairs that stay as they were, so that one loss is not "most".
const SyncPair KEPT_A = pair(900, "kept-a.ics", 90);
const SyncPair KEPT_B = pair(1000, "kept-b.ics", 91);

TEST(SyncPlan, DecidesEachSideAsTheTableSays) {
  // An emptied note is absent from the notes, and a removed file from the files. A side has
  // changed when its digest differs from the pair's: against 101 and 201, note(0, 2) and
  // file("a.ics", 3, 3) both have, and their notes 102 and 103 differ, so it is a conflict; with
  // file("a.ics", 3, 2) both are 102 and only the pair is renewed. A pair with note -1 is a file
  // set aside.
  const Case cases[] = {
      {"a note new since the last sync", {}, {note(0, 1)}, {}, false, "new_file 0 u0.ics"},
      {"a file new in the folder", {}, {}, {file("x.ics", 1, 1)}, false, "new_note -1 x.ics"},
      {"nothing changed, the file not even read", {pair(0, "a.ics", 1)}, {note(0, 1)},
       {untouched("a.ics")}, false, "keep 0 a.ics"},
      {"the file touched but its bytes the same", {pair(0, "a.ics", 1)}, {note(0, 1)},
       {file("a.ics", 1, 1)}, false, "keep 0 a.ics"},
      {"the note changed", {pair(0, "a.ics", 1)}, {note(0, 2)}, {untouched("a.ics")}, false,
       "update_file 0 a.ics"},
      {"the file changed", {pair(0, "a.ics", 1)}, {note(0, 1)}, {file("a.ics", 2, 2)}, false,
       "update_note 0 a.ics"},
      {"both changed, differently", {pair(0, "a.ics", 1)}, {note(0, 2)}, {file("a.ics", 3, 3)},
       false, "conflict 0 a.ics"},
      {"both changed to the same", {pair(0, "a.ics", 1)}, {note(0, 2)}, {file("a.ics", 3, 2)},
       false, "pair 0 a.ics"},
      {"the note emptied", {pair(0, "a.ics", 1)}, {}, {untouched("a.ics")}, false,
       "remove_file 0 a.ics"},
      {"the file removed", {pair(0, "a.ics", 1), KEPT_A, KEPT_B},
       {note(0, 1), note(900, 90), note(1000, 91)},
       {untouched("kept-a.ics"), untouched("kept-b.ics")}, false,
       "empty_note 0 a.ics; keep 900 kept-a.ics; keep 1000 kept-b.ics"},
      {"the note changed, the file removed: the change wins",
       {pair(0, "a.ics", 1), KEPT_A, KEPT_B}, {note(0, 2), note(900, 90), note(1000, 91)},
       {untouched("kept-a.ics"), untouched("kept-b.ics")}, false,
       "new_file 0 a.ics; keep 900 kept-a.ics; keep 1000 kept-b.ics"},
      {"the note emptied, the file changed: the change wins", {pair(0, "a.ics", 1)}, {},
       {file("a.ics", 2, 2)}, false, "new_note -1 a.ics"},
      {"gone on both sides", {pair(0, "a.ics", 1), KEPT_A, KEPT_B},
       {note(900, 90), note(1000, 91)}, {untouched("kept-a.ics"), untouched("kept-b.ics")}, false,
       "forget 0 a.ics; keep 900 kept-a.ics; keep 1000 kept-b.ics"},
      {"a new file no note can stand for", {}, {}, {unusable("x.ics", 5)}, false,
       "set_aside -1 x.ics"},
      {"a file set aside, still there", {pair(-1, "x.ics", 5)}, {}, {untouched("x.ics")}, false,
       "keep -1 x.ics"},
      {"a file set aside, now usable", {pair(-1, "x.ics", 5)}, {}, {file("x.ics", 6, 6)}, false,
       "new_note -1 x.ics"},
      {"a paired file that no note can stand for any more: the note stays",
       {pair(0, "a.ics", 1)}, {note(0, 1)}, {unusable("a.ics", 7)}, false,
       "set_aside 0 a.ics"},
      {"the note emptied, the file changed into one no note can stand for: the file stays",
       {pair(0, "a.ics", 1)}, {}, {unusable("a.ics", 7)}, false, "set_aside -1 a.ics"},
      {"a new note and a new file that hold the same are one", {}, {note(4, 7)},
       {file("x.ics", 7, 7)}, false, "pair 4 x.ics"},
      {"the name a new note wants is taken", {}, {note(0, 1)}, {unusable("u0.ics", 5)}, false,
       "set_aside -1 u0.ics; new_file 0 u0-2.ics"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(plan_sync(c.base, c.notes, c.files, c.force)), c.expected) << c.what;
}

// What a sync stopped half-way leaves behind is found again, so that running it
// once more neither doubles a note nor makes a second file.
TEST(SyncPlan, FindsWhatAStoppedRunAlreadyDid) {
  // The base is still that of the sync before the stop, so finished work must be known by its
  // content. In the moved note's case the pair names note 0, which is gone, but note 179 has
  // digest 102, the same as the file makes, so the pair goes over to it instead of a second note
  // being added.
  const Case cases[] = {
      {"stopped after adding the note for a new file", {}, {note(7, 3)}, {file("x.ics", 3, 3)},
       false, "pair 7 x.ics"},
      {"stopped after writing the file for a new note", {}, {note(7, 3)},
       {file("u7.ics", 9, 3)}, false, "pair 7 u7.ics"},
      {"stopped after carrying the note's change to its file", {pair(0, "a.ics", 1)},
       {note(0, 2)}, {file("a.ics", 5, 2)}, false, "pair 0 a.ics"},
      {"stopped after moving a note to another day (old emptied, new added)",
       {pair(0, "a.ics", 1)}, {note(179, 2)}, {file("a.ics", 2, 2)}, false, "pair 179 a.ics"},
      {"stopped in a conflict after adding the other version's note", {pair(0, "a.ics", 1)},
       {note(0, 2), note(358, 3)}, {file("a.ics", 3, 3)}, false, "conflict 0 a.ics other 358"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(plan_sync(c.base, c.notes, c.files, c.force)), c.expected) << c.what;
}

TEST(SyncPlan, ConflictCopyIsTheSameFileEachTime) {
  const std::vector<SyncPair> base{pair(0, "a.ics", 1)};
  const std::vector<SyncNote> notes{note(0, 2), note(358, 3)};
  // 203 is the digest that file("a.ics", 3, 3) gives its bytes, so the copy's name follows from
  // the changed content and a second run arrives at the same one.
  const std::string copy = conflict_copy_name("a.ics", 203);
  // The copy written before the stop is part of the conflict, not a new file.
  const SyncPlan plan =
      plan_sync(base, notes, {file("a.ics", 3, 3), file(copy, 3, 3)}, false);
  // The first action is indexed next, so a wrong count has to end the test here.
  ASSERT_EQ(plan.actions.size(), 1u) << describe(plan);
  EXPECT_EQ(plan.actions[0].copy, copy);
  EXPECT_EQ(plan.actions[0].other_note, 358);
  // These two digests must give two names, so that another version of the same file does not take
  // an earlier copy's name.
  EXPECT_NE(conflict_copy_name("a.ics", 203), conflict_copy_name("a.ics", 204ULL << 32));
}

TEST(SyncPlan, StopsWhenMostOfTheFolderIsGone) {
  // The notes all stand as the last sync left them, so the missing files alone decide. Two of
  // three gone stops the plan, one of three is carried out as an emptied note, and force carries
  // out two as well.
  const std::vector<SyncPair> base{pair(0, "a.ics", 1), pair(179, "b.ics", 2),
                                   pair(358, "c.ics", 3)};
  const std::vector<SyncNote> notes{note(0, 1), note(179, 2), note(358, 3)};
  struct Loss {
    std::vector<SyncFile> files;
    bool force;
    const char* expected;
  } losses[] = {
      {{}, false, "stopped"},
      {{untouched("c.ics")}, false, "stopped"},
      {{untouched("b.ics"), untouched("c.ics")}, false,
       "empty_note 0 a.ics; keep 179 b.ics; keep 358 c.ics"},
      {{untouched("c.ics")}, true, "empty_note 0 a.ics; empty_note 179 b.ics; keep 358 c.ics"},
  };
  for (const Loss& loss : losses)
    EXPECT_EQ(describe(plan_sync(base, notes, loss.files, loss.force)), loss.expected)
        << loss.files.size() << " files left, force " << loss.force;
  // A calendar of one event whose folder is emptied stops too.
  EXPECT_TRUE(plan_sync({pair(0, "a.ics", 1)}, {note(0, 1)}, {}, false).stopped);
  // With no pairs from an earlier sync nothing can have been lost, so an empty folder is no reason
  // to stop.
  EXPECT_FALSE(plan_sync({}, {note(0, 1)}, {}, false).stopped);
}

}  // namespace
