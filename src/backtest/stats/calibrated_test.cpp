#include "backtest/stats/calibrated_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <vector>

#include "backtest/stats/ewc.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/test_size.h"

namespace oxby::stats {

namespace {

constexpr int kGridPoints = static_cast<int>(std::size(kAr1NullGrid));

const std::vector<double>& cosinesOf(SimulationCache& cache, int length, int count) {
  return cache.ewcCosines.get({length, count}, [&] { return ewcCosines(length, count); });
}

// The sorted t of kCalibratedDraws AR(1) series at grid point `point`, started from
// their stationary distribution; series r from row r of the pool of (kAr1NullSeed,
// kCalibratedDraws), made in chunks on the cache's threads, each writing its own places.
const std::vector<double>& ar1Null(SimulationCache& cache, int length, int count, int point) {
  return cache.ewcAr1Nulls.get({length, count, point}, [&] {
    const double rho = kAr1NullGrid[point];
    const std::vector<double>& cosines = cosinesOf(cache, length, count);
    std::vector<double> null(static_cast<std::size_t>(kCalibratedDraws));
    constexpr int kChunk = 100;
    cache.normalRow(kAr1NullSeed, kCalibratedDraws, 0, length);
    cache.workers().forEach(kCalibratedDraws / kChunk, [&](std::size_t c) {
      std::vector<double> x(static_cast<std::size_t>(length)), scratch;
      const double start = 1.0 / std::sqrt(1.0 - rho * rho);
      for (int r = static_cast<int>(c) * kChunk; r < static_cast<int>(c + 1) * kChunk; ++r) {
        const std::span<const float> e = cache.normalRow(kAr1NullSeed, kCalibratedDraws, r, length);
        x[0] = start * e[0];
        for (std::size_t t = 1; t < x.size(); ++t) x[t] = rho * x[t - 1] + e[t];
        const double t = ewcMeanT(x, cosines, count, scratch);
        null[static_cast<std::size_t>(r)] = std::isfinite(t) ? t : 0.0;
      }
    });
    std::sort(null.begin(), null.end());
    return null;
  });
}

// p-values of `stat` among sorted draws of its null.
NullPValues sharesOf(const std::vector<double>& sorted, double stat) {
  const double n = static_cast<double>(sorted.size());
  const auto atLeast = [&](double v) {
    return static_cast<double>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), v));
  };
  const auto atMost = [&](double v) {
    return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
  };
  const double size = std::fabs(stat);
  NullPValues p;
  p.twoSided = std::min(1.0, (atLeast(size) + atMost(-size)) / n);
  p.above = atLeast(stat) / n;
  p.below = atMost(stat) / n;
  return p;
}

NullPValues between(const NullPValues& low, const NullPValues& high, double weight) {
  const auto mix = [&](double a, double b) { return (1 - weight) * a + weight * b; };
  return {mix(low.twoSided, high.twoSided), mix(low.above, high.above), mix(low.below, high.below)};
}

NullPValues bootstrapPValues(SimulationCache& cache, std::span<const double> d, double mean, double stat, int count,
                             int block) {
  const int length = static_cast<int>(d.size());
  const std::vector<std::vector<int>>& resamples = cache.bootstrapResamples.get(
      {length, block}, [&] { return stationaryResamples(length, block, kCalibratedDraws, kBootstrapSeed); });
  const std::vector<double>& cosines = cosinesOf(cache, length, count);
  std::vector<double> resampled(d.size()), scratch, draws;
  draws.reserve(resamples.size());
  for (const std::vector<int>& indices : resamples) {
    for (std::size_t t = 0; t < d.size(); ++t) resampled[t] = d[static_cast<std::size_t>(indices[t])] - mean;
    const double t = ewcMeanT(resampled, cosines, count, scratch);
    draws.push_back(std::isfinite(t) ? t : 0.0);
  }
  std::sort(draws.begin(), draws.end());
  return sharesOf(draws, stat);
}

bool allFinite(std::span<const double> x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

double biasCorrectedAutocorrelation(double rho, int length) {
  return std::clamp(rho + (1 + 3 * rho) / length, -0.99, 0.99);
}

NullPValues ar1NullPValues(SimulationCache& cache, double stat, int length, int cosines, double rho) {
  rho = std::clamp(rho, kAr1NullGrid[0], kAr1NullGrid[kGridPoints - 1]);
  const int high = std::clamp(static_cast<int>(std::upper_bound(std::begin(kAr1NullGrid), std::end(kAr1NullGrid), rho) -
                                               std::begin(kAr1NullGrid)),
                              1, kGridPoints - 1);
  const int low = high - 1;
  const double weight = (rho - kAr1NullGrid[low]) / (kAr1NullGrid[high] - kAr1NullGrid[low]);
  const NullPValues below = sharesOf(ar1Null(cache, length, cosines, low), stat);
  if (weight <= 0) return below;
  return between(below, sharesOf(ar1Null(cache, length, cosines, high), stat), weight);
}

StricterNull CalibratedTest::stricter() const {
  return bootstrap.twoSided > ar1.twoSided ? StricterNull::bootstrap : StricterNull::ar1;
}

bool CalibratedTest::significantTwoSided() const {
  return !tooDependent && ar1.twoSided < kCalibratedLevel && bootstrap.twoSided < kCalibratedLevel;
}

bool CalibratedTest::significantAbove() const {
  return !tooDependent && ar1.above < kCalibratedLevel && bootstrap.above < kCalibratedLevel;
}

bool CalibratedTest::significantBelow() const {
  return !tooDependent && ar1.below < kCalibratedLevel && bootstrap.below < kCalibratedLevel;
}

std::optional<CalibratedTest> calibratedMeanTest(SimulationCache& cache, std::span<const double> d, int horizon) {
  if (d.size() < 8 || !allFinite(d)) return std::nullopt;
  const auto [least, most] = std::minmax_element(d.begin(), d.end());
  if (*least == *most) return std::nullopt;
  const int length = static_cast<int>(d.size());
  CalibratedTest test;
  test.cosines = ewcCosineCount(length, horizon);
  std::vector<double> scratch;
  test.stat = ewcMeanT(d, cosinesOf(cache, length, test.cosines), test.cosines, scratch);
  if (!std::isfinite(test.stat)) return std::nullopt;
  double sum = 0;
  for (double v : d) sum += v;
  test.mean = sum / length;
  test.rho = firstOrderAutocorrelation(d);
  test.rhoCorrected = biasCorrectedAutocorrelation(test.rho, length);
  test.block = stationaryBlockLength(length, horizon, test.rho);
  test.tooDependent = length < kFewestBootstrapBlocks * test.block;
  test.ar1 = ar1NullPValues(cache, test.stat, length, test.cosines, test.rhoCorrected);
  test.bootstrap = bootstrapPValues(cache, d, test.mean, test.stat, test.cosines, test.block);
  return test;
}

}  // namespace oxby::stats
