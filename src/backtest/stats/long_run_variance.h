#pragma once

#include <span>

// The Bartlett long-run variance of a series, for any number of lags in time
// proportional to the series' length.
namespace oxby::stats {

// gamma_0 + 2 sum_{j=1..lags} (1 - j / (lags + 1)) gamma_j, the autocovariances
// gamma_j = (1/T) sum_{t>j} (x_t - m)(x_{t-j} - m) taken around `centre`.
//
// The Bartlett weights count how many windows of lags + 1 consecutive months hold
// both of two months, so the sum equals (1 / (T (lags + 1))) times the sum over every
// such window (those that run past either end included) of the squared sum of the
// centred series inside it: one pass over the partial sums, whatever the lags.
double bartlettLongRunVariance(std::span<const double> x, int lags, double centre);

}  // namespace oxby::stats

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace oxby::stats {

// The t statistic of a mean, mean / sqrt(V / T), V the Bartlett long-run variance
// with `lags` lags around the mean; NaN when V is not positive. `scratch` holds the
// partial sums, so the simulations that call this thousands of times allocate
// nothing after the first call.
template <typename Value>
double bartlettMeanT(const Value* x, int length, int lags, std::vector<double>& scratch) {
  if (length < 2) return std::numeric_limits<double>::quiet_NaN();
  const int m = std::clamp(lags, 0, length - 1);
  scratch.resize(static_cast<std::size_t>(length) + 1);
  double* partial = scratch.data();
  partial[0] = 0;
  for (int t = 0; t < length; ++t) partial[t + 1] = partial[t] + static_cast<double>(x[t]);
  const double mean = partial[length] / length;
  for (int t = 1; t <= length; ++t) partial[t] -= mean * t;
  double sum = 0;
  for (int k = -m; k < length; ++k) {
    const double inside = partial[std::min(k + m + 1, length)] - partial[std::max(k, 0)];
    sum += inside * inside;
  }
  const double variance = sum / (static_cast<double>(length) * (m + 1));
  if (!(variance > 0)) return std::numeric_limits<double>::quiet_NaN();
  return mean / std::sqrt(variance / length);
}

}  // namespace oxby::stats
