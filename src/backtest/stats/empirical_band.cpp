/*
 * Draws bands from past errors as sample quantiles and measures how often such bands held.
 * bandOfSorted reads the four quantiles; empiricalBand selects, checks and sorts the latest errors
 * for it, and bandLean asks which side of zero that band lies on. bandCoverage replays the
 * forecast months, sliding one sorted window while outcomes arrive in order and otherwise
 * collecting the known errors afresh for empiricalBand.
 */
#include "backtest/stats/empirical_band.h"

#include <algorithm>
#include <cmath>

namespace oxby::stats {

double quantileOfSorted(std::span<const double> sorted, double p) {
  // With 24 values and p = 0.10, h is 2.3, so the result lies 0.3 of the way from sorted[2] to
  // sorted[3].
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const auto below = static_cast<std::size_t>(std::floor(h));
  // At p = 1 or with a single value there is no next element to interpolate towards.
  if (below + 1 >= sorted.size()) return sorted.back();
  return sorted[below] + (h - static_cast<double>(below)) * (sorted[below + 1] - sorted[below]);
}

Band bandOfSorted(std::span<const double> sorted) {
  return Band{quantileOfSorted(sorted, 0.10), quantileOfSorted(sorted, 0.90), quantileOfSorted(sorted, 0.025),
              quantileOfSorted(sorted, 0.975)};
}

namespace {

bool inside(double e, double low, double high) { return e >= low && e <= high; }

}  // namespace

std::optional<Band> empiricalBand(std::span<const double> knownErrors, int most, int fewest) {
  const std::size_t count = std::min(knownErrors.size(), static_cast<std::size_t>(std::max(most, 0)));
  if (count == 0 || count < static_cast<std::size_t>(fewest)) return std::nullopt;
  std::vector<double> sorted(knownErrors.end() - static_cast<std::ptrdiff_t>(count), knownErrors.end());
  // Only the chosen window is checked, so an older value that is not finite does no harm. A NaN
  // inside it would break the ordering std::sort relies on.
  for (double e : sorted)
    if (!std::isfinite(e)) return std::nullopt;
  std::sort(sorted.begin(), sorted.end());
  return bandOfSorted(sorted);
}

std::optional<BandLean> bandLean(std::span<const double> knownErrors, int most, int fewest) {
  const std::optional<Band> band = empiricalBand(knownErrors, most, fewest);
  if (!band || (band->low80 <= 0 && band->high80 >= 0)) return std::nullopt;
  const bool above = band->low80 > 0;
  // A band exists only if most is at least 1, so the cast is sound and count is the size of the
  // window the band came from.
  const std::size_t count = std::min(knownErrors.size(), static_cast<std::size_t>(most));
  const auto window = knownErrors.last(count);
  // Errors of exactly zero are on neither side but stay in the divisor: 18 above, 2 zero and 4
  // below give 18 / 24 = 0.75.
  const auto onSide = std::count_if(window.begin(), window.end(), [&](double e) { return above ? e > 0 : e < 0; });
  return BandLean{above, static_cast<double>(onSide) / static_cast<double>(count)};
}

std::optional<BandCoverage> bandCoverage(std::span<const DatedError> errors, const std::vector<bool>& counted, int most,
                                         int fewest) {
  // When outcomes become known in the order the forecasts were made (a fixed
  // horizon), the errors known at each month are a growing run from the first, and
  // the band's errors a window sliding along it, kept sorted as it goes.
  bool inOrder = true;
  for (std::size_t i = 1; i < errors.size(); ++i) {
    if (errors[i].knownFrom < errors[i - 1].knownFrom || errors[i].forecastMonth < errors[i - 1].forecastMonth)
      inOrder = false;
  }
  // A value that is not finite cannot be placed in the sorted window, so the slower path runs and
  // empiricalBand refuses each window that holds one.
  for (const DatedError& e : errors)
    if (!std::isfinite(e.error)) inOrder = false;
  const std::size_t window = static_cast<std::size_t>(std::max(most, 0));
  int months = 0;
  int inside80 = 0;
  int inside95 = 0;
  std::vector<double> sorted;
  std::vector<double> known;
  std::size_t next = 0;  // errors before this one are in the window or have left it
  for (std::size_t i = 0; i < errors.size(); ++i) {
    std::optional<Band> band;
    if (inOrder) {
      for (; next < errors.size() && errors[next].knownFrom <= errors[i].forecastMonth; ++next) {
        sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), errors[next].error), errors[next].error);
        if (sorted.size() > window) {
          // The new error is already in, so the one that leaves is `window` places before it: with
          // a window of 3, adding errors[3] drops errors[0]. Erasing any equal value does the
          // same.
          sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), errors[next - window].error));
        }
      }
      // The test comes after the window has moved, so errors that become known in an uncounted
      // month still serve later bands.
      if (!counted.empty() && !counted[i]) continue;
      if (!sorted.empty() && sorted.size() >= static_cast<std::size_t>(fewest)) band = bandOfSorted(sorted);
    } else {
      if (!counted.empty() && !counted[i]) continue;
      known.clear();
      for (const DatedError& e : errors)
        if (e.knownFrom <= errors[i].forecastMonth) known.push_back(e.error);
      band = empiricalBand(known, most, fewest);
    }
    if (!band) continue;
    const double e = errors[i].error;
    ++months;
    inside80 += inside(e, band->low80, band->high80) ? 1 : 0;
    inside95 += inside(e, band->low95, band->high95) ? 1 : 0;
  }
  if (months == 0) return std::nullopt;
  return BandCoverage{months, static_cast<double>(inside80) / months, static_cast<double>(inside95) / months};
}

}  // namespace oxby::stats
