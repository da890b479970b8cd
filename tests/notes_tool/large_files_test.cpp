// The tool on note files far larger than any use writes: the notes it lists
// are the stored ones, in chain order, and what it holds of the note file stays
// within its cache's bound however long the file is.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "notes_tool/note_listing.hpp"
#include "notes_tool/read_only_files.hpp"
#include "support/allocated_bytes.hpp"
#include "tool_fixture.hpp"

namespace {

// Keeps the first line of each note listed, and the most memory held meanwhile.
struct Collect : NoteSink {
  std::vector<std::string> lines;
  std::size_t start = allocated_bytes();
  std::size_t most = 0;
  void note(const ListedNote& note) override {
    lines.emplace_back(note.record.lines.data(), std::strlen(note.record.lines.data()));
    most = std::max(most, allocated_bytes() - start);
  }
};

// A note whose first line is text and whose next note is next.
NoteRecordBytes note_bytes(const std::string& text, std::int32_t next) {
  NoteRecord note;
  std::memcpy(note.lines.data(), text.data(), text.size());
  note.next_note = next;
  return encode_note_record(note);
}

// The chains of two days of 1992 at the offsets given, in a note file of size
// bytes that holds nothing else (a sparse file: the rest reads as zeros).
void write_chains(const ToolDir& dir, std::int64_t size,
                  const std::vector<std::vector<std::int32_t>>& chains) {
  NoteFilesBuilder index;
  NoteIndexRecord& record = index.record_for(1992);
  const int fd = ::open(dir.file(NOTES_FILE_NAME).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  for (std::size_t day = 0; day < chains.size(); ++day) {
    const std::vector<std::int32_t>& chain = chains[day];
    record.entry(2, slot_of_day(1992, 15 + static_cast<int>(day))) = chain.front();
    for (std::size_t k = 0; k < chain.size(); ++k) {
      const std::int32_t next = k + 1 < chain.size() ? chain[k + 1] : 0;
      const NoteRecordBytes bytes = note_bytes(std::to_string(day) + "/" + std::to_string(k), next);
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), chain[k]),
                static_cast<ssize_t>(bytes.size()));
    }
  }
  ASSERT_EQ(::close(fd), 0);
  dir.write(INDEX_FILE_NAME, index.index_bytes());
}

}  // namespace

TEST(LargeNoteFiles, ListsEveryNoteWithinTheCacheBound) {
  // A hostile sparse gigabyte whose two chains jump a block or more at every
  // step, so that their blocks far outnumber the cache's slots and the second
  // chain finds the first one's blocks gone; and a dense file of 100,000 notes
  // over two days, the notes alternating between them.
  struct Case {
    const char* what;
    std::int64_t size;
    std::vector<std::vector<std::int32_t>> chains;
  };
  const auto record_at = [](std::int64_t n) { return static_cast<std::int32_t>(n * NOTE_RECORD_SIZE); };
  Case sparse{"a sparse gigabyte", std::int64_t{1} << 30, {{}, {}}};
  for (std::int64_t k = 0; k < 1000; ++k) sparse.chains[0].push_back(record_at(k * 5857));
  for (std::int64_t k = 0; k < 300; ++k) sparse.chains[1].push_back(record_at(1 + k * 19993));
  Case dense{"100,000 notes", 100000 * static_cast<std::int64_t>(NOTE_RECORD_SIZE), {{}, {}}};
  for (std::int64_t n = 0; n < 100000; ++n) dense.chains[n % 2].push_back(record_at(n));

  for (const Case& c : {sparse, dense}) {
    SCOPED_TRACE(c.what);
    ToolDir dir;
    write_chains(dir, c.size, c.chains);
    if (::testing::Test::HasFatalFailure()) return;
    ReadOnlyFileLayer layer(dir.fd());
    NoteScanFiles files(layer);
    ASSERT_TRUE(files.open().ok());
    Collect sink;
    std::ostringstream err;
    const ListingResult result = list_notes(files, NoteFilter{}, sink, err);
    ASSERT_TRUE(result.status.ok());
    EXPECT_FALSE(result.damaged) << err.str();
    std::vector<std::string> expected;
    for (std::size_t day = 0; day < c.chains.size(); ++day)
      for (std::size_t k = 0; k < c.chains[day].size(); ++k)
        expected.push_back(std::to_string(day) + "/" + std::to_string(k));
    EXPECT_EQ(sink.lines, expected);
    const std::size_t blocks_needed =
        static_cast<std::size_t>((c.size + NOTE_BLOCK_BYTES - 1) / NOTE_BLOCK_BYTES);
    EXPECT_LE(files.cached_bytes(), std::min(blocks_needed, NOTE_CACHE_BLOCKS) * NOTE_BLOCK_BYTES);
    EXPECT_GT(files.cached_bytes(), NOTE_CACHE_BYTES / 2);
    // The cache and the list of lines kept here, and little else.
    const std::size_t kept = sink.lines.capacity() * sizeof(std::string) + (1u << 20);
    EXPECT_LE(sink.most, NOTE_CACHE_BYTES + kept);
  }
}
