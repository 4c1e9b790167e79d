/*
 * Tests whether a series of loss differences has a mean other than zero. dieboldMariano screens
 * the series and takes its t from bartlettMeanT. hlnDieboldMariano starts from that result, scales
 * t by hlnFactor and reads it against Student t, so what the first refuses the second refuses too.
 */
#include "backtest/stats/diebold_mariano.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "backtest/stats/distributions.h"
#include "backtest/stats/long_run_variance.h"

namespace oxby::stats {

std::optional<ForecastComparison> dieboldMariano(std::span<const double> d, int horizon) {
  if (d.size() < 2 || !std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  const auto [low, high] = std::minmax_element(d.begin(), d.end());
  if (*low == *high) return std::nullopt;
  const int length = static_cast<int>(d.size());
  std::vector<double> scratch;
  const double t = bartlettMeanT(d.data(), length, std::max(horizon - 1, 0), scratch);
  if (!std::isfinite(t)) return std::nullopt;
  ForecastComparison c;
  for (double v : d) c.meanDifference += v;
  c.meanDifference /= length;
  c.t = t;
  c.p = twoSidedNormalP(t);
  return c;
}

double hlnFactor(int T, int horizon) {
  if (T < 1) return std::numeric_limits<double>::quiet_NaN();
  const double t = T, h = horizon;
  // The share equals (T - h)(T - h + 1) / T^2. T = 120 and h = 12 give 0.8175, a factor of about
  // 0.904; T = h gives 0 and so NaN.
  const double share = (t + 1 - 2 * h + h * (h - 1) / t) / t;
  return share > 0 ? std::sqrt(share) : std::numeric_limits<double>::quiet_NaN();
}

std::optional<MeanTest> hlnDieboldMariano(std::span<const double> d, int horizon) {
  const std::optional<ForecastComparison> dm = dieboldMariano(d, horizon);
  if (!dm) return std::nullopt;
  const int length = static_cast<int>(d.size());
  const double factor = hlnFactor(length, horizon);
  if (!std::isfinite(factor)) return std::nullopt;
  MeanTest test;
  test.mean = dm->meanDifference;
  test.stat = dm->t * factor;
  test.bandwidth = std::clamp(horizon - 1, 0, length - 1);
  const double df = length - 1;
  test.pOneSidedBelow = studentTCdf(test.stat, df);
  // The upper tail is read as the lower tail of the negated statistic, which keeps small p-values
  // that 1 - cdf would round away.
  test.pOneSidedAbove = studentTCdf(-test.stat, df);
  test.pTwoSided = 2 * studentTCdf(-std::fabs(test.stat), df);
  return test;
}

}  // namespace oxby::stats
