// A disk that fills up in the middle of a visit of the note screen: from the N-th
// write on every write fails with ENOSPC (the N-th one after putting half of its
// bytes on the disk, or none). The note screen must show a message and come back,
// every note stored before must be intact, and once space is free again the
// files must take new notes.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "reliability/checking_file_layer.hpp"
#include "reliability/note_files_check.hpp"
#include "reliability/note_loss.hpp"
#include "reliability/note_session.hpp"
#include "support/scratch_dir.hpp"

namespace {

class FullDiskFileLayer : public PosixFileLayer {
 public:
  FullDiskFileLayer(int dir_fd, int full_at, bool torn)
      : PosixFileLayer(dir_fd), full_at_(full_at), torn_(torn) {}
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override {
    ++writes_;
    if (writes_ < full_at_) return PosixFileLayer::write_at(handle, offset, data, len);
    if (writes_ == full_at_ && torn_ && len > 1)
      PosixFileLayer::write_at(handle, offset, data, len / 2);
    return ENOSPC;
  }
  int sync(int handle) override { return writes_ >= full_at_ ? ENOSPC : PosixFileLayer::sync(handle); }

 private:
  int full_at_;
  bool torn_;
  int writes_ = 0;
};

// Keys enough to answer any messages and pass any notes left after the script.
std::vector<KeyEvent> with_spare_keys(std::vector<KeyEvent> keys) {
  for (int i = 0; i < 60; ++i) keys.push_back(key_scan(scan::ENTER));
  return keys;
}

struct Case {
  const char* name;
  int year, month, day;
  std::vector<KeyEvent> keys;
};

}  // namespace

TEST(DiskFull, EveryWriteFailingKeepsEarlierNotesAndShowsAMessage) {
  const std::vector<KeyEvent> F3{key_scan(scan::F3)};
  const std::vector<KeyEvent> F4{key_scan(scan::F4)};
  const Case cases[] = {
      {"first note of a day", 1992, 5, 20, note_keys("1800", {"june", "", "", ""})},
      {"first note of a new year", 1994, 6, 4, note_keys("1200", {"july", "", "", ""})},
      {"note added with F3", 1992, 2, 15, F3 + note_keys("2300", {"third", "", "", ""})},
      {"notes rewritten on the walk", 1992, 2, 15,
       F4 + note_keys("1111", {"changed", "", "", ""}) + note_keys("2222", {"also", "", "", ""})},
  };
  int points = 0;
  int lost_total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("perpcal-rel");
    PosixFileLayer plain(dir.fd());
    run_note_session(plain, dir.fd(), 1992, 2, 15, note_keys("0900", {"first", "", "", ""}));
    run_note_session(plain, dir.fd(), 1992, 2, 15, F3 + note_keys("1230", {"second", "", "", ""}));
    run_note_session(plain, dir.fd(), 1993, 0, 1, note_keys("0001", {"new year", "", "", ""}));
    const auto base_index = read_whole_file(dir.fd(), INDEX_FILE_NAME);
    const auto base_notes = read_whole_file(dir.fd(), NOTES_FILE_NAME);
    const NoteFilesReport before = read_back(dir.fd());
    ASSERT_EQ(before.days.size(), 2u);

    CheckingFileLayer counting(plain, false);
    run_note_session(counting, dir.fd(), c.year, c.month, c.day, c.keys);
    const int writes = counting.writes();
    ASSERT_GT(writes, 0);
    const NoteFilesReport done = read_back(dir.fd());

    for (int n = 1; n <= writes; ++n) {
      for (bool torn : {false, true}) {
        SCOPED_TRACE(testing::Message() << "disk full from write " << n << (torn ? ", torn" : ""));
        write_whole_file(dir.fd(), INDEX_FILE_NAME, base_index);
        write_whole_file(dir.fd(), NOTES_FILE_NAME, base_notes);
        ++points;
        FullDiskFileLayer full(dir.fd(), n, torn);
        CheckingFileLayer checked(full, false);
        const SessionResult result =
            run_note_session(checked, dir.fd(), c.year, c.month, c.day, with_spare_keys(c.keys));
        EXPECT_TRUE(result.returned) << "the note screen did not come back";
        EXPECT_EQ(checked.open_handles(), 0);
        for (const std::string& v : checked.violations()) ADD_FAILURE() << v;
        EXPECT_FALSE(result.messages.empty()) << "no message told of the failed write";

        // Nothing stored before is lost, and nothing half-written is on a chain.
        const NoteFilesReport failed = read_back(dir.fd());
        EXPECT_EQ(problems_of(failed), "");
        const int lost = notes_lost(before, done, failed);
        lost_total += lost;
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(notes_unknown(before, done, failed), 0);

        // Space again: the old notes are all there and new ones are taken, on a
        // new day and in a new year (whose record goes where a cut one may lie).
        const NoteRecord fresh = expected_note(1992, 11, 24, "1900", {"later", "", "", ""});
        const NoteRecord fresh_year = expected_note(1995, 1, 2, "2000", {"next", "", "", ""});
        run_note_session(plain, dir.fd(), 1992, 11, 24, note_keys("1900", {"later", "", "", ""}));
        run_note_session(plain, dir.fd(), 1995, 1, 2, note_keys("2000", {"next", "", "", ""}));
        const NoteFilesReport now = read_back(dir.fd());
        EXPECT_EQ(problems_of(now), "");
        EXPECT_EQ(notes_lost(before, done, now), 0);
        EXPECT_TRUE(has_note(now, 1992, 11, slot_of_day(1992, 24), fresh));
        EXPECT_TRUE(has_note(now, 1995, 1, slot_of_day(1995, 2), fresh_year));
      }
    }
  }
  std::printf("disk-full points tried: %d, notes lost: %d\n", points, lost_total);
}
