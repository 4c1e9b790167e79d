#include "backtest/stats/combination.h"

#include <cstddef>

namespace oxby::stats {

std::vector<double> discountedMspeWeights(const std::vector<std::vector<double>>& knownErrors, double theta) {
  const std::size_t count = knownErrors.size();
  std::vector<double> weights(count, count ? 1.0 / static_cast<double>(count) : 0.0);
  if (count == 0 || knownErrors.front().empty()) return weights;
  std::vector<double> phi(count, 0.0);
  std::size_t perfect = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Horner's rule from the oldest error: each later error discounts the earlier ones once more.
    for (double e : knownErrors[i]) phi[i] = theta * phi[i] + e * e;
    if (phi[i] == 0) ++perfect;
  }
  double total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    weights[i] = perfect ? (phi[i] == 0 ? 1.0 : 0.0) : 1.0 / phi[i];
    total += weights[i];
  }
  for (double& w : weights) w /= total;
  return weights;
}

}  // namespace oxby::stats
