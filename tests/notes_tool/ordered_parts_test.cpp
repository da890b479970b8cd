// Parts made on several threads at once and put out strictly in order, each by
// the thread that made it; a put that fails stops the rest; the work given to
// run beside the first part runs once, before any part is taken; pieces of work
// spread over the threads before the parts run once each.

#include <gtest/gtest.h>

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
    made_by[slot] = {part, std::this_thread::get_id()};
    ++made;
  }
  bool put(std::size_t part, std::size_t slot) override {
    const std::lock_guard hold(lock);
    EXPECT_EQ(made_by[slot].first, part);
    EXPECT_EQ(made_by[slot].second, std::this_thread::get_id());
    put_order.push_back(part);
    threads.push_back(std::this_thread::get_id());
    return part != fail_at;
  }

  std::mutex lock;
  std::vector<std::pair<std::size_t, std::thread::id>> made_by;
  std::vector<std::size_t> put_order;
  std::vector<std::thread::id> threads;
  std::size_t made = 0;
  std::size_t fail_at = SIZE_MAX;
};

TEST(OrderedParts, PartsArePutInOrderEachByTheThreadThatMadeIt) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    SCOPED_TRACE(threads);
    OrderedPartMakers makers(threads);
    ASSERT_EQ(makers.slots(), threads);
    RecordedParts work(makers.slots());
    makers.run(work, 200);
    ASSERT_EQ(work.put_order.size(), 200u);
    for (std::size_t k = 0; k < 200; ++k) EXPECT_EQ(work.put_order[k], k);
    // Beside the calling thread, the others put parts out too.
    const auto others = std::count_if(work.threads.begin(), work.threads.end(), [](std::thread::id id) {
      return id != std::this_thread::get_id();
    });
    if (threads > 1) EXPECT_GT(others, 0);
    else EXPECT_EQ(others, 0);
  }
}

TEST(OrderedParts, APutThatFailsStopsTheRest) {
  OrderedPartMakers makers(4);
  RecordedParts work(makers.slots());
  work.fail_at = 37;
  makers.run(work, 500);
  ASSERT_EQ(work.put_order.size(), 38u);
  EXPECT_EQ(work.put_order.back(), 37u);
  // Parts taken before the failure may have been made; no more than that.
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
