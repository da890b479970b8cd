#include "notes_tool/ordered_parts.hpp"

#include <algorithm>
#include <exception>
#include <sched.h>

OrderedPartMakers::OrderedPartMakers(OrderedParts& work, unsigned threads, std::size_t slots)
    : work_(work), slots_(slots), made_(slots, false) {
  if (threads < 2) return;
  // The calling thread starts one, which starts the others: the calling
  // thread has its own work to go on with.
  try {
    first_helper_ = std::thread([this, threads] {
      std::vector<std::thread> others;
      for (unsigned k = 2; k < threads; ++k) {
        try {
          others.emplace_back([this] { help(); });
        } catch (const std::exception&) {
          // No more threads to be had (nor the memory to start one): those
          // running do the work.
          break;
        }
      }
      help();
      for (std::thread& other : others) other.join();
    });
  } catch (const std::exception&) {
    // No thread to be had, or no memory to start one: the calling thread
    // makes every part itself.
  }
}

OrderedPartMakers::~OrderedPartMakers() { stop(); }

void OrderedPartMakers::make_next(std::unique_lock<std::mutex>& hold) {
  const std::size_t part = next_++;
  hold.unlock();
  work_.make(part, part % slots_);
  hold.lock();
  made_[part % slots_] = true;
  if (part == put_) part_made_.notify_one();
}

void OrderedPartMakers::help() {
  std::unique_lock hold(lock_);
  for (;;) {
    may_make_.wait(hold, [&] { return stopped_ || may_begin() || all_begun(); });
    // Once every part is begun, a thread leaves at once rather than when the
    // last one is put out: the calling thread need not wait for it then.
    if (!may_begin()) return;
    make_next(hold);
  }
}

void OrderedPartMakers::offer(std::size_t count) {
  bool more = false;
  {
    const std::lock_guard hold(lock_);
    if (count <= offered_) return;
    more = count > offered_ + 1;
    offered_ = count;
  }
  if (more) may_make_.notify_all();
  else may_make_.notify_one();
}

void OrderedPartMakers::put_all(std::size_t count) {
  {
    const std::lock_guard hold(lock_);
    offered_ = std::max(offered_, count);
    last_offer_ = true;
  }
  may_make_.notify_all();
  bool going = true;
  for (std::size_t part = 0; part < count && going; ++part) {
    const std::size_t slot = part % slots_;
    std::unique_lock hold(lock_);
    while (!made_[slot]) {
      if (may_begin()) make_next(hold);
      else part_made_.wait(hold);
    }
    hold.unlock();
    going = work_.put(part, slot);
    hold.lock();
    made_[slot] = false;
    put_ = part + 1;
    hold.unlock();
    may_make_.notify_one();
  }
  stop();
}

void OrderedPartMakers::stop() {
  {
    const std::lock_guard hold(lock_);
    stopped_ = true;
  }
  may_make_.notify_all();
  if (first_helper_.joinable()) first_helper_.join();
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}
