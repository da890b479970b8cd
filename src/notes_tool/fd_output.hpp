#pragma once
// An output stream's buffer over a file descriptor: what is written gathers in
// BYTES and goes out in whole writes, so that a listing of many notes costs few
// system calls. Each write but the last ends where the file's offset is a
// multiple of BYTES: the system stores whole large pages of a file for such a
// write at once, where writes ending anywhere cost it a page at a time. A
// failed write makes the stream bad, as the tool checks.

#include <cstdint>
#include <cstddef>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string_view>

class FdOutputBuffer : public std::streambuf {
 public:
  static constexpr std::size_t BYTES = std::size_t{1} << 18;
  explicit FdOutputBuffer(int fd);
  ~FdOutputBuffer() override;
  FdOutputBuffer(const FdOutputBuffer&) = delete;
  FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize len) override;
  int sync() override;

 private:
  // Writes out what is gathered; false when the descriptor takes no more.
  bool drain();
  bool write_all(const char* data, std::size_t len);
  // Makes the buffer empty, with room up to the next multiple of BYTES.
  void start_buffer();

  int fd_;
  bool failed_ = false;
  std::uint64_t offset_ = 0;  // the file's offset after what went out
  std::unique_ptr<char[]> buffer_;
};

// A large block that output is put together in before it goes to a stream, so
// that a sink writing a piece per note costs the stream one write per block,
// and the pieces are written in place rather than copied. What is held goes
// out on flush() and on destruction.
//
// A block made without a stream holds what is written in memory instead,
// growing as it needs: a part of a listing formatted by a thread of its own,
// which the listing's own sink puts out later.
class OutputBlock {
 public:
  static constexpr std::size_t BYTES = std::size_t{1} << 17;
  explicit OutputBlock(std::ostream& out);
  OutputBlock() = default;
  // Without a stream, with room for capacity bytes before it first grows.
  explicit OutputBlock(std::size_t capacity);
  ~OutputBlock() { flush(); }
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  // Where to write a piece of at most room bytes (below BYTES, for a block
  // with a stream); commit() then takes its end.
  char* reserve(std::size_t room) {
    if (room_ - used_ < room) make_room(room);
    return bytes_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - bytes_.get()); }
  void write(const char* data, std::size_t len);
  // What is held goes out first, then data straight to the stream, uncopied.
  void write_through(std::string_view data);
  void flush();
  // The same, and the stream puts out what it holds too.
  void flush_through();
  // Whether the stream still takes what is written.
  bool good() const { return out_ == nullptr || out_->good(); }

  // The bytes held (all of them, for a block without a stream), and their
  // release; the memory stays for the next use.
  std::string_view held() const { return {bytes_.get(), used_}; }
  void clear() { used_ = 0; }

 private:
  // Makes room bytes free after used_: the held bytes go out, or, without a
  // stream, the block grows.
  void make_room(std::size_t room);

  std::ostream* out_ = nullptr;
  std::unique_ptr<char[]> bytes_;
  std::size_t room_ = 0;  // bytes allocated
  std::size_t used_ = 0;
};
