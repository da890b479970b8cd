// Kills the note screen (SIGKILL, in a child process) just before and just after
// each of its writes, then reads the files back: every note stored before must
// still be on its day's chain, no chain may reach a note that was never
// completely written, and no day may show another day's note. A further visit
// after the crash must still work and keep everything.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "reliability/checking_file_layer.hpp"
#include "reliability/note_files_check.hpp"
#include "reliability/note_loss.hpp"
#include "reliability/note_session.hpp"
#include "support/scratch_dir.hpp"

namespace {

// Passes every call on; at its N-th write raises SIGKILL, before the write
// reaches the file or just after it.
class KillingFileLayer : public PosixFileLayer {
 public:
  KillingFileLayer(int dir_fd, int kill_at, bool after_write)
      : PosixFileLayer(dir_fd), kill_at_(kill_at), after_(after_write) {}
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override {
    ++writes_;
    if (writes_ == kill_at_ && !after_) ::raise(SIGKILL);
    const int err = PosixFileLayer::write_at(handle, offset, data, len);
    if (writes_ == kill_at_ && after_) ::raise(SIGKILL);
    return err;
  }

 private:
  int kill_at_;
  bool after_;
  int writes_ = 0;
};

struct Visit {
  int year, month, day;
  std::vector<KeyEvent> keys;
};

const std::vector<KeyEvent> F3{key_scan(scan::F3)};
const std::vector<KeyEvent> F4{key_scan(scan::F4)};

// Two years of notes: two on 15 March 1992, one on 5 March, one on a cell of
// January without a day, one on 1 January 1993.
void write_base_notes(int dir) {
  PosixFileLayer files(dir);
  run_note_session(files, dir, 1992, 2, 15, note_keys("0900", {"first", "of the", "fifteenth", ""}));
  run_note_session(files, dir, 1992, 2, 15, F3 + note_keys("1230", {"second", "", "", "last"}));
  run_note_session(files, dir, 1992, 2, 5, note_keys("07", {"fifth", "", "", ""}));
  run_note_session(files, dir, 1992, 0, 0, note_keys("", {"no day", "", "", ""}));
  run_note_session(files, dir, 1993, 0, 1, note_keys("0001", {"new year", "", "", ""}));
}

struct Scenario {
  const char* name;
  bool with_base_notes;
  Visit visit;
};

const Scenario SCENARIOS[] = {
    {"first note ever", false, {1992, 2, 15, note_keys("1015", {"hello", "world", "", ""})}},
    {"first note of a day in a year with notes", true,
     {1992, 5, 20, note_keys("1800", {"june", "", "", "twentieth"})}},
    {"first note of a new year", true, {1994, 6, 4, note_keys("1200", {"july", "", "", ""})}},
    {"note added with F3", true, {1992, 2, 15, F3 + note_keys("2300", {"third", "", "", ""})}},
    {"notes rewritten on the walk", true,
     {1992, 2, 15,
      F4 + note_keys("1111", {"changed", "", "", ""}) + note_keys("2222", {"also", "", "", ""})}},
};

// Runs the visit in a child process killed at its kill_at-th write; true when it died so.
bool visit_killed_at(int dir, const Visit& visit, int kill_at, bool after_write) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    KillingFileLayer files(dir, kill_at, after_write);
    run_note_session(files, dir, visit.year, visit.month, visit.day, visit.keys);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

int total_kill_points = 0;
int total_notes_lost = 0;

}  // namespace

TEST(CrashConsistency, KillAtEveryWriteLosesNothing) {
  for (const Scenario& scenario : SCENARIOS) {
    SCOPED_TRACE(scenario.name);
    ScratchDir dir("perpcal-rel");
    if (scenario.with_base_notes) write_base_notes(dir.fd());
    const auto base_index = read_whole_file(dir.fd(), INDEX_FILE_NAME);
    const auto base_notes = read_whole_file(dir.fd(), NOTES_FILE_NAME);
    const bool had_files = scenario.with_base_notes;
    auto restore_base = [&] {
      write_whole_file(dir.fd(), INDEX_FILE_NAME, base_index, had_files);
      write_whole_file(dir.fd(), NOTES_FILE_NAME, base_notes, had_files);
    };
    const NoteFilesReport before = read_back(dir.fd());
    ASSERT_EQ(problems_of(before), "");

    // The complete visit: how many writes it makes and what it leaves.
    PosixFileLayer posix(dir.fd());
    CheckingFileLayer counting(posix, false);
    const Visit& visit = scenario.visit;
    const SessionResult full =
        run_note_session(counting, dir.fd(), visit.year, visit.month, visit.day, visit.keys);
    ASSERT_TRUE(full.returned);
    EXPECT_EQ(full.keys_left, 0u);
    EXPECT_TRUE(counting.violations().empty());
    const int writes = counting.writes();
    ASSERT_GT(writes, 0);
    const NoteFilesReport done = read_back(dir.fd());
    ASSERT_EQ(problems_of(done), "");
    ASSERT_EQ(notes_lost(before, done, done), 0);

    for (int n = 1; n <= writes; ++n) {
      for (bool after_write : {false, true}) {
        SCOPED_TRACE(testing::Message() << "killed " << (after_write ? "after" : "before")
                                        << " write " << n << " of " << writes);
        restore_base();
        ASSERT_TRUE(visit_killed_at(dir.fd(), visit, n, after_write));
        ++total_kill_points;
        const NoteFilesReport now = read_back(dir.fd());
        EXPECT_EQ(problems_of(now), "");
        const int lost = notes_lost(before, done, now);
        total_notes_lost += lost;
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(notes_unknown(before, done, now), 0);

        // The files still take a new note, and keep the old ones.
        PosixFileLayer again(dir.fd());
        const NoteRecord extra = expected_note(1992, 11, 24, "1900", {"after", "the", "crash", ""});
        const SessionResult next = run_note_session(
            again, dir.fd(), 1992, 11, 24, note_keys("1900", {"after", "the", "crash", ""}));
        EXPECT_TRUE(next.returned);
        const NoteFilesReport later = read_back(dir.fd());
        EXPECT_EQ(problems_of(later), "");
        EXPECT_EQ(notes_lost(before, done, later), 0);
        const DayChain* christmas_eve = find_day(later, 1992, 11, slot_of_day(1992, 24));
        ASSERT_NE(christmas_eve, nullptr);
        EXPECT_TRUE(has_note(later, 1992, 11, christmas_eve->slot, extra));
      }
    }
  }
  std::printf("kill points tried: %d, notes lost: %d\n", total_kill_points, total_notes_lost);
}
