// A reader of the note files while the calendar saves a note: for every point
// of the reader's work (each read and each length it takes), the calendar's
// save runs right there, and neither check nor list may report damage. Every
// kind of save is tried: a note added to a day (appended, then the day's last
// note relinked), a new day's first note (appended, then the year's index
// record rewritten) and a new year's first note (the index record appended).

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "notes/note_scan.hpp"
#include "notes/note_test_fixture.hpp"
#include "notes_tool/note_check.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/read_only_files.hpp"
#include "notes_tool/text_output.hpp"

namespace {

// The reader's files, with the writer's save run just before its call number
// save_at (reads and lengths counted together).
class SaveMidwayLayer : public ReadOnlyFileLayer {
 public:
  SaveMidwayLayer(int dir, int save_at, std::function<void()> save)
      : ReadOnlyFileLayer(dir), save_at_(save_at), save_(std::move(save)) {}
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override {
    step();
    return ReadOnlyFileLayer::read_at(handle, offset, data, len, got);
  }
  int file_size(int handle, std::int64_t& size) override {
    step();
    return ReadOnlyFileLayer::file_size(handle, size);
  }
  bool saved() const { return calls_ > save_at_; }

 private:
  void step() {
    if (calls_++ == save_at_) save_();
  }
  int save_at_;
  std::function<void()> save_;
  int calls_ = 0;
};

struct Save {
  const char* name;
  std::function<void(NoteDir&)> run;
};

void seed(NoteDir& dir) {
  seed_note(dir, 1992, 2, "15", "0900", {"first of the 15th", "", "", ""});
  seed_note(dir, 1992, 2, "15", "1000", {"second of the 15th", "", "", ""}, true);
  seed_note(dir, 1992, 5, " 3", "1100", {"june", "", "", ""});
}

}  // namespace

TEST(ReaderRace, NoDamageReportedWhateverPointASaveComesAt) {
  const Save saves[] = {
      {"a note added to a day",
       [](NoteDir& d) { seed_note(d, 1992, 2, "15", "1200", {"third", "", "", ""}, true); }},
      {"a new day's first note",
       [](NoteDir& d) { seed_note(d, 1992, 2, "20", "1300", {"the 20th", "", "", ""}); }},
      {"a new year's first note",
       [](NoteDir& d) { seed_note(d, 1993, 0, " 1", "0000", {"new year", "", "", ""}); }},
  };
  for (const Save& save : saves) {
    for (const char* reader : {"check", "list"}) {
      int tried = 0;
      for (int at = 0;; ++at) {
        SCOPED_TRACE(std::string(save.name) + ", " + reader + ", save before call " +
                     std::to_string(at));
        NoteDir dir;
        seed(dir);
        SaveMidwayLayer layer(dir.fd(), at, [&] { save.run(dir); });
        NoteScanFiles files(layer);
        ASSERT_TRUE(files.open().ok());
        std::ostringstream out, err;
        if (std::string(reader) == "check") {
          CheckCounts counts;
          ASSERT_TRUE(check_note_files(files, counts, out).ok());
          EXPECT_TRUE(counts.sound()) << out.str();
        } else {
          TextNoteSink sink(out);
          const ListingResult listed = list_notes(files, NoteFilter{}, sink, err);
          ASSERT_TRUE(listed.status.ok());
          EXPECT_FALSE(listed.damaged) << err.str();
          EXPECT_EQ(err.str(), "");
        }
        if (!layer.saved()) break;  // the reader was done before the save came
        ++tried;
      }
      EXPECT_GT(tried, 3);
      std::printf("%s, %s: a save at each of %d points\n", save.name, reader, tried);
    }
  }
}
