// Enter on the page opens the highlighted day's notes, and the page comes back
// exactly as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "pages/pager.hpp"
#include "pages/pager_harness.hpp"
#include "support/scratch_dir.hpp"

namespace {

struct EnterCase {
  const char* name;
  SystemDate today;
  std::vector<std::uint8_t> keys_before_enter;
  const char* date_line;  // what the note screen's DATE field shows
};

const EnterCase CASES[] = {
    {"16 March after Right from today", {1991, 15, 3}, {scan::RIGHT}, "MAR 16,1991"},
    {"a one-digit day: 1 April", {1991, 15, 3}, {scan::RIGHT, scan::RIGHT}, "APR  1,1991"},
    {"14 January after Up from 1 April", {1991, 1, 4}, {scan::UP}, "JAN 14,1991"},
    {"1 July on the second half", {1991, 15, 3}, {scan::PGDN}, "JUL  1,1991"},
};

TEST(PagerEnter, NoteScreenGetsTheHighlightedDayAndThePageComesBack) {
  for (const EnterCase& c : CASES) {
    SCOPED_TRACE(c.name);
    ScratchDir dir("perpcal-pager");
    ASSERT_GE(dir.fd(), 0);
    PosixFileLayer files(dir.fd());
    RecordingConsole console(c.today);
    YearGrid grid = chrono_year_grid(1991);
    std::int16_t page_start = 0;
    for (std::uint8_t k : c.keys_before_enter) console.push(key_scan(k));
    console.push(key_scan(scan::ENTER));
    // Esc answers the note screen's messages and ends each of its fields; the
    // first Esc back on the page ends the pager.
    for (int i = 0; i < 30; ++i) console.push(key_scan(scan::ESC));
    int result = -1;
    ASSERT_NO_THROW(result = show_three_month_pages(console, files, grid, page_start, 1991));
    EXPECT_EQ(result, 0);
    ASSERT_GT(console.keys_left(), 0u) << "the note screen took every key";

    const std::size_t enter_frame = c.keys_before_enter.size();
    ASSERT_GT(console.frames.size(), enter_frame + 1);
    const ScreenBuffer& before = console.frames[enter_frame];
    bool date_seen = false;
    for (std::size_t i = enter_frame + 1; i + 1 < console.frames.size(); ++i)
      if (frame_chars(console.frames[i], 11, 20, 6) == "DATE :")
        date_seen = date_seen || frame_chars(console.frames[i], 11, 27, 11) == c.date_line;
    EXPECT_TRUE(date_seen) << "no note window showed " << c.date_line;
    // The page the final Esc was read on is the page Enter was pressed on.
    EXPECT_TRUE(console.frames.back() == before);
    EXPECT_TRUE(console.cells() == before);
  }
}

}  // namespace
