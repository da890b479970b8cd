#pragma once
// An output stream's buffer over a file descriptor: what is written gathers in
// 64 KiB and goes out in whole writes, so that a listing of many notes costs few
// system calls. A failed write makes the stream bad, as the tool checks.

#include <array>
#include <streambuf>

class FdOutputBuffer : public std::streambuf {
 public:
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

  int fd_;
  bool failed_ = false;
  std::array<char, 1 << 16> buffer_{};
};
