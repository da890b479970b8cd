#include "notes_tool/ordered_parts.hpp"

#include <exception>
#include <utility>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

// Keeps thread off processor, the one the thread reading the note file runs
// on, so that neither waits for the other: a new thread is often started on
// its starter's processor, and stays there while the starter reads. A thread
// that can run nowhere else is left as it is.
void keep_off(std::thread& thread, int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (processor < 0 || sched_getaffinity(0, sizeof set, &set) != 0 || !CPU_ISSET(processor, &set))
    return;
  CPU_CLR(processor, &set);
  if (CPU_COUNT(&set) > 0) pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
}

// How long a thread looks for what it waits for (a part made, a slot freed)
// before it sleeps: about 0.7 ms here, within which it mostly comes. A
// sleeping thread is woken 20-70 us after its wait is over on this machine,
// against well under a microsecond for one that looks.
constexpr int WAIT_SPINS = 20000;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Returns once done() holds, which only a change of word makes true: looks
// for a while, then sleeps on word.
template <typename T, typename Done>
void wait_on(const std::atomic<T>& word, Done done) {
  for (int spin = 0; spin < WAIT_SPINS; ++spin) {
    if (done()) return;
    relax();
  }
  for (T seen = word.load(std::memory_order_acquire); !done();
       seen = word.load(std::memory_order_acquire))
    word.wait(seen);
}

}  // namespace

OrderedPartMakers::OrderedPartMakers(unsigned threads, std::function<void()> before)
    : slots_(slots_for(threads)), before_(std::move(before)) {
  if (threads < 2) return;
  // Each maker holds at most two parts made and one being made (or waiting
  // for a slot): the ring has room for more than all of them.
  made_ = std::vector<std::atomic<std::uint64_t>>(4 * threads);
  slot_free_ = std::vector<std::atomic<std::uint32_t>>(slots_);
  for (std::atomic<std::uint32_t>& free : slot_free_) free.store(1, std::memory_order_relaxed);
  // The calling thread starts one thread now, before the work that follows it
  // (reading the note file); that one, once off the calling thread's
  // processor, starts the others while the calling thread goes on.
  const int reader = sched_getcpu();
  try {
    first_helper_ = std::thread([this, threads, reader] {
      while (placed_.load(std::memory_order_acquire) == 0) placed_.wait(0);
      for (unsigned k = 2; k < threads; ++k) {
        try {
          others_.emplace_back([this, k] { helper(k - 1); });
        } catch (const std::exception&) {
          // No more threads to be had (nor the memory to start one): those
          // running do the work.
          break;
        }
        keep_off(others_.back(), reader);
      }
      if (before_) before_();
      before_done_.store(1, std::memory_order_release);
      before_done_.notify_all();
      helper(0);
    });
  } catch (const std::exception&) {
    // No thread to be had, or no memory to start one: the calling thread
    // makes every part itself.
    return;
  }
  keep_off(first_helper_, reader);
  placed_.store(1, std::memory_order_release);
  placed_.notify_all();
}

OrderedPartMakers::~OrderedPartMakers() {
  for (std::uint32_t state = state_.load(std::memory_order_relaxed); state != running;)
    if (state_.compare_exchange_weak(state, ending)) {
      state_.notify_all();
      break;
    }
  // The first helper has started all the others by the time it ends.
  if (first_helper_.joinable()) first_helper_.join();
  for (std::thread& other : others_) other.join();
}

void OrderedPartMakers::wait_before() {
  if (!first_helper_.joinable()) {
    if (before_) std::exchange(before_, {})();
    return;
  }
  while (before_done_.load(std::memory_order_acquire) == 0) before_done_.wait(0);
}

void OrderedPartMakers::helper(std::size_t maker) {
  std::uint32_t state;
  while ((state = state_.load(std::memory_order_acquire)) == waiting) state_.wait(state);
  if (state == spreading) {
    take_pieces();
    while ((state = state_.load(std::memory_order_acquire)) == spreading) state_.wait(state);
  }
  if (state == running) take_parts(maker);
}

void OrderedPartMakers::take_pieces() {
  for (std::uint32_t piece; (piece = next_piece_.fetch_add(1, std::memory_order_relaxed)) < pieces_;) {
    (*job_)(piece);
    if (pieces_done_.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces_)
      pieces_done_.notify_all();
  }
}

void OrderedPartMakers::spread(const std::function<void(std::size_t)>& job, std::size_t pieces) {
  if (pieces == 0) return;
  job_ = &job;
  pieces_ = static_cast<std::uint32_t>(pieces);
  if (helped()) {
    state_.store(spreading, std::memory_order_release);
    state_.notify_all();
  }
  take_pieces();
  // The last pieces are moments from done.
  wait_on(pieces_done_, [&] { return pieces_done_.load(std::memory_order_acquire) == pieces_; });
}

void OrderedPartMakers::run(OrderedParts& work, std::size_t count) {
  work_ = &work;
  count_ = static_cast<std::uint32_t>(count);
  if (!helped()) {
    for (std::uint32_t part = 0; part < count_; ++part) {
      work.make(part, 0);
      if (!work.put(part, 0)) return;
    }
    return;
  }
  state_.store(running, std::memory_order_release);
  state_.notify_all();
  for (std::uint32_t part = 0; part < count_; ++part) {
    std::atomic<std::uint64_t>& entry = made_[part % made_.size()];
    const std::uint64_t tag = static_cast<std::uint64_t>(part) + 1;
    wait_on(entry, [&] { return entry.load(std::memory_order_acquire) >> 16 == tag; });
    const auto slot = static_cast<std::size_t>(entry.load(std::memory_order_relaxed) & 0xFFFF);
    const bool going = work.put(part, slot);
    slot_free_[slot].store(1, std::memory_order_release);
    slot_free_[slot].notify_all();
    if (!going) {
      stop();
      // A maker may be making a part yet: the work is its until it is done.
      wait_on(making_, [&] { return making_.load() == 0; });
      return;
    }
  }
}

void OrderedPartMakers::stop() {
  stopped_.store(true);
  // A maker waiting for a slot wakes and finds the work stopped.
  for (std::atomic<std::uint32_t>& free : slot_free_) {
    free.store(1, std::memory_order_release);
    free.notify_all();
  }
}

void OrderedPartMakers::take_parts(std::size_t maker) {
  // Counted before the work is looked at: a run that stops waits for the count
  // to fall to none, and one counted after that finds the work stopped.
  making_.fetch_add(1);
  take_parts_counted(maker);
  if (making_.fetch_sub(1) == 1) making_.notify_all();
}

void OrderedPartMakers::take_parts_counted(std::size_t maker) {
  // The maker's two slots by turns: its parts are put out in the order it
  // made them, and so its slots are freed.
  for (std::size_t made = 0;; ++made) {
    if (stopped_.load()) return;
    const std::uint32_t part = next_.fetch_add(1, std::memory_order_relaxed);
    if (part >= count_) return;
    const std::size_t slot = 2 * maker + (made & 1);
    std::atomic<std::uint32_t>& free = slot_free_[slot];
    wait_on(free, [&] { return free.load(std::memory_order_acquire) != 0; });
    if (stopped_.load(std::memory_order_acquire)) return;
    free.store(0, std::memory_order_relaxed);
    work_->make(part, slot);
    std::atomic<std::uint64_t>& entry = made_[part % made_.size()];
    entry.store((static_cast<std::uint64_t>(part) + 1) << 16 | slot, std::memory_order_release);
    entry.notify_all();
  }
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}
