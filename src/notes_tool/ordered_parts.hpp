#pragma once
// Work cut into parts that several threads make at once and put out strictly
// in order: a long listing formatted on every core while its output is being
// written. Each thread makes the next part nobody has taken into a slot of its
// own, waits for its turn, puts its part out and hands the turn on, so that a
// part is written from the cache of the core that made it and no thread waits
// on another to be woken up but for its turn.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class OrderedParts {
 public:
  virtual ~OrderedParts() = default;
  // Makes part number part in slot number slot, on the thread that owns the
  // slot; several parts at once.
  virtual void make(std::size_t part, std::size_t slot) = 0;
  // Puts out the part made in slot, on the thread that made it, parts in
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
  // The slots a work's parts are made in, one for each thread: 0 to slots() - 1.
  std::size_t slots() const { return slots_; }
  // Runs job(0) to job(pieces - 1) on the calling thread and on every thread
  // that is free to help, each piece once; returns when every piece is done.
  // Once at most, before run(); pieces are taken in order, so a thread still
  // busy with before takes none.
  void spread(const std::function<void(std::size_t)>& job, std::size_t pieces);
  // Makes and puts out parts 0 to count - 1 of work on every thread, the
  // calling one among them, until a put stops the work; returns when every
  // part is out or left out. Once only.
  void run(OrderedParts& work, std::size_t count);

 private:
  enum : std::uint32_t { waiting, spreading, running, ending };
  // Takes parts to make in slot until none is left.
  void take_parts(std::size_t slot);
  // Takes pieces of the spread job until none is left.
  void take_pieces();
  void wait_for_turn(std::uint32_t part);
  void helper(std::size_t slot);

  const std::size_t slots_;
  OrderedParts* work_ = nullptr;  // set before state_ says running
  std::uint32_t count_ = 0;
  std::atomic<std::uint32_t> state_{waiting};
  std::atomic<std::uint32_t> next_{0};  // the next part nobody has taken
  std::atomic<std::uint32_t> turn_{0};  // the part to be put out next
  std::atomic<bool> stopped_{false};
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
