/*
 * Tests whether two return series have the same Sharpe ratio. One pass gathers the first and
 * second moments, which give the difference of the ratios; the gradient of that difference then
 * weights each month's returns and their squares into a single series. The long-run variance of
 * that series, divided by the number of months, gives the standard error and a normal p-value.
 */
#include "backtest/stats/sharpe_difference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "backtest/stats/distributions.h"
#include "backtest/stats/long_run_variance.h"

namespace oxby::stats {

int sharpeBandwidth(int length) {
  if (length < 1) return 0;
  // 100 months give 4 lags; 240 give 4.86, cut to 4.
  return static_cast<int>(std::floor(4.0 * std::pow(length / 100.0, 2.0 / 9.0)));
}

std::optional<SharpeDifference> sharpeDifference(std::span<const double> r1, std::span<const double> r2) {
  const std::size_t n = r1.size();
  if (r2.size() != n || n < 8) return std::nullopt;
  double mu1 = 0, mu2 = 0, g1 = 0, g2 = 0;
  for (std::size_t t = 0; t < n; ++t) {
    if (!std::isfinite(r1[t]) || !std::isfinite(r2[t])) return std::nullopt;
    mu1 += r1[t];
    mu2 += r2[t];
    g1 += r1[t] * r1[t];
    g2 += r2[t] * r2[t];
  }
  const double count = static_cast<double>(n);
  mu1 /= count, mu2 /= count, g1 /= count, g2 /= count;
  const double v1 = g1 - mu1 * mu1, v2 = g2 - mu2 * mu2;
  // Both variances are divisors below, so zero, or a value that rounding took under zero, ends
  // here.
  if (!(v1 > 0) || !(v2 > 0)) return std::nullopt;
  // The gradient of mu1/sqrt(g1 - mu1^2) - mu2/sqrt(g2 - mu2^2) in (mu1, mu2, g1, g2).
  const double grad[4] = {g1 / std::pow(v1, 1.5), -g2 / std::pow(v2, 1.5), -mu1 / (2 * std::pow(v1, 1.5)),
                          mu2 / (2 * std::pow(v2, 1.5))};
  // grad' Psi grad is the long-run variance of the one series grad' (r1, r2, r1^2, r2^2).
  std::vector<double> z(n);
  double zMean = 0;
  for (std::size_t t = 0; t < n; ++t) {
    z[t] = grad[0] * r1[t] + grad[1] * r2[t] + grad[2] * r1[t] * r1[t] + grad[3] * r2[t] * r2[t];
    zMean += z[t];
  }
  zMean /= count;
  const double variance = bartlettLongRunVariance(z, sharpeBandwidth(static_cast<int>(n)), zMean);
  SharpeDifference s;
  s.difference = mu1 / std::sqrt(v1) - mu2 / std::sqrt(v2);
  s.se = std::sqrt(std::max(variance, 0.0) / count);
  // A zero error would divide the difference by zero in the p-value.
  if (!(s.se > 0)) return std::nullopt;
  s.p = 2 * normalCdf(-std::fabs(s.difference / s.se));
  return s;
}

}  // namespace oxby::stats
