#include <benchmark/benchmark.h>

#include <filesystem>

#include "backtest/run/backtest_run.h"
#include "backtest/judge/outlook.h"
#include "backtest/write/outlook_files.h"

namespace {

// What the outlook adds to a whole-table run: today's forecasts, the bands of every
// forecast from its errors and their coverage month by month, the file, the table and
// the page's part with its fan charts. The backtest itself runs once, outside the loop.
void outlookOfTheWholeTable(benchmark::State& state) {
  using namespace oxby::backtest;
  const HistoryLoad load = loadHistory(std::filesystem::path(OXBY_SOURCE_DIR) / "data/source/us-monthly.csv");
  if (!load.ok()) {
    state.SkipWithError(load.error.c_str());
    return;
  }
  const ModelHooks models = programModels();
  const BacktestResult result = runBacktest(load.history, models);
  const auto families = forecastFamilies(load.history, result, nullptr);
  for (auto _ : state) {
    const Outlook outlook = makeOutlook(load.history, result, models, families);
    std::string text = outlookCsv(load.history, outlook) + outlookTable(load.history, outlook) +
                       outlookHtml(load.history, outlook, outlookCharts(load.history, outlook));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(outlookOfTheWholeTable)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
