#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/simulation_cache.h"

namespace oxby::stats {

// Hands `use(r, t)` the mean's t statistic (Bartlett, `lags` lags) of each of the
// AR(1) series r = first .. first + size - 1 of `count`, of length `length`,
// autocorrelation rho, started from the stationary distribution; series r is made
// from row r of the normal pool of (`seed`, `count`) in the run's cache. rho 0 gives
// independent normal series.
template <typename Use>
void forEachSimulatedTIn(SimulationCache& cache, std::uint64_t seed, int count, int first, int size, int length,
                         double rho, int lags, Use use) {
  const double start = rho == 0 ? 1.0 : 1.0 / std::sqrt(1.0 - rho * rho);
  std::vector<double> scratch;
  const float* rows[kBatch];
  double stats[kBatch];
  for (int b = 0; b < size; b += kBatch) {
    const int lanes = std::min(kBatch, size - b);
    for (int l = 0; l < kBatch; ++l)
      rows[l] = cache.normalRow(seed, count, first + b + std::min(l, lanes - 1), length).data();
    ar1BatchMeanT(rows, length, rho, start, lags, stats, scratch);
    for (int l = 0; l < lanes; ++l) use(first + b + l, stats[l]);
  }
}

// Hands `use` the t of every one of the `count` series, in order.
template <typename Use>
void forEachSimulatedT(SimulationCache& cache, std::uint64_t seed, int count, int length, double rho, int lags,
                       Use use) {
  forEachSimulatedTIn(cache, seed, count, 0, count, length, rho, lags, [&](int, double t) { use(t); });
}

// The same t statistics in the order of their series, made in chunks of series on the
// cache's threads: each chunk writes its own places, so the figures and their order
// do not depend on the threads.
inline std::vector<double> simulatedTs(SimulationCache& cache, std::uint64_t seed, int count, int length, double rho,
                                       int lags) {
  std::vector<double> out(static_cast<std::size_t>(count));
  constexpr int kChunk = 32 * kBatch;
  const int chunks = (count + kChunk - 1) / kChunk;
  // The pool is made first, on every thread the cache has, before the chunks need it.
  cache.normalRow(seed, count, 0, length);
  cache.workers().forEach(static_cast<std::size_t>(chunks), [&](std::size_t c) {
    const int first = static_cast<int>(c) * kChunk;
    forEachSimulatedTIn(cache, seed, count, first, std::min(kChunk, count - first), length, rho, lags,
                        [&](int r, double t) { out[static_cast<std::size_t>(r)] = t; });
  });
  return out;
}

}  // namespace oxby::stats
