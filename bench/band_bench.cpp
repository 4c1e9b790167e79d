#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "backtest/stats/band_tests.h"
#include "backtest/stats/conformal_band.h"
#include "backtest/stats/random_draws.h"

namespace {

using namespace oxby::stats;

// A 1-year forecast's errors over 63 years: sums of 12 monthly shocks, each known
// 12 months after its forecast, the last 431 scored.
std::vector<DatedError> yearAheadErrors() {
  NormalDraws draws(29);
  std::vector<double> shocks(760);
  for (double& s : shocks) s = draws.next();
  std::vector<DatedError> errors;
  for (int k = 0; k + 12 <= static_cast<int>(shocks.size()); ++k) {
    double sum = 0;
    for (int j = 0; j < 12; ++j) sum += shocks[static_cast<std::size_t>(k + j)];
    errors.push_back({k, k + 12, sum});
  }
  return errors;
}

std::vector<bool> lastScored(std::size_t n, std::size_t scored) {
  std::vector<bool> counted(n);
  for (std::size_t i = n - scored; i < n; ++i) counted[i] = true;
  return counted;
}

// The calibrated bands of one forecast, month by month, as the outlook makes them for
// each of its rows.
void calibratedBandsOneForecast(benchmark::State& state) {
  const std::vector<DatedError> errors = yearAheadErrors();
  const std::vector<bool> counted = lastScored(errors.size(), 431);
  for (auto _ : state) benchmark::DoNotOptimize(conformalBands(errors, errors.back().knownFrom, counted));
}
BENCHMARK(calibratedBandsOneForecast)->Repetitions(5)->ReportAggregatesOnly(true);

// The tests of one band's record: the hit rates by the primary test and the PIT's F.
void bandTestsOneForecast(benchmark::State& state) {
  const std::vector<DatedError> errors = yearAheadErrors();
  const ConformalRecord record = conformalBands(errors, errors.back().knownFrom, lastScored(errors.size(), 431), 0.0);
  SimulationCache cache;
  for (auto _ : state) benchmark::DoNotOptimize(bandTests(cache, record.hits, 12));
}
BENCHMARK(bandTestsOneForecast)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
