#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/simulation_cache.h"

namespace oxby::stats {

// Hands `use` the mean's t statistic (Bartlett, `lags` lags) of each of `count` AR(1)
// series of length `length`, autocorrelation rho, started from the stationary
// distribution; series r is made from row r of the normal pool of (`seed`, `count`)
// in the run's cache.
// rho 0 gives independent normal series.
template <typename Use>
void forEachSimulatedT(SimulationCache& cache, std::uint64_t seed, int count, int length, double rho, int lags,
                       Use use) {
  const double start = rho == 0 ? 1.0 : 1.0 / std::sqrt(1.0 - rho * rho);
  std::vector<double> scratch;
  const float* rows[kBatch];
  double stats[kBatch];
  for (int first = 0; first < count; first += kBatch) {
    const int lanes = std::min(kBatch, count - first);
    for (int l = 0; l < kBatch; ++l) rows[l] = cache.normalRow(seed, count, first + std::min(l, lanes - 1), length).data();
    ar1BatchMeanT(rows, length, rho, start, lags, stats, scratch);
    for (int l = 0; l < lanes; ++l) use(stats[l]);
  }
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
    const int size = std::min(kChunk, count - first);
    const double start = rho == 0 ? 1.0 : 1.0 / std::sqrt(1.0 - rho * rho);
    std::vector<double> scratch;
    const float* rows[kBatch];
    double stats[kBatch];
    for (int b = 0; b < size; b += kBatch) {
      const int lanes = std::min(kBatch, size - b);
      for (int l = 0; l < kBatch; ++l)
        rows[l] = cache.normalRow(seed, count, first + b + std::min(l, lanes - 1), length).data();
      ar1BatchMeanT(rows, length, rho, start, lags, stats, scratch);
      for (int l = 0; l < lanes; ++l) out[static_cast<std::size_t>(first + b + l)] = stats[l];
    }
  });
  return out;
}

}  // namespace oxby::stats
