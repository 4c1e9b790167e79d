#include "backtest/stats/long_run_variance.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace oxby::stats {

double bartlettLongRunVariance(std::span<const double> x, int lags, double centre) {
  const auto n = static_cast<std::ptrdiff_t>(x.size());
  if (n == 0) return 0;
  const std::ptrdiff_t m = std::clamp<std::ptrdiff_t>(lags, 0, n - 1);
  // partial[t] = sum of the centred series before t.
  std::vector<double> partial(static_cast<std::size_t>(n) + 1, 0.0);
  for (std::ptrdiff_t t = 0; t < n; ++t) partial[t + 1] = partial[t] + (x[t] - centre);
  // Windows [k, k + m] for k = -m .. n - 1, cut to the series.
  double sum = 0;
  for (std::ptrdiff_t k = -m; k < n; ++k) {
    const double inside = partial[std::min(k + m + 1, n)] - partial[std::max<std::ptrdiff_t>(k, 0)];
    sum += inside * inside;
  }
  return sum / (static_cast<double>(n) * static_cast<double>(m + 1));
}

}  // namespace oxby::stats
