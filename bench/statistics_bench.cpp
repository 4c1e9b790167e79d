#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "backtest/stats/calibrated_test.h"
#include "backtest/stats/clark_west.h"
#include "backtest/stats/ewc.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"
#include "backtest/stats/workers.h"
#include "backtest/stats/newey_west_reference.h"
#include "support/simulations.h"
#include "support/two_column_design.h"

namespace {

using namespace oxby::stats;

// A loss difference as persistent as the backtest's: an AR(1) with autocorrelation 0.9.
std::vector<double> persistentSeries(int n, std::uint64_t seed) {
  NormalDraws draws(seed);
  std::vector<double> x(static_cast<std::size_t>(n));
  x[0] = draws.next() / std::sqrt(1 - 0.81);
  for (std::size_t t = 1; t < x.size(); ++t) x[t] = 0.9 * x[t - 1] + draws.next();
  return x;
}

// One comparison's measured size (1,000 AR(1) nulls, 431 months, one-year horizon),
// as the backtest makes it for every score; the normal draws and the fixed-b null
// are made on the first call and kept, as in a run.
void sizeSimulationOneComparison(benchmark::State& state) {
  const std::vector<double> d = persistentSeries(431, 1);
  for (auto _ : state) benchmark::DoNotOptimize(measuredSize(oxby::testing::simulations(), d, 12));
}
BENCHMARK(sizeSimulationOneComparison)->Repetitions(10)->ReportAggregatesOnly(true);

// The same for the Newey-West h - 1 test.
void sizeSimulationNeweyWest(benchmark::State& state) {
  const std::vector<double> d = persistentSeries(431, 1);
  for (auto _ : state) benchmark::DoNotOptimize(oxby::testing::measuredSizeNeweyWest(d, 12));
}
BENCHMARK(sizeSimulationNeweyWest)->Repetitions(10)->ReportAggregatesOnly(true);

// The EWC t of one 431-month series at 3 months (23 cosines), the cosines made anew.
void ewcTOneSeries(benchmark::State& state) {
  const std::vector<double> d = persistentSeries(431, 1);
  for (auto _ : state) benchmark::DoNotOptimize(ewcMeanT(d, ewcCosineCount(431, 3)));
}
BENCHMARK(ewcTOneSeries)->Repetitions(10)->ReportAggregatesOnly(true);

// One refit's Clark-West tests at 3 months as a run makes them: against its
// prevailing mean and no change, over the fitted months (228), the months after them
// (431) and all (659), on a design of an intercept and one term over 904 pair months
// fitted on 240 pairs, their 2,000 null draws shared; the normal draws made on the
// first call and kept. A model's own terms add to the forecasts' part in proportion
// (the S&P 500's 1-year model has eleven columns).
void clarkWestOneRefit(benchmark::State& state) {
  const std::vector<double> term = persistentSeries(904, 2);
  const RefitDesign design = oxby::testing::twoColumnDesign(term, 240, 3);
  std::vector<NestedComparison> comparisons;
  std::vector<std::vector<double>> adjusted;
  const std::pair<std::size_t, std::size_t> periods[] = {{242, 470}, {470, 901}, {242, 901}};
  for (const auto& [from, to] : periods)
    for (bool againstMean : {true, false}) {
      NestedComparison c;
      c.againstMean = againstMean;
      for (std::size_t n = from; n < to; ++n) {
        c.months.push_back(n);
        c.scales.push_back(100.0);
      }
      comparisons.push_back(c);
      adjusted.push_back(persistentSeries(static_cast<int>(c.months.size()), 3));
    }
  for (auto _ : state)
    benchmark::DoNotOptimize(clarkWestTests(oxby::testing::simulations(), design, comparisons, adjusted));
}
BENCHMARK(clarkWestOneRefit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// The persistent series moved so that its EWC t at 3 months is about k.
std::vector<double> seriesWithT(double k) {
  std::vector<double> d = persistentSeries(431, 1);
  double mean = 0;
  for (double v : d) mean += v / 431;
  const double se = std::sqrt(ewcLongRunVariance(d, ewcCosineCount(431, 3)) / 431);
  for (double& v : d) v += k * se - mean;
  return d;
}

// One comparison's calibrated test at 3 months with its two nulls: the AR(1) null's
// grid points and the bootstrap's resamples made on the first call and kept, as in a
// run, so this is what each further comparison of that length costs (chiefly its
// resamples). A t of about 0.5 leaves every p far above 5 % after the first 400
// resamples, and the bootstrap stops there; a t of about 2.5 puts p near 5 %, and it
// takes all 2,000.
void calibratedTestOneComparison(benchmark::State& state) {
  const std::vector<double> d = seriesWithT(static_cast<double>(state.range(0)) / 10);
  for (auto _ : state) benchmark::DoNotOptimize(calibratedMeanTest(oxby::testing::simulations(), d, 3));
}
BENCHMARK(calibratedTestOneComparison)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The bootstrap's t of one 431-month series at 23 cosines under 2,000 resamples of
// mean block length 20, the resamples and their angles made once: the bootstrap's
// kernel alone.
void bootstrapTs(benchmark::State& state) {
  const std::vector<double> d = seriesWithT(0);
  std::vector<std::vector<ResampleStretch>> resamples;
  for (int r = 0; r < kCalibratedDraws; ++r) resamples.push_back(sharedStationaryResample(431, 20, r));
  const std::vector<double> shifts = ewcShiftTable(431, 23);
  for (auto _ : state) benchmark::DoNotOptimize(resampledEwcTs(d, resamples, 23, shifts));
}
BENCHMARK(bootstrapTs)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// One point of the AR(1) null's grid made from nothing (2,000 series of 431 months,
// 23 cosines), on one thread: the cost of a grid point the run has not yet asked for.
void calibratedAr1NullOnePoint(benchmark::State& state) {
  const std::vector<double> d = persistentSeries(431, 1);
  for (auto _ : state) {
    SimulationCache cache(1);
    benchmark::DoNotOptimize(ar1NullPValues(cache, 2.0, 431, 23, 0.9));
  }
}
BENCHMARK(calibratedAr1NullOnePoint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The model confidence set of one target, horizon, period and loss: twelve
// candidates, 431 months, 1,000 stationary-bootstrap resamples.
void confidenceSetOneTarget(benchmark::State& state) {
  std::vector<std::vector<double>> losses;
  const std::vector<double> common = persistentSeries(431, 2);
  for (int i = 0; i < 12; ++i) {
    std::vector<double> l = persistentSeries(431, 10 + static_cast<std::uint64_t>(i));
    for (std::size_t t = 0; t < l.size(); ++t) l[t] = std::fabs(common[t] + 0.3 * l[t] + 0.02 * i);
    losses.push_back(l);
  }
  for (auto _ : state) benchmark::DoNotOptimize(modelConfidenceSet(losses, 12));
}
BENCHMARK(confidenceSetOneTarget)->Repetitions(10)->ReportAggregatesOnly(true);

// One refitted model's coefficient tests and their measured size: 240 months, ten
// terms, each simulation 1,000 outcomes.
void coefficientTestsOneModel(benchmark::State& state) {
  Regression r;
  r.y = persistentSeries(240, 3);
  r.columns.push_back(std::vector<double>(240, 1.0));
  for (int j = 0; j < 10; ++j) r.columns.push_back(persistentSeries(240, 100 + static_cast<std::uint64_t>(j)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(primaryCoefficientTests(oxby::testing::simulations(), r, 12));
    benchmark::DoNotOptimize(measuredCoefficientSize(oxby::testing::simulations(), r, 12));
  }
}
BENCHMARK(coefficientTestsOneModel)->Repetitions(5)->ReportAggregatesOnly(true);

// The measured sizes of 48 comparisons of one length, as a run scores them: on one
// thread and on the threads given (the argument), the nulls made beforehand.
void sizeSimulationsSideBySide(benchmark::State& state) {
  std::vector<std::vector<double>> series;
  for (int i = 0; i < 48; ++i) series.push_back(persistentSeries(431, 200 + static_cast<std::uint64_t>(i)));
  SimulationCache& cache = oxby::testing::simulations();
  benchmark::DoNotOptimize(measuredSize(cache, series.front(), 12));
  const Workers workers(static_cast<int>(state.range(0)));
  std::vector<double> sizes(series.size());
  for (auto _ : state) {
    workers.forEach(series.size(), [&](std::size_t i) { sizes[i] = measuredSize(cache, series[i], 12); });
    benchmark::DoNotOptimize(sizes.data());
  }
}
BENCHMARK(sizeSimulationsSideBySide)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
