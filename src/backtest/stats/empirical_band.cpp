#include "backtest/stats/empirical_band.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace oxby::stats {

namespace {

constexpr std::size_t kFewestErrors = 40;

// Position (n - 1) q of the sorted errors, between its two neighbours.
double quantile(const std::vector<double>& sorted, double q) {
  const double position = static_cast<double>(sorted.size() - 1) * q;
  const auto below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  const double share = position - static_cast<double>(below);
  return sorted[below] + share * (sorted[above] - sorted[below]);
}

}  // namespace

std::optional<Band> empiricalBand(std::span<const double> knownErrors, int most) {
  if (most > 0 && knownErrors.size() > static_cast<std::size_t>(most)) knownErrors = knownErrors.last(static_cast<std::size_t>(most));
  if (knownErrors.size() < kFewestErrors) return std::nullopt;
  std::vector<double> sorted(knownErrors.begin(), knownErrors.end());
  for (double e : sorted)
    if (!std::isfinite(e)) return std::nullopt;
  std::sort(sorted.begin(), sorted.end());
  return Band{quantile(sorted, 0.10), quantile(sorted, 0.90), quantile(sorted, 0.025), quantile(sorted, 0.975)};
}

}  // namespace oxby::stats
