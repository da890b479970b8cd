/*
 * Collects output in memory and passes it on in large pieces, to a file descriptor or to another
 * stream. In the stream buffer, overflow, xsputn, sync and the destructor all send through drain,
 * and the offset that write_all advances decides how much the next filling may hold. The block
 * works one level higher: pieces are built in place between reserve and commit, and a full block
 * is flushed or, without a stream, grown.
 */
#include "notes_tool/fd_output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

FdOutputBuffer::FdOutputBuffer(int fd)
    : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(BYTES)) {
  // A pipe or a terminal has no offset: any place serves.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  offset_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  start_buffer();
}

void FdOutputBuffer::start_buffer() {
  // At offset 300000 the room is 262144 - 37856 = 224288, so a full buffer ends at 524288. The
  // room is never zero.
  setp(buffer_.get(), buffer_.get() + (BYTES - offset_ % BYTES));
}

FdOutputBuffer::~FdOutputBuffer() { drain(); }

bool FdOutputBuffer::write_all(const char* data, std::size_t len) {
  while (len > 0 && !failed_) {
    const ssize_t n = ::write(fd_, data, len);
    // A write may take only part of the data, so the loop goes on from there.
    if (n > 0) {
      offset_ += static_cast<std::uint64_t>(n);
      data += n;
      len -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failed_ = true;  // a closed pipe, a full disk: nothing more goes out
    }
  }
  return !failed_;
}

bool FdOutputBuffer::drain() {
  const std::size_t len = static_cast<std::size_t>(pptr() - pbase());
  const bool ok = write_all(buffer_.get(), len);
  // Comes after write_all, whose new offset sets the room; after a failure the held bytes are
  // dropped.
  start_buffer();
  return ok;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FdOutputBuffer::xsputn(const char* data, std::streamsize len) {
  const std::streamsize whole = len;
  auto room = static_cast<std::streamsize>(epptr() - pptr());
  // With 600000 bytes for an empty buffer at offset 0, 262144 are copied and drained, 262144 go
  // straight out and 75712 are gathered.
  if (len > room) {
    // The buffer is filled up and goes out; then whole multiples of BYTES
    // straight from data, and the rest is gathered.
    std::memcpy(pptr(), data, static_cast<std::size_t>(room));
    pbump(static_cast<int>(room));
    data += room;
    len -= room;
    if (!drain()) return 0;
    const std::size_t straight = static_cast<std::size_t>(len) / BYTES * BYTES;
    if (straight > 0 && !write_all(data, straight)) return 0;
    data += straight;
    len -= static_cast<std::streamsize>(straight);
  }
  std::memcpy(pptr(), data, static_cast<std::size_t>(len));
  pbump(static_cast<int>(len));
  return whole;
}

int FdOutputBuffer::sync() { return drain() ? 0 : -1; }

OutputBlock::OutputBlock(std::ostream& out)
    : out_(&out), bytes_(std::make_unique_for_overwrite<char[]>(BYTES)), room_(BYTES) {}

OutputBlock::OutputBlock(std::size_t capacity)
    : bytes_(std::make_unique_for_overwrite<char[]>(capacity)), room_(capacity) {}

void OutputBlock::make_room(std::size_t room) {
  if (out_ != nullptr) {
    flush();
    return;
  }
  // Doubling keeps repeated growth cheap, and the last term covers a single piece larger than
  // that.
  const std::size_t wanted = std::max({BYTES, 2 * room_, used_ + room});
  auto grown = std::make_unique_for_overwrite<char[]>(wanted);
  if (used_ > 0) std::memcpy(grown.get(), bytes_.get(), used_);
  bytes_ = std::move(grown);
  room_ = wanted;
}

void OutputBlock::write(const char* data, std::size_t len) {
  // Testing out_ here keeps write and write_through from calling each other without end.
  if (len >= BYTES && out_ != nullptr) {
    write_through({data, len});
    return;
  }
  char* at = reserve(len);
  std::memcpy(at, data, len);
  commit(at + len);
}

void OutputBlock::write_through(std::string_view data) {
  if (out_ == nullptr) {
    write(data.data(), data.size());
    return;
  }
  flush();
  out_->write(data.data(), static_cast<std::streamsize>(data.size()));
}

void OutputBlock::flush_through() {
  flush();
  if (out_ != nullptr) out_->flush();
}

void OutputBlock::flush() {
  if (out_ == nullptr) return;
  if (used_ > 0) out_->write(bytes_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}
