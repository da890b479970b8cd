#pragma once
// Work cut into parts that several threads make at once while the calling
// thread puts the parts out strictly in order, as they are made: a long
// listing formatted on every core while its output is being written. Parts
// may be offered while the work is still being cut up.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class OrderedParts {
 public:
  virtual ~OrderedParts() = default;
  // Makes part number part in slot number slot; any thread, several parts at
  // once. The slot's earlier part has been put out.
  virtual void make(std::size_t part, std::size_t slot) = 0;
  // Puts out the part made in slot; the calling thread, parts in order.
  // False stops the work: no part is begun after it.
  virtual bool put(std::size_t part, std::size_t slot) = 0;
};

// Part k is made in slot k % slots, so that at most slots parts are held made
// and not yet put.
class OrderedPartMakers {
 public:
  // Starts threads - 1 threads beside the calling one.
  OrderedPartMakers(OrderedParts& work, unsigned threads, std::size_t slots);
  // Stops, as stop() does.
  ~OrderedPartMakers();
  OrderedPartMakers(const OrderedPartMakers&) = delete;
  OrderedPartMakers& operator=(const OrderedPartMakers&) = delete;

  // Parts below count may be made from now on.
  void offer(std::size_t count);
  // Puts out parts 0 to count - 1 in order, all of them offered now, until a
  // put stops the work; while its next part is not made, the calling thread
  // makes one itself.
  void put_all(std::size_t count);
  // No part is begun after this; returns when those being made are done.
  void stop();

 private:
  // Whether a part may begin now: one is offered, and its slot's earlier part is out.
  bool may_begin() const { return !stopped_ && next_ < offered_ && next_ < put_ + slots_; }
  // Whether no part is left to begin, ever.
  bool all_begun() const { return last_offer_ && next_ >= offered_; }
  // Makes the next part, the lock held on entry and again on return.
  void make_next(std::unique_lock<std::mutex>& hold);
  void help();

  OrderedParts& work_;
  const std::size_t slots_;
  std::mutex lock_;
  std::condition_variable part_made_;  // the calling thread waits for its next part
  std::condition_variable may_make_;   // the others wait for a part to make
  std::size_t offered_ = 0;
  bool last_offer_ = false;  // offered_ is the count of all the parts
  std::size_t next_ = 0;  // the next part to begin
  std::size_t put_ = 0;   // parts put out
  std::vector<bool> made_;  // by slot: its part is made and not yet put
  bool stopped_ = false;
  std::thread first_helper_;  // which starts the others and waits for them
};

// How many processors this process may run on; 1 when that cannot be told.
unsigned usable_processors();
