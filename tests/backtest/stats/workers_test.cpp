// The threads of a run: every part once, the first failure passed on, and parts that
// hand out parts of their own never more threads than the budget.
#include "backtest/stats/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace oxby::stats {
namespace {

TEST(Workers, EveryPartRunsOnceWhateverTheThreads) {
  for (int threads : {1, 2, 7}) {
    SCOPED_TRACE(threads);
    const Workers workers(threads);
    std::vector<std::atomic<int>> runs(1000);
    workers.forEach(runs.size(), [&](std::size_t i) { ++runs[i]; });
    for (const std::atomic<int>& r : runs) ASSERT_EQ(r.load(), 1);
    workers.forEach(0, [](std::size_t) { FAIL() << "no part to run"; });
  }
}

TEST(Workers, AFailureIsPassedOnAfterTheOthersEnd) {
  const Workers workers(4);
  std::atomic<int> ended{0};
  EXPECT_THROW(workers.forEach(100,
                               [&](std::size_t i) {
                                 if (i == 10) throw std::runtime_error("part 10");
                                 ++ended;
                               }),
               std::runtime_error);
  EXPECT_LT(ended.load(), 100);
  // The threads are free again afterwards.
  std::atomic<int> after{0};
  workers.forEach(50, [&](std::size_t) { ++after; });
  EXPECT_EQ(after.load(), 50);
}

TEST(Workers, PartsOfPartsStayWithinTheThreads) {
  const Workers workers(3);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  workers.forEach(6, [&](std::size_t) {
    workers.forEach(6, [&](std::size_t) {
      const int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // so that parts overlap
      --running;
    });
  });
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(availableThreads(), 1);
}

}  // namespace
}  // namespace oxby::stats
