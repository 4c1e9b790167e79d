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

double autocovariance(std::span<const double> x, int lag) {
  if (x.empty() || lag < 0 || static_cast<std::size_t>(lag) >= x.size()) return 0;
  const double m = mean(x);
  const auto l = static_cast<std::size_t>(lag);
  double sum = 0;
  for (std::size_t t = l; t < x.size(); ++t) sum += (x[t] - m) * (x[t - l] - m);
  return sum / static_cast<double>(x.size());
}

std::optional<double> neweyWestVariance(std::span<const double> x, int lags) {
  if (x.empty()) return std::nullopt;
  double v = autocovariance(x, 0);
  for (int j = 1; j <= lags; ++j) v += 2 * bartlettWeight(j, lags) * autocovariance(x, j);
  return v;
}

double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

std::optional<ForecastComparison> dieboldMariano(std::span<const double> lossDifferences, int lags) {
  if (lossDifferences.size() < 2) return std::nullopt;
  for (double d : lossDifferences)
    if (!std::isfinite(d)) return std::nullopt;
  const std::optional<double> v = neweyWestVariance(lossDifferences, lags);
  // Rounding can leave a tiny positive variance for differences that are all alike.
  const double scale = autocovariance(lossDifferences, 0);
  if (!v || !(*v > 0) || !(scale > 0)) return std::nullopt;
  ForecastComparison c;
  c.meanDifference = mean(lossDifferences);
  c.t = c.meanDifference / std::sqrt(*v / static_cast<double>(lossDifferences.size()));
  c.p = twoSidedNormalP(c.t);
  return c;
}

}  // namespace oxby::stats
