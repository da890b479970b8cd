// The tool's standard output buffer: every byte arrives in order whatever the
// sizes of the pieces, and a write the descriptor refuses makes the stream bad.
// The blocks output is put together in, over a stream or held in memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstring>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include "notes_tool/fd_output.hpp"
#include "tool_fixture.hpp"

TEST(FdOutput, PiecesOfEverySizeArriveInOrder) {
  ToolDir dir;
  std::string expected;
  {
    const int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    FdOutputBuffer buffer(fd);
    std::ostream out(&buffer);
    // Single characters, short pieces, pieces that fill the buffer up, and pieces
    // larger than it.
    constexpr std::size_t bytes = FdOutputBuffer::BYTES;
    for (const std::size_t len : {std::size_t{1}, std::size_t{7}, bytes - 9, std::size_t{1},
                                  bytes + 70000, std::size_t{3}, 3 * bytes + 5, bytes, std::size_t{12}}) {
      const std::string piece(len, static_cast<char>('a' + expected.size() % 26));
      if (len == 1) out.put(piece[0]);
      else out.write(piece.data(), static_cast<std::streamsize>(len));
      expected += piece;
    }
    out.flush();
    EXPECT_TRUE(out.good());
    ::close(fd);
  }
  const std::vector<std::uint8_t> got = dir.read("out");
  EXPECT_EQ(std::string(got.begin(), got.end()), expected);
}

TEST(FdOutput, EveryWriteButTheLastEndsOnAWholeBuffer) {
  // From wherever the file's offset stands, what has gone out always ends
  // where the offset is a multiple of the buffer: the file system then keeps
  // whole large pages of it.
  constexpr std::size_t bytes = FdOutputBuffer::BYTES;
  for (const std::size_t before : {std::size_t{0}, std::size_t{1000}, bytes + 1}) {
    SCOPED_TRACE(before);
    ToolDir dir;
    const int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string start(before, 's');
    ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::string expected = start;
    {
      FdOutputBuffer buffer(fd);
      std::ostream out(&buffer);
      for (const std::size_t len : {std::size_t{10}, bytes - 10, std::size_t{87000}, 2 * bytes + 3,
                                    std::size_t{1}, bytes, std::size_t{5000}}) {
        const std::string piece(len, static_cast<char>('a' + expected.size() % 26));
        out.write(piece.data(), static_cast<std::streamsize>(len));
        expected += piece;
        struct stat st{};
        ASSERT_EQ(::fstat(fd, &st), 0);
        const auto written = static_cast<std::size_t>(st.st_size);
        EXPECT_TRUE(written == before || written % bytes == 0) << written;
        EXPECT_GE(written + bytes, expected.size());  // at most a buffer held back
      }
      out.flush();
      EXPECT_TRUE(out.good());
    }
    ::close(fd);
    const std::vector<std::uint8_t> got = dir.read("out");
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);
  }
}

TEST(FdOutput, ARefusedWriteMakesTheStreamBad) {
  const int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  FdOutputBuffer buffer(fd);
  std::ostream out(&buffer);
  out << "a line\n";
  out.flush();
  EXPECT_TRUE(out.bad());
  ::close(fd);
}

TEST(OutputBlock, PiecesWrittenInPlaceOrCopiedArriveInOrder) {
  std::ostringstream out;
  std::string expected;
  {
    OutputBlock block(out);
    // Pieces reserved and written in place until the block turns over, copied
    // pieces of every size up to more than a block, and a flush in between.
    for (std::size_t k = 0; expected.size() < 3 * OutputBlock::BYTES; ++k) {
      const std::string piece(k % 1000, static_cast<char>('a' + k % 26));
      char* at = block.reserve(1000);
      std::memcpy(at, piece.data(), piece.size());
      block.commit(at + piece.size());
      expected += piece;
    }
    for (const std::size_t len : {std::size_t{1}, OutputBlock::BYTES - 1, OutputBlock::BYTES,
                                  OutputBlock::BYTES + 1, std::size_t{5}}) {
      const std::string piece(len, static_cast<char>('A' + len % 26));
      block.write(piece.data(), piece.size());
      expected += piece;
    }
    block.flush();
    EXPECT_EQ(out.str(), expected);
    block.write("tail", 4);
    expected += "tail";
  }
  // What was held went out when the block was done with.
  EXPECT_EQ(out.str(), expected);
}

TEST(OutputBlock, ABlockWithoutAStreamGrowsAndHoldsEveryPiece) {
  // From a room of one byte: every piece, in place or copied, makes it grow,
  // and what it held before stays; cleared, it starts again from nothing.
  OutputBlock block(1);
  for (int round = 0; round < 2; ++round) {
    std::string expected;
    for (std::size_t k = 0; expected.size() < 2 * OutputBlock::BYTES; ++k) {
      const std::string piece(k % 5000, static_cast<char>('a' + k % 26));
      if (k % 2 == 0) {
        char* at = block.reserve(5000);
        std::memcpy(at, piece.data(), piece.size());
        block.commit(at + piece.size());
      } else {
        block.write(piece.data(), piece.size());
      }
      expected += piece;
    }
    block.write_through(std::string_view("tail"));
    expected += "tail";
    block.flush();  // nowhere to go: it stays
    EXPECT_EQ(block.held(), expected);
    block.clear();
    EXPECT_TRUE(block.held().empty());
  }
}
