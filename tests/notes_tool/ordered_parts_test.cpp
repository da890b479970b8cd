// Parts made on several threads at once and put out strictly in order by the
// calling thread, the makers running ahead of slow puts by at most two parts
// each; a put that fails stops the rest; the work given to run beside the
// first part runs once, before any part is taken; pieces of work spread over
// the threads before the parts run once each.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "notes_tool/ordered_parts.hpp"

namespace {

struct RecordedParts : OrderedParts {
  explicit RecordedParts(std::size_t slots) : made_by(slots) {}

  void make(std::size_t part, std::size_t slot) override {
    // Parts take unequal times, so that they are made out of order.
    std::this_thread::sleep_for(std::chrono::microseconds((part * 7919) % 300));
    const std::lock_guard hold(lock);
    EXPECT_FALSE(held[slot]) << "slot " << slot << " still holds a part to put";
    held[slot] = true;
    made_by[slot] = {part, std::this_thread::get_id()};
    ++made;
    ahead_most = std::max(ahead_most, made - put_order.size());
  }
  bool put(std::size_t part, std::size_t slot) override {
    std::this_thread::sleep_for(put_time);
    const std::lock_guard hold(lock);
    EXPECT_EQ(made_by[slot].first, part);
    EXPECT_TRUE(held[slot]);
    held[slot] = false;
    put_order.push_back(part);
    makers.push_back(made_by[slot].second);
    putters.push_back(std::this_thread::get_id());
    return part != fail_at;
  }

  std::mutex lock;
  std::vector<std::pair<std::size_t, std::thread::id>> made_by;
  std::vector<bool> held = std::vector<bool>(made_by.size());
  std::vector<std::size_t> put_order;
  std::vector<std::thread::id> makers, putters;
  std::size_t made = 0;
  std::size_t ahead_most = 0;  // parts made and not yet put, at most
  std::size_t fail_at = SIZE_MAX;
  std::chrono::microseconds put_time{0};
};

TEST(OrderedParts, PartsArePutInOrderOnTheCallingThread) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    OrderedPartMakers makers(threads);
    ASSERT_EQ(makers.slots(), threads == 1 ? 1u : 2u * (threads - 1));
    RecordedParts work(makers.slots());
    makers.run(work, 200);
    ASSERT_EQ(work.put_order.size(), 200u);
    for (std::size_t k = 0; k < 200; ++k) EXPECT_EQ(work.put_order[k], k);
    const auto here = std::this_thread::get_id();
    EXPECT_EQ(std::count(work.putters.begin(), work.putters.end(), here), 200);
    // Beside the calling thread, the others make them; alone, it makes them itself.
    const auto made_here = std::count(work.makers.begin(), work.makers.end(), here);
    EXPECT_EQ(made_here, threads > 1 ? 0 : 200);
  }
}

TEST(OrderedParts, MakersRunAheadOfSlowPutsByTwoPartsEach) {
  constexpr unsigned threads = 4;
  OrderedPartMakers makers(threads);
  RecordedParts work(makers.slots());
  // Puts slower than the makers: each maker fills both its slots and waits.
  work.put_time = std::chrono::microseconds(800);
  makers.run(work, 120);
  ASSERT_EQ(work.put_order.size(), 120u);
  EXPECT_LE(work.ahead_most, makers.slots());
  EXPECT_GT(work.ahead_most, threads - 1);
}

TEST(OrderedParts, APutThatFailsStopsTheRest) {
  OrderedPartMakers makers(4);
  RecordedParts work(makers.slots());
  work.fail_at = 37;
  makers.run(work, 500);
  ASSERT_EQ(work.put_order.size(), 38u);
  EXPECT_EQ(work.put_order.back(), 37u);
  // Parts made ahead of the failure, in the makers' slots; no more than that.
  EXPECT_LE(work.made, 38u + makers.slots());
}

TEST(OrderedParts, TheWorkBeforeRunsOnceBeforeAnyPart) {
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    std::atomic<int> runs{0};
    OrderedPartMakers makers(threads, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ++runs;
    });
    makers.wait_before();
    EXPECT_EQ(runs.load(), 1);
    RecordedParts work(makers.slots());
    makers.run(work, 20);
    EXPECT_EQ(work.put_order.size(), 20u);
    EXPECT_EQ(runs.load(), 1);
  }
  // Never run: the threads still end, and the work before still ran.
  std::atomic<int> runs{0};
  { OrderedPartMakers makers(3, [&] { ++runs; }); }
  EXPECT_EQ(runs.load(), 1);
}

TEST(OrderedParts, SpreadPiecesRunOnceEachBeforeTheParts) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    // The thread working before is busy until the pieces are done.
    std::atomic<bool> spread_done{false};
    OrderedPartMakers makers(threads, [&] {
      while (!spread_done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::vector<std::atomic<int>> runs(300);
    std::mutex lock;
    std::set<std::thread::id> ran_on;
    makers.spread(
        [&](std::size_t piece) {
          std::this_thread::sleep_for(std::chrono::microseconds((piece * 7919) % 100));
          ++runs[piece];
          const std::lock_guard hold(lock);
          ran_on.insert(std::this_thread::get_id());
        },
        runs.size());
    spread_done = true;
    // Each is done by the time spread returns; the helpers not busy before took some.
    for (std::size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << k;
    EXPECT_EQ(ran_on.size() > 1, threads > 2);
    makers.wait_before();
    RecordedParts work(makers.slots());
    makers.run(work, 50);
    EXPECT_EQ(work.put_order.size(), 50u);
  }
  // Spread and never run: the threads still end.
  OrderedPartMakers makers(3);
  std::atomic<int> pieces{0};
  makers.spread([&](std::size_t) { ++pieces; }, 10);
  EXPECT_EQ(pieces.load(), 10);
}

}  // namespace
