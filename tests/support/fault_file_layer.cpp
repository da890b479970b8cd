/*
 * Forwards file calls to an inner FileLayer, logs them with their results, and puts in the errors
 * a test has chosen. Open, create and size faults go by file name; reads, writes and syncs are
 * numbered by counters that run across all handles and include failed calls. Successful opens and
 * creates record the handle's name, which the log looks up until close forgets it.
 */
#include "support/fault_file_layer.hpp"

#include <algorithm>

void FaultFileLayer::fail_write(int n, int error, bool from_then_on, bool torn) {
  // The write counter is not reset, so n counts from the layer's construction: after three writes,
  // n = 4 hits the next one.
  write_fault_ = {n, error};
  write_fault_sticks_ = from_then_on;
  write_fault_torn_ = torn;
}

// The fault set first for a name wins; 0 means there is none.
int FaultFileLayer::error_for(const std::vector<NamedFault>& faults, const std::string& name) {
  for (const NamedFault& f : faults)
    if (f.name == name) return f.error;
  return 0;
}

std::string FaultFileLayer::name_of(int handle) const {
  for (const Handle& h : handles_)
    if (h.handle == handle) return h.name;
  return "?";
}

int FaultFileLayer::log(std::string op, int handle, std::int64_t offset, std::size_t len,
                        int result) {
  calls_.push_back({std::move(op), name_of(handle), offset, len, result});
  return result;
}

int FaultFileLayer::open_existing(const char* name, int& handle) {
  handle = -1;
  // A chosen error keeps the inner layer from being called, so handle stays -1; the failed attempt
  // is still logged.
  int err = error_for(open_faults_, name);
  if (err == 0) err = inner_.open_existing(name, handle);
  if (err == 0) handles_.push_back({handle, name});
  calls_.push_back({"open", name, -1, 0, err});
  return err;
}

int FaultFileLayer::create_new(const char* name, int& handle) {
  handle = -1;
  int err = error_for(create_faults_, name);
  if (err == 0) err = inner_.create_new(name, handle);
  if (err == 0) handles_.push_back({handle, name});
  calls_.push_back({"create", name, -1, 0, err});
  return err;
}

int FaultFileLayer::read_at(int handle, std::int64_t offset, void* data, std::size_t len,
                            std::size_t& got) {
  // Raised before the comparisons, so the first read is number 1 and the default fault number 0
  // matches nothing.
  ++reads_;
  got = 0;
  if (reads_ == read_fault_.n) return log("read", handle, offset, len, read_fault_.error);
  const bool cut = reads_ == cut_read_;
  // Only the inner call sees the halved length: a cut read of 9 bytes asks for 4, while the log
  // keeps 9.
  const int err = inner_.read_at(handle, offset, data, cut ? len / 2 : len, got);
  return log("read", handle, offset, len, err);
}

int FaultFileLayer::write_at(int handle, std::int64_t offset, const void* data, std::size_t len) {
  ++writes_;
  // With from_then_on and n = 3, writes 3, 4 and later ones fail. The n > 0 test keeps n = 0 from
  // failing them all.
  const bool fails = writes_ == write_fault_.n || (write_fault_sticks_ && write_fault_.n > 0 &&
                                                   writes_ > write_fault_.n);
  if (fails) {
    // Only the n-th write is torn; later failing ones put nothing down. The inner result is
    // dropped because the chosen error is reported either way.
    if (writes_ == write_fault_.n && write_fault_torn_ && len > 1)
      inner_.write_at(handle, offset, data, len / 2);
    return log("write", handle, offset, len, write_fault_.error);
  }
  return log("write", handle, offset, len, inner_.write_at(handle, offset, data, len));
}

int FaultFileLayer::file_size(int handle, std::int64_t& size) {
  const int err = error_for(size_faults_, name_of(handle));
  return log("size", handle, -1, 0, err != 0 ? err : inner_.file_size(handle, size));
}

int FaultFileLayer::sync(int handle) {
  ++syncs_;
  if (syncs_ == sync_fault_.n) return log("sync", handle, -1, 0, sync_fault_.error);
  return log("sync", handle, -1, 0, inner_.sync(handle));
}

int FaultFileLayer::try_lock(int handle) {
  return log("lock", handle, -1, 0, lock_error_ != 0 ? lock_error_ : inner_.try_lock(handle));
}

int FaultFileLayer::truncate(int handle, std::int64_t size) {
  return log("truncate", handle, size, 0, inner_.truncate(handle, size));
}

int FaultFileLayer::remove_if_empty(const char* name, int handle) {
  return log("remove", handle, -1, 0, inner_.remove_if_empty(name, handle));
}

void FaultFileLayer::close(int handle) {
  // Logged before the erase, since the log still needs the handle's name. A stale entry would give
  // its old name to a later file with the same handle number.
  if (handle >= 0) log("close", handle, -1, 0, 0);
  handles_.erase(std::remove_if(handles_.begin(), handles_.end(),
                                [&](const Handle& h) { return h.handle == handle; }),
                 handles_.end());
  inner_.close(handle);
}

std::vector<std::string> FaultFileLayer::write_trace() const {
  std::vector<std::string> trace;
  for (const Call& c : calls_) {
    // Failed writes and syncs appear in the trace too.
    if (c.op == "write")
      trace.push_back("write " + c.file + "@" + std::to_string(c.offset));
    else if (c.op == "sync")
      trace.push_back("sync " + c.file);
  }
  return trace;
}

int FaultFileLayer::count(const std::string& op, const std::string& file) const {
  return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) {
    return c.op == op && (file.empty() || c.file == file);
  }));
}
