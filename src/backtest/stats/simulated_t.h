#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/random_draws.h"

namespace oxby::stats {

// Hands `use` the mean's t statistic (Bartlett, `lags` lags) of each of `count` AR(1)
// series of length `length`, autocorrelation rho, started from the stationary
// distribution; series r is made from row r of the normal pool of (`seed`, `count`).
// rho 0 gives independent normal series.
template <typename Use>
void forEachSimulatedT(std::uint64_t seed, int count, int length, double rho, int lags, Use use) {
  const double start = rho == 0 ? 1.0 : 1.0 / std::sqrt(1.0 - rho * rho);
  std::vector<double> scratch;
  const float* rows[kBatch];
  double stats[kBatch];
  for (int first = 0; first < count; first += kBatch) {
    const int lanes = std::min(kBatch, count - first);
    // The pool may grow on its first call; the rows are taken after it has.
    normalPoolRow(seed, count, first, length);
    for (int l = 0; l < kBatch; ++l) rows[l] = normalPoolRow(seed, count, first + std::min(l, lanes - 1), length).data();
    ar1BatchMeanT(rows, length, rho, start, lags, stats, scratch);
    for (int l = 0; l < lanes; ++l) use(stats[l]);
  }
}

}  // namespace oxby::stats
