#pragma once
// Work cut into parts that several threads make at once and put out strictly
// in order: a long listing formatted on every core while its output is being
// written. The threads beside the calling one make the parts, each the next
// part nobody has taken, in two slots of its own by turns; the calling thread
// puts them out in order, each as soon as it is made, and frees its slot. One
// thread writing all of the output writes it faster here than threads taking
// turns at it, and a thread whose part waits to be written makes its next one
// meanwhile.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class OrderedParts {
 public:
  virtual ~OrderedParts() = default;
  // Makes part number part in slot number slot; several parts at once, each
  // slot on one thread at a time.
  virtual void make(std::size_t part, std::size_t slot) = 0;
  // Puts out the part made in slot, on the thread that called run(), parts in
  // order. False stops the work: no part is put after it.
  virtual bool put(std::size_t part, std::size_t slot) = 0;
};

class OrderedPartMakers {
 public:
  // Starts threads - 1 threads beside the calling one, which wait for run():
  // one now, which starts the others and then runs before, while the calling
  // thread goes on; with no thread to be had, wait_before() runs before on the
  // calling thread.
  explicit OrderedPartMakers(unsigned threads, std::function<void()> before = {});
  // Stops the threads, run or not.
  ~OrderedPartMakers();
  OrderedPartMakers(const OrderedPartMakers&) = delete;
  OrderedPartMakers& operator=(const OrderedPartMakers&) = delete;

  // Returns once before has run.
  void wait_before();
  // Whether a thread besides the calling one was started.
  bool helped() const { return first_helper_.joinable(); }
  // The slots a work's parts are made in, two for each thread beside the
  // calling one (or one, for the calling thread alone): 0 to slots() - 1.
  std::size_t slots() const { return slots_; }
  static std::size_t slots_for(unsigned threads) { return threads < 2 ? 1 : 2 * (threads - 1); }
  // Runs job(0) to job(pieces - 1) on the calling thread and on every thread
  // that is free to help, each piece once; returns when every piece is done.
  // Once at most, before run(); pieces are taken in order, so a thread still
  // busy with before takes none.
  void spread(const std::function<void(std::size_t)>& job, std::size_t pieces);
  // Makes parts 0 to count - 1 of work on the threads beside the calling one
  // (on the calling thread when there are none), and puts them out in order on
  // the calling thread, until a put stops the work; returns when every part
  // is out or left out. Once only.
  void run(OrderedParts& work, std::size_t count);

 private:
  enum : std::uint32_t { waiting, spreading, running, ending };
  // Takes parts to make in the slots of maker until none is left.
  void take_parts(std::size_t maker);
  void take_parts_counted(std::size_t maker);
  // Takes pieces of the spread job until none is left.
  void take_pieces();
  // Stops the work: no part is made or put from here on.
  void stop();
  void helper(std::size_t maker);

  const std::size_t slots_;
  OrderedParts* work_ = nullptr;  // set before state_ says running
  std::uint32_t count_ = 0;
  std::atomic<std::uint32_t> state_{waiting};
  std::atomic<std::uint32_t> next_{0};  // the next part nobody has taken
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint32_t> making_{0};  // makers in take_parts
  // Each part made, as (part + 1) << 16 | its slot, at made_[part % size]:
  // never more parts are taken and not yet put than the ring holds.
  std::vector<std::atomic<std::uint64_t>> made_;
  std::vector<std::atomic<std::uint32_t>> slot_free_;  // 1 while a slot holds no part to put
  const std::function<void(std::size_t)>* job_ = nullptr;  // set before state_ says spreading
  std::uint32_t pieces_ = 0;
  std::atomic<std::uint32_t> next_piece_{0};
  std::atomic<std::uint32_t> pieces_done_{0};
  std::function<void()> before_;
  std::atomic<std::uint32_t> before_done_{0};  // 1 once before_ has run on a helper
  std::atomic<std::uint32_t> placed_{0};       // 1 once the first helper is kept off the reader's processor
  std::thread first_helper_;  // which starts the others, then runs before_
  std::vector<std::thread> others_;  // written by the first helper only
};

// How many processors this process may run on; 1 when that cannot be told.
unsigned usable_processors();
