// The tool's standard output buffer: every byte arrives in order whatever the
// sizes of the pieces, and a write the descriptor refuses makes the stream bad.
// The blocks output is put together in, over a stream or held in memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstring>
#include <ostream>
#include <sstream>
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
    for (const std::size_t len : {1u, 7u, 65535u, 1u, 70000u, 3u, 200000u, 65536u, 12u}) {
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
