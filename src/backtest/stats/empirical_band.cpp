#include "backtest/stats/empirical_band.h"

#include <algorithm>
#include <cmath>

namespace oxby::stats {

double quantileOfSorted(std::span<const double> sorted, double p) {
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const auto below = static_cast<std::size_t>(std::floor(h));
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (h - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

std::optional<Band> empiricalBand(std::span<const double> knownErrors, int most, int fewest) {
  const std::size_t count = std::min(knownErrors.size(), static_cast<std::size_t>(std::max(most, 0)));
  if (count == 0 || count < static_cast<std::size_t>(fewest)) return std::nullopt;
  std::vector<double> sorted(knownErrors.end() - static_cast<std::ptrdiff_t>(count), knownErrors.end());
  for (double e : sorted)
    if (!std::isfinite(e)) return std::nullopt;
  std::sort(sorted.begin(), sorted.end());
  return Band{quantileOfSorted(sorted, 0.10), quantileOfSorted(sorted, 0.90), quantileOfSorted(sorted, 0.025),
              quantileOfSorted(sorted, 0.975)};
}

std::optional<BandCoverage> bandCoverage(std::span<const DatedError> errors, const std::vector<bool>& counted, int most,
                                         int fewest) {
  int months = 0;
  int inside80 = 0;
  int inside95 = 0;
  std::vector<double> known;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (!counted.empty() && !counted[i]) continue;
    // The errors known at this forecast month, oldest first.
    known.clear();
    for (const DatedError& e : errors)
      if (e.knownFrom <= errors[i].forecastMonth) known.push_back(e.error);
    const std::optional<Band> band = empiricalBand(known, most, fewest);
    if (!band) continue;
    const double e = errors[i].error;
    ++months;
    inside80 += e >= band->low80 && e <= band->high80 ? 1 : 0;
    inside95 += e >= band->low95 && e <= band->high95 ? 1 : 0;
  }
  if (months == 0) return std::nullopt;
  return BandCoverage{months, static_cast<double>(inside80) / months, static_cast<double>(inside95) / months};
}

}  // namespace oxby::stats
