#include <benchmark/benchmark.h>

#include "forecast/regression_models.h"
#include "support/reference_data.h"

namespace {

// One full forecast evaluation, twelve models, on the trend data set.
void evaluateModelsOnTrendData(benchmark::State& state) {
  oxby::ObservationTable table;
  const int n = 324;
  oxby::testing::fillReferenceData(table, oxby::testing::ReferenceData::kTrend, n);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&table);
    oxby::ForecastVector y = oxby::evaluateModels(table, n);
    benchmark::DoNotOptimize(y);
  }
}
BENCHMARK(evaluateModelsOnTrendData)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
