#include <benchmark/benchmark.h>

#include "backtest/run/monthly_history.h"
#include "backtest/run/walk_forward_refit.h"

namespace {

using namespace oxby::backtest;

const MonthlyHistory& wholeHistory() {
  static const HistoryLoad load = loadMonthlyCsv(OXBY_SOURCE_DIR "/data/source/us-monthly.csv");
  return load.history;
}

// One refit of the largest model (the one-year S&P 500 model, ten terms) on 240
// months, as the backtest makes it at each forecast month.
void refitOneModel(benchmark::State& state) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  const int n = terms.last();
  for (auto _ : state) {
    RefitFit fit = refitModel(terms, h, 3, n, RefitWindow{240});
    benchmark::DoNotOptimize(fit);
  }
}
BENCHMARK(refitOneModel)->Repetitions(10)->ReportAggregatesOnly(true);

// The same fit with its Newey-West standard errors, as the coefficients file shows it.
void refitOneModelWithErrors(benchmark::State& state) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  const int n = terms.last();
  for (auto _ : state) {
    RefitFit fit = refitWithErrors(terms, h, 3, n, RefitWindow{240});
    benchmark::DoNotOptimize(fit);
  }
}
BENCHMARK(refitOneModelWithErrors)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
