/*
 * Turns monthly returns into a yearly certainty equivalent, and an expected excess return with its
 * variance into a bounded equity weight.
 */
#include "backtest/stats/certainty_equivalent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxby::stats {

double certaintyEquivalentReturn(std::span<const double> monthlyReturns, double riskAversion) {
  if (monthlyReturns.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto n = static_cast<double>(monthlyReturns.size());
  double mean = 0;
  for (double r : monthlyReturns) mean += r;
  mean /= n;
  double variance = 0;
  for (double r : monthlyReturns) variance += (r - mean) * (r - mean);
  variance /= n;
  // A mean of 0.01 and a variance of 0.0016 at aversion 3 give 1200 x 0.0076 = 9.12.
  return 100.0 * 12.0 * (mean - riskAversion / 2.0 * variance);
}

double meanVarianceEquityWeight(double expectedExcess, double variance, double riskAversion, double low, double high) {
  // The negated comparison also catches a NaN risk aversion; this 0 skips the clamp, so it can lie
  // below `low`.
  if (!std::isfinite(expectedExcess) || !std::isfinite(variance) || !(variance > 0) || !(riskAversion > 0)) return 0;
  return std::clamp(expectedExcess / (riskAversion * variance), low, high);
}

}  // namespace oxby::stats
