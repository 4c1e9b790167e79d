#include "backtest/stats/primary_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/null_share.h"
#include "backtest/stats/simulated_t.h"

namespace oxby::stats {

namespace {

// |t| of the mean of kNullDraws independent standard normal series of length T,
// Bartlett with M lags, sorted. The statistic is odd in the series, so its null is
// symmetric and |t| carries all of it.
// Kept for the run: a backtest asks for the same few (T, M) hundreds of times.
const std::vector<double>& fixedBNull(SimulationCache& cache, int length, int bandwidth) {
  return cache.fixedBNulls.get({length, bandwidth}, [&] {
    std::vector<double> null = simulatedTs(cache, kNullSeed, kNullDraws, length, 0.0, bandwidth);
    for (double& t : null) t = std::fabs(t);
    std::sort(null.begin(), null.end());
    return null;
  });
}

bool allFinite(std::span<const double> x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

int primaryBandwidth(int length, int horizon) {
  const int proportional = static_cast<int>(std::ceil(kFixedB * length));
  return std::clamp(std::max(horizon - 1, proportional), 0, std::max(length - 1, 0));
}

MeanTest fixedBPValues(SimulationCache& cache, double stat, int length, int bandwidth) {
  MeanTest test;
  test.stat = stat;
  test.bandwidth = bandwidth;
  test.pTwoSided = nullShare(fixedBNull(cache, length, bandwidth), stat);
  const double tail = test.pTwoSided / 2;
  test.pOneSidedAbove = stat > 0 ? tail : 1 - tail;
  test.pOneSidedBelow = stat < 0 ? tail : 1 - tail;
  return test;
}

double fixedBCriticalValue(SimulationCache& cache, int length, int bandwidth) {
  return nullCritical(fixedBNull(cache, length, bandwidth));
}

std::optional<MeanTest> primaryMeanTest(SimulationCache& cache, std::span<const double> d, int horizon) {
  if (d.size() < 8 || !allFinite(d)) return std::nullopt;
  const auto [low, high] = std::minmax_element(d.begin(), d.end());
  if (*low == *high) return std::nullopt;
  const int length = static_cast<int>(d.size());
  const int bandwidth = primaryBandwidth(length, horizon);
  std::vector<double> scratch;
  const double stat = bartlettMeanT(d.data(), length, bandwidth, scratch);
  if (!std::isfinite(stat)) return std::nullopt;
  MeanTest test = fixedBPValues(cache, stat, length, bandwidth);
  double sum = 0;
  for (double v : d) sum += v;
  test.mean = sum / length;
  return test;
}

}  // namespace oxby::stats
