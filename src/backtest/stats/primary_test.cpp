#include "backtest/stats/primary_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/null_share.h"
#include "backtest/stats/simulated_t.h"

namespace oxby::stats {

namespace {

// |t| of the mean of kNullDraws independent standard normal series of length T,
// Bartlett with M lags, sorted. The statistic is odd in the series, so its null is
// symmetric and |t| carries all of it.
const std::vector<double>& fixedBNull(int length, int bandwidth) {
  // Kept for the run: a backtest asks for the same few (T, M) hundreds of times.
  static std::map<std::pair<int, int>, std::vector<double>> cache;
  std::vector<double>& null = cache[{length, bandwidth}];
  if (!null.empty()) return null;
  null.reserve(kNullDraws);
  forEachSimulatedT(kNullSeed, kNullDraws, length, 0.0, bandwidth, [&](double t) { null.push_back(std::fabs(t)); });
  std::sort(null.begin(), null.end());
  return null;
}

bool allFinite(std::span<const double> x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

int primaryBandwidth(int length, int horizon) {
  const int proportional = static_cast<int>(std::ceil(kFixedB * length));
  return std::clamp(std::max(horizon - 1, proportional), 0, std::max(length - 1, 0));
}

MeanTest fixedBPValues(double stat, int length, int bandwidth) {
  MeanTest test;
  test.stat = stat;
  test.bandwidth = bandwidth;
  test.pTwoSided = nullShare(fixedBNull(length, bandwidth), stat);
  const double tail = test.pTwoSided / 2;
  test.pOneSidedAbove = stat > 0 ? tail : 1 - tail;
  test.pOneSidedBelow = stat < 0 ? tail : 1 - tail;
  return test;
}

double fixedBCriticalValue(int length, int bandwidth) {
  return nullCritical(fixedBNull(length, bandwidth));
}

std::optional<MeanTest> primaryMeanTest(std::span<const double> d, int horizon) {
  if (d.size() < 8 || !allFinite(d)) return std::nullopt;
  const auto [low, high] = std::minmax_element(d.begin(), d.end());
  if (*low == *high) return std::nullopt;
  const int length = static_cast<int>(d.size());
  const int bandwidth = primaryBandwidth(length, horizon);
  std::vector<double> scratch;
  const double stat = bartlettMeanT(d.data(), length, bandwidth, scratch);
  if (!std::isfinite(stat)) return std::nullopt;
  MeanTest test = fixedBPValues(stat, length, bandwidth);
  double sum = 0;
  for (double v : d) sum += v;
  test.mean = sum / length;
  return test;
}

}  // namespace oxby::stats
