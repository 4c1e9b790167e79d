#include "backtest/stats/clark_west.h"

#include <cstddef>
#include <vector>

namespace oxby::stats {

std::vector<double> clarkWestSeries(std::span<const double> modelErrors, std::span<const double> baselineErrors,
                                    std::span<const double> modelForecasts, std::span<const double> baselineForecasts) {
  const std::size_t n = modelErrors.size();
  if (baselineErrors.size() != n || modelForecasts.size() != n || baselineForecasts.size() != n) return {};
  std::vector<double> adjusted(n);
  for (std::size_t t = 0; t < n; ++t) {
    const double gap = baselineForecasts[t] - modelForecasts[t];
    adjusted[t] = baselineErrors[t] * baselineErrors[t] - (modelErrors[t] * modelErrors[t] - gap * gap);
  }
  return adjusted;
}

std::optional<MeanTest> clarkWest(SimulationCache& cache, std::span<const double> modelErrors, std::span<const double> baselineErrors,
                                  std::span<const double> modelForecasts, std::span<const double> baselineForecasts,
                                  int horizon) {
  const std::size_t n = modelErrors.size();
  if (baselineErrors.size() != n || modelForecasts.size() != n || baselineForecasts.size() != n) return std::nullopt;
  return primaryMeanTest(cache, clarkWestSeries(modelErrors, baselineErrors, modelForecasts, baselineForecasts), horizon);
}

}  // namespace oxby::stats
