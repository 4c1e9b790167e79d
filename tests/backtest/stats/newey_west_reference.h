#pragma once

// The long-run variance by its definition and the old Newey-West test's false-alarm
// rate: what the program's own figures are checked against, and the test the primary
// test replaced, kept here to show why.
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "backtest/stats/distributions.h"
#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/simulated_t.h"
#include "backtest/stats/test_size.h"
#include "support/simulations.h"

namespace oxby::testing {

inline double meanOf(std::span<const double> x) {
  double sum = 0;
  for (double v : x) sum += v;
  return x.empty() ? 0 : sum / static_cast<double>(x.size());
}

// (1/T) sum over t > lag of (x[t] - mean)(x[t - lag] - mean).
inline double autocovariance(std::span<const double> x, int lag) {
  if (x.empty() || lag < 0 || static_cast<std::size_t>(lag) >= x.size()) return 0;
  const double m = meanOf(x);
  const auto l = static_cast<std::size_t>(lag);
  double sum = 0;
  for (std::size_t t = l; t < x.size(); ++t) sum += (x[t] - m) * (x[t - l] - m);
  return sum / static_cast<double>(x.size());
}

// The autocovariance at lag 0 plus twice the Bartlett-weighted ones at lags 1 to `lags`.
inline std::optional<double> neweyWestVariance(std::span<const double> x, int lags) {
  if (x.empty()) return std::nullopt;
  double v = autocovariance(x, 0);
  for (int j = 1; j <= lags; ++j) v += 2 * stats::bartlettWeight(j, lags) * autocovariance(x, j);
  return v;
}

// How often the Newey-West t with h - 1 lags read against +-1.96 says "significant"
// on the AR(1) nulls the primary test's size is measured on.
inline double measuredSizeNeweyWest(std::span<const double> d, int horizon, int replications = stats::kSizeReplications,
                                    std::uint64_t seed = stats::kSizeSeed) {
  const int length = static_cast<int>(d.size());
  if (length < 8 || replications < 1) return std::nan("");
  const double critical = stats::normalQuantile(0.975);
  int rejections = 0;
  stats::forEachSimulatedT(oxby::testing::simulations(), seed, replications, length, stats::firstOrderAutocorrelation(d), horizon - 1, [&](double t) {
    if (std::fabs(t) > critical) ++rejections;
  });
  return static_cast<double>(rejections) / replications;
}

}  // namespace oxby::testing
