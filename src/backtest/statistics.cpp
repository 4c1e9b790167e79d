#include "backtest/statistics.h"

#include <cmath>
#include <cstddef>

namespace oxby::stats {

double bartlettWeight(int lag, int lags) {
  if (lag < 0) lag = -lag;
  if (lag > lags) return 0;
  return 1.0 - static_cast<double>(lag) / static_cast<double>(lags + 1);
}

double mean(std::span<const double> x) {
  if (x.empty()) return 0;
  double sum = 0;
  for (double v : x) sum += v;
  return sum / static_cast<double>(x.size());
}

namespace {

// The autocovariance at `lag` around the series mean `m`, worked out once by the caller.
double autocovarianceAround(std::span<const double> x, int lag, double m) {
  if (x.empty() || lag < 0 || static_cast<std::size_t>(lag) >= x.size()) return 0;
  const auto l = static_cast<std::size_t>(lag);
  double sum = 0;
  for (std::size_t t = l; t < x.size(); ++t) sum += (x[t] - m) * (x[t - l] - m);
  return sum / static_cast<double>(x.size());
}

// The Newey-West long-run variance from the series mean `m` and the autocovariance
// at lag 0, both worked out once by the caller.
double longRunVariance(std::span<const double> x, int lags, double m, double lag0) {
  double v = lag0;
  for (int j = 1; j <= lags; ++j) v += 2 * bartlettWeight(j, lags) * autocovarianceAround(x, j, m);
  return v;
}

}  // namespace

double autocovariance(std::span<const double> x, int lag) { return autocovarianceAround(x, lag, mean(x)); }

std::optional<double> neweyWestVariance(std::span<const double> x, int lags) {
  if (x.empty()) return std::nullopt;
  const double m = mean(x);
  return longRunVariance(x, lags, m, autocovarianceAround(x, 0, m));
}

double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

std::optional<ForecastComparison> dieboldMariano(std::span<const double> lossDifferences, int lags) {
  if (lossDifferences.size() < 2) return std::nullopt;
  for (double d : lossDifferences)
    if (!std::isfinite(d)) return std::nullopt;
  const double m = mean(lossDifferences);
  // Rounding can leave a tiny positive variance for differences that are all alike.
  const double scale = autocovarianceAround(lossDifferences, 0, m);
  const double v = longRunVariance(lossDifferences, lags, m, scale);
  if (!(v > 0) || !(scale > 0)) return std::nullopt;
  ForecastComparison c;
  c.meanDifference = m;
  c.t = c.meanDifference / std::sqrt(v / static_cast<double>(lossDifferences.size()));
  c.p = twoSidedNormalP(c.t);
  return c;
}

}  // namespace oxby::stats
