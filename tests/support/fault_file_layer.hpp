#pragma once
// A FileLayer that passes every call on to another one, logs it, and fails the
// calls a test chooses: an open or a create of one file with an errno, the N-th
// write, flush or read (counted over both files, from 1), a read cut to half
// its length, a length query or the lock. The log shows the order of writes
// and flushes, so a test can check that data went to disk before its pointer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "notes/file_layer.hpp"

class FaultFileLayer : public FileLayer {
 public:
  explicit FaultFileLayer(FileLayer& inner) : inner_(inner) {}

  void fail_open(const char* name, int error) { open_faults_.push_back({name, error}); }
  void fail_create(const char* name, int error) { create_faults_.push_back({name, error}); }
  void fail_size(const char* name, int error) { size_faults_.push_back({name, error}); }
  // The n-th write fails with error; with from_then_on every later write too
  // (a full disk). A torn write puts the first half of its bytes down first.
  void fail_write(int n, int error, bool from_then_on = false, bool torn = false);
  void fail_sync(int n, int error) { sync_fault_ = {n, error}; }
  void fail_read(int n, int error) { read_fault_ = {n, error}; }
  // The n-th read reports success with half of the bytes asked for.
  void cut_read(int n) { cut_read_ = n; }
  void fail_lock(int error) { lock_error_ = error; }

  // One call as it reached the layer: "open", "create", "read", "write",
  // "sync", "size", "lock" or "close", the file it was on, and the result.
  struct Call {
    std::string op;
    std::string file;
    std::int64_t offset = -1;
    std::size_t len = 0;
    int result = 0;
  };
  const std::vector<Call>& calls() const { return calls_; }
  // The writes and flushes in order, as "write notes.d$t@179", "sync notes.d$t".
  std::vector<std::string> write_trace() const;
  // How many calls of op on file (any file when file is empty); failed ones too.
  int count(const std::string& op, const std::string& file = "") const;
  // Files opened or created and not closed since.
  int open_handles() const { return static_cast<int>(handles_.size()); }

  int open_existing(const char* name, int& handle) override;
  int create_new(const char* name, int& handle) override;
  int read_at(int handle, std::int64_t offset, void* data, std::size_t len,
              std::size_t& got) override;
  int write_at(int handle, std::int64_t offset, const void* data, std::size_t len) override;
  int file_size(int handle, std::int64_t& size) override;
  int sync(int handle) override;
  int try_lock(int handle) override;
  void close(int handle) override;
  int truncate(int handle, std::int64_t size) override;
  int remove_if_empty(const char* name, int handle) override;

 private:
  struct NamedFault {
    std::string name;
    int error;
  };
  struct CountedFault {
    int n = 0;
    int error = 0;
  };
  static int error_for(const std::vector<NamedFault>& faults, const std::string& name);
  std::string name_of(int handle) const;
  int log(std::string op, int handle, std::int64_t offset, std::size_t len, int result);

  FileLayer& inner_;
  std::vector<NamedFault> open_faults_;
  std::vector<NamedFault> create_faults_;
  std::vector<NamedFault> size_faults_;
  CountedFault write_fault_;
  bool write_fault_sticks_ = false;
  bool write_fault_torn_ = false;
  CountedFault sync_fault_;
  CountedFault read_fault_;
  int cut_read_ = 0;
  int lock_error_ = 0;
  int writes_ = 0;
  int syncs_ = 0;
  int reads_ = 0;
  struct Handle {
    int handle;
    std::string name;
  };
  std::vector<Handle> handles_;
  std::vector<Call> calls_;
};
