// A listing spread over threads writes what one thread writes, byte for byte,
// with the same warnings and result: for list, search (ASCII and not) and the
// iCalendar export, over random sound files and every filter, in parts small
// enough that days' chains are cut everywhere. A damaged file is listed on
// one thread, and a write that fails stops the listing as it always has.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <unistd.h>

#include "notes_tool/fd_output.hpp"
#include "notes_tool/ics_output.hpp"
#include "notes_tool/note_listing.hpp"
#include "notes_tool/note_text.hpp"
#include "notes_tool/read_only_files.hpp"
#include "notes_tool/text_output.hpp"
#include "random_note_files.hpp"
#include "tool_fixture.hpp"

namespace {

enum class Form { list, search, ics };

struct Listing {
  std::string out, err;
  ListingResult result;
};

Listing list_as(const ToolDir& dir, Form form, const std::string& search, const NoteFilter& filter,
                const ListingThreads& threads) {
  ReadOnlyFileLayer layer(dir.fd());
  NoteScanFiles files(layer);
  Listing listing;
  EXPECT_TRUE(files.open().ok());
  std::ostringstream out, err;
  switch (form) {
    case Form::list: {
      TextNoteSink text(out);
      listing.result = list_notes(files, filter, text, err, threads);
      break;
    }
    case Form::search: {
      std::u32string folded;
      EXPECT_TRUE(fold_case_utf8(search, folded));
      TextNoteSink text(out);
      SearchNoteSink found(folded, text);
      listing.result = list_notes(files, filter, found, err, threads);
      break;
    }
    case Form::ics: {
      IcsNoteSink ics(out, TOOL_TEST_NOW);
      ics.start();
      listing.result = list_notes(files, filter, ics, err, threads);
      ics.finish();
      break;
    }
  }
  listing.out = out.str();
  listing.err = err.str();
  return listing;
}

void expect_same(const Listing& one, const Listing& spread) {
  EXPECT_EQ(one.out, spread.out);
  EXPECT_EQ(one.err, spread.err);
  EXPECT_EQ(one.result.status.ok(), spread.result.status.ok());
  EXPECT_EQ(one.result.damaged, spread.result.damaged);
  EXPECT_EQ(one.result.notes, spread.result.notes);
}

struct Query {
  const char* name;
  Form form;
  const char* search;
};

constexpr Query QUERIES[] = {
    {"list", Form::list, ""},
    {"search anna", Form::search, "anna"},
    {"search N (a letter most notes hold)", Form::search, "N"},
    {"search with no text", Form::search, ""},
    {"search \xc3\xa4 (not ASCII)", Form::search, "\xc3\x84"},
    {"export ics", Form::ics, ""},
};

const ListingThreads ONE_THREAD{1, LISTING_PART_NOTES, LISTING_MIN_NOTES};

TEST(ListingThreads, SoundFilesListTheSameInPartsOfAnySize) {
  struct Spread {
    unsigned threads;
    std::size_t part_notes;
  };
  for (const unsigned seed : {1u, 2u, 3u}) {
    ToolDir dir;
    std::mt19937 random(seed);
    // Few days and many notes: long chains, cut by the parts at every place.
    write_sound_random_files(dir, random, seed == 1 ? 1500 : 600, seed == 3 ? 5 : 120);
    const NoteFilter filters[] = {{}, {2024, 0, 0}, {1992, 3, 0}, {0, 2, 0}, {0, 0, 10}};
    for (const NoteFilter& filter : filters) {
      for (const Query& query : QUERIES) {
        SCOPED_TRACE(std::string(query.name) + ", seed " + std::to_string(seed) + ", year " +
                     std::to_string(filter.year) + ", month " + std::to_string(filter.month) +
                     ", day " + std::to_string(filter.day));
        const Listing one = list_as(dir, query.form, query.search, filter, ONE_THREAD);
        EXPECT_EQ(one.result.parts, 0u);
        EXPECT_EQ(one.err, "");
        for (const Spread spread : {Spread{4, 7}, Spread{3, 1}, Spread{2, 64}}) {
          const Listing parts = list_as(dir, query.form, query.search, filter,
                                        {spread.threads, spread.part_notes, 0});
          expect_same(one, parts);
          if (one.result.notes > 0) {
            EXPECT_GT(parts.result.parts, 0u);
          }
        }
      }
    }
  }
}

TEST(ListingThreads, DamagedFilesAreListedOnOneThread) {
  // Broken chains, loops, pointers off a record, slots that name no day, and
  // days sharing chains past what the order holds: each is said where the
  // listing meets it, which only the listing on one thread does.
  for (const unsigned seed : {11u, 12u}) {
    SCOPED_TRACE(seed);
    ToolDir dir;
    std::mt19937 random(seed);
    write_random_files(dir, random, 300, seed == 12);
    for (const Query& query : {QUERIES[0], QUERIES[1], QUERIES[4], QUERIES[5]}) {
      SCOPED_TRACE(query.name);
      const Listing one = list_as(dir, query.form, query.search, {}, ONE_THREAD);
      const Listing spread = list_as(dir, query.form, query.search, {}, {4, 5, 0});
      EXPECT_NE(one.err, "");
      expect_same(one, spread);
      EXPECT_EQ(spread.result.parts, 0u);
    }
  }
}

TEST(ListingThreads, AFailedWriteIsReportedAsOnOneThread) {
  // Enough notes that the tool spreads its listing over threads wherever the
  // machine has more than one processor.
  ToolDir dir;
  std::mt19937 random(21);
  write_sound_random_files(dir, random, static_cast<int>(LISTING_MIN_NOTES) + 500, 300);
  const std::string dir_arg = dir.path();
  // A full disk, and a reader that has gone.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::close(pipe_ends[0]);
  const auto ignored = std::signal(SIGPIPE, SIG_IGN);
  const int full = ::open("/dev/full", O_WRONLY);
  for (const int fd : {full, pipe_ends[1]}) {
    if (fd < 0) continue;
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"perpcal-notes", "--dir", dir_arg.c_str(), "list"},
          std::vector<const char*>{"perpcal-notes", "--dir", dir_arg.c_str(), "search", "anna"},
          std::vector<const char*>{"perpcal-notes", "--dir", dir_arg.c_str(), "export", "--format", "ics"}}) {
      SCOPED_TRACE(std::string(args[3]) + (fd == full ? " to /dev/full" : " to a closed pipe"));
      FdOutputBuffer buffer(fd);
      std::ostream out(&buffer);
      std::ostringstream err;
      const int status =
          notes_tool_main(static_cast<int>(args.size()), args.data(), out, err, TOOL_TEST_NOW);
      EXPECT_EQ(status, TOOL_EXIT_FAILURE);
      EXPECT_EQ(err.str(), "perpcal-notes: cannot write the output\n");
    }
  }
  if (full >= 0) ::close(full);
  ::close(pipe_ends[1]);
  std::signal(SIGPIPE, ignored);

  // And through the listing itself, spread for certain: it stops early.
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  FdOutputBuffer buffer(fd);
  std::ostream out(&buffer);
  {
    TextNoteSink text(out);
    ReadOnlyFileLayer layer(dir.fd());
    NoteScanFiles files(layer);
    ASSERT_TRUE(files.open().ok());
    std::ostringstream err;
    const ListingResult result = list_notes(files, {}, text, err, {4, 64, 0});
    EXPECT_TRUE(result.status.ok());
    EXPECT_GT(result.parts, 0u);
    EXPECT_LT(result.notes, static_cast<std::int64_t>(LISTING_MIN_NOTES));
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_TRUE(out.bad());
  ::close(fd);
}

}  // namespace
