#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "backtest/stats/workers.h"

// What the simulations of one run share: the normal draws, the fixed-b nulls and the
// coefficient tests' nulls, each made once the first time it is asked for and kept
// until the run ends. The run owns the cache and hands it to every test that
// simulates; nothing else keeps anything between calls. Every entry is a function of
// its key alone, so what a test finds is the same whichever thread made the entry,
// and many threads may ask at once: one makes an entry, the others wait for it.
namespace oxby::stats {

// A stretch of a bootstrap resample: months at..at+length-1 of the resample are
// months from..from+length-1 of the series.
struct ResampleStretch {
  int at = 0;
  int from = 0;
  int length = 0;
};

// The lengths of the blocks of a round of the bootstrap's resamples
// (calibrated_test.h): those of the round's resample i are runs[first[i]] to
// runs[first[i + 1] - 1].
struct BlockRuns {
  std::vector<std::size_t> first;
  std::vector<std::int32_t> runs;
};

// Values by key, each made once; a value never moves once made.
template <typename Key, typename Value>
class OnceMap {
 public:
  template <typename Make>
  const Value& get(const Key& key, Make make) {
    Slot* slot = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      slot = &slots_[key];
    }
    std::call_once(slot->once, [&] { slot->value = make(); });
    return slot->value;
  }

 private:
  struct Slot {
    std::once_flag once;
    Value value;
  };
  std::mutex mutex_;
  std::map<Key, Slot> slots_;
};

class SimulationCache {
 public:
  // `threads`: how many threads make a large entry (a pool, a null) between them.
  // They are the cache's own, apart from those of the parts that ask for an entry
  // (which wait for it meanwhile), so a run never has more than twice its threads.
  explicit SimulationCache(int threads = 1) : workers_(threads) {}
  const Workers& workers() const { return workers_; }

  // The first `length` standard normal draws of row `row` of the pool of `rows` rows
  // seeded from `seed` (random_draws.h); the span holds as long as the cache.
  std::span<const float> normalRow(std::uint64_t seed, int rows, int row, int length);

  // The sorted |t| of the fixed-b null for (T, M), as primary_test.h makes it.
  OnceMap<std::pair<int, int>, std::vector<double>> fixedBNulls;
  // The coefficient tests' null of one design (its columns, the residuals' first
  // autocorrelation's source and the lags): the sorted |t| of each coefficient.
  OnceMap<std::tuple<std::vector<double>, std::vector<double>, int>, std::vector<std::vector<double>>> coefficientNulls;
  // The calibrated test's (calibrated_test.h): the EWC cosines by (T, nu), the sorted
  // t of its AR(1) null by (T, nu, point of the autocorrelations' grid), the lengths of
  // the bootstrap's blocks by (block length, longest T, first resample of the round),
  // and the angles of its stretches by (T, nu).
  OnceMap<std::pair<int, int>, std::vector<double>> ewcCosines;
  OnceMap<std::pair<int, int>, std::vector<double>> ewcShifts;
  OnceMap<std::tuple<int, int, int>, std::vector<double>> ewcAr1Projections;
  OnceMap<std::tuple<int, int, int>, std::vector<double>> ewcAr1Nulls;
  OnceMap<std::tuple<int, int, int>, BlockRuns> bootstrapRuns;

 private:
  // Pools by (seed, rows, row length): a longer series makes a pool of its own
  // rather than growing one that others read.
  OnceMap<std::tuple<std::uint64_t, int, int>, std::vector<float>> pools_;
  Workers workers_;
};

}  // namespace oxby::stats
