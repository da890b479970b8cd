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

// How long a thread looks for its turn before it sleeps (about 0.7 ms here):
// the turn mostly comes within the writes of the few parts before it. A
// sleeping thread is woken 20-70 us after its turn has come on this machine,
// against well under a microsecond for one that looks.
constexpr int TURN_SPINS = 20000;
// A thread further than this many parts from its turn sleeps until it is this
// near, and so has the writes of the parts between to be woken in: with six
// threads, looking all the way cost 3-9 ms more processor time a listing and
// saved none of its time.
constexpr std::uint32_t SPIN_AHEAD = 2;

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

OrderedPartMakers::OrderedPartMakers(unsigned threads, std::function<void()> before)
    : slots_(threads < 1 ? 1 : threads), before_(std::move(before)) {
  if (threads < 2) return;
  // The calling thread starts one thread now, before the work that follows it
  // (reading the note file); that one, once off the calling thread's
  // processor, starts the others while the calling thread goes on.
  const int reader = sched_getcpu();
  try {
    first_helper_ = std::thread([this, threads, reader] {
      while (placed_.load(std::memory_order_acquire) == 0) placed_.wait(0);
      for (unsigned k = 2; k < threads; ++k) {
        try {
          others_.emplace_back([this, k] { helper(k); });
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
      helper(1);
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

void OrderedPartMakers::helper(std::size_t slot) {
  std::uint32_t state;
  while ((state = state_.load(std::memory_order_acquire)) == waiting) state_.wait(state);
  if (state == spreading) {
    take_pieces();
    while ((state = state_.load(std::memory_order_acquire)) == spreading) state_.wait(state);
  }
  if (state == running) take_parts(slot);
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
  // The last pieces are moments from done: looked for a while before sleeping.
  for (int spin = 0; spin < TURN_SPINS; ++spin) {
    if (pieces_done_.load(std::memory_order_acquire) == pieces_) return;
    relax();
  }
  for (std::uint32_t done; (done = pieces_done_.load(std::memory_order_acquire)) < pieces_;)
    pieces_done_.wait(done);
}

void OrderedPartMakers::run(OrderedParts& work, std::size_t count) {
  work_ = &work;
  count_ = static_cast<std::uint32_t>(count);
  state_.store(running, std::memory_order_release);
  state_.notify_all();
  take_parts(0);
  // The parts still being put out by the others.
  wait_for_turn(count_);
}

void OrderedPartMakers::wait_for_turn(std::uint32_t part) {
  for (std::uint32_t turn; (turn = turn_.load(std::memory_order_acquire)) + SPIN_AHEAD < part;)
    turn_.wait(turn);
  for (int spin = 0; spin < TURN_SPINS; ++spin) {
    if (turn_.load(std::memory_order_acquire) == part) return;
    relax();
  }
  for (std::uint32_t turn; (turn = turn_.load(std::memory_order_acquire)) != part;)
    turn_.wait(turn);
}

void OrderedPartMakers::take_parts(std::size_t slot) {
  for (;;) {
    const std::uint32_t part = next_.fetch_add(1, std::memory_order_relaxed);
    if (part >= count_) return;
    // After a put that stopped the work, the parts left are not made, but each
    // still takes its turn, so that every thread waiting for one gets it.
    const bool going = !stopped_.load(std::memory_order_relaxed);
    if (going) work_->make(part, slot);
    wait_for_turn(part);
    if (going && !stopped_.load(std::memory_order_relaxed) && !work_->put(part, slot))
      stopped_.store(true, std::memory_order_relaxed);
    turn_.store(part + 1, std::memory_order_release);
    turn_.notify_all();
  }
}

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}
