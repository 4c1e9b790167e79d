#include "backtest/stats/primary_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "backtest/stats/calibrated_test.h"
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
  const std::optional<CalibratedTest> calibrated = calibratedMeanTest(cache, d, horizon);
  if (!calibrated) return std::nullopt;
  const CalibratedTest& c = *calibrated;
  MeanTest test;
  test.mean = c.mean;
  test.stat = c.stat;
  test.bandwidth = c.cosines;
  test.pTwoSided = std::max(c.ar1.twoSided, c.bootstrap.twoSided);
  test.pOneSidedAbove = std::max(c.ar1.above, c.bootstrap.above);
  test.pOneSidedBelow = std::max(c.ar1.below, c.bootstrap.below);
  test.pTwoSidedAr1 = c.ar1.twoSided;
  test.pTwoSidedBootstrap = c.bootstrap.twoSided;
  test.pOneSidedAboveAr1 = c.ar1.above;
  test.pOneSidedAboveBootstrap = c.bootstrap.above;
  test.bootstrapStricter = c.stricter() == StricterNull::bootstrap;
  test.tooDependent = c.tooDependent;
  return test;
}

}  // namespace oxby::stats
