/*
 * Measures how often the fixed-b test rejects on simulated series with no effect. The series'
 * length and horizon give the bandwidth and critical value, its autocorrelation shapes the
 * simulated series, and the share of |t| beyond the critical value is the size.
 */
#include "backtest/stats/test_size.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "backtest/stats/simulated_t.h"

namespace oxby::stats {

namespace {

constexpr double kMostAutocorrelation = 0.99;

// Share of AR(1) nulls with d's first-order autocorrelation whose |t| (Bartlett,
// `lags` lags) exceeds `critical`.
double rejectionRate(SimulationCache& cache, std::span<const double> d, int lags, double critical, int replications,
                     std::uint64_t seed) {
  const int length = static_cast<int>(d.size());
  if (length < 8 || replications < 1) return std::numeric_limits<double>::quiet_NaN();
  int rejections = 0;
  // The count is the seed's partner in the pool key, so another number of replications reads
  // another pool.
  forEachSimulatedT(cache, seed, replications, length, firstOrderAutocorrelation(d), lags, [&](double t) {
    if (std::fabs(t) > critical) ++rejections;
  });
  return static_cast<double>(rejections) / replications;
}

}  // namespace

double firstOrderAutocorrelation(std::span<const double> x) {
  if (x.size() < 2) return 0;
  double mean = 0;
  for (double v : x) mean += v;
  mean /= static_cast<double>(x.size());
  double lag0 = 0, lag1 = 0;
  for (std::size_t t = 0; t < x.size(); ++t) {
    lag0 += (x[t] - mean) * (x[t] - mean);
    if (t > 0) lag1 += (x[t] - mean) * (x[t - 1] - mean);
  }
  // Written as a negation so that a NaN sum also gives 0.
  if (!(lag0 > 0)) return 0;
  // The simulation divides by sqrt(1 - rho^2), which is 0 at rho = 1; at 0.99 the starting scale
  // is about 7.1.
  return std::clamp(lag1 / lag0, -kMostAutocorrelation, kMostAutocorrelation);
}

double measuredSize(SimulationCache& cache, std::span<const double> d, int horizon, int replications,
                    std::uint64_t seed) {
  const int length = static_cast<int>(d.size());
  if (length < 8) return std::numeric_limits<double>::quiet_NaN();
  // For 240 months and horizon 12 this is max(11, 120) = 120 lags.
  const int bandwidth = primaryBandwidth(length, horizon);
  return rejectionRate(cache, d, bandwidth, fixedBCriticalValue(cache, length, bandwidth), replications, seed);
}

// A NaN size fails both comparisons, so a series too short to measure does not hold.
bool sizeHolds(double size) { return size >= kSizeLow && size <= kSizeHigh; }

}  // namespace oxby::stats
