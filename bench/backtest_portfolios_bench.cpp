#include <benchmark/benchmark.h>

#include <filesystem>

#include "backtest/run/portfolio_returns.h"

namespace {

// The portfolio side of a whole-table backtest: every monthly return, the six
// portfolios held each December, and their figures for the three periods. The
// forecasts and the searches are left out (a suggestion of all bills stands in).
void portfolioFigures(benchmark::State& state) {
  using namespace oxby::backtest;
  const HistoryLoad load = loadHistory(std::filesystem::path(OXBY_SOURCE_DIR) / "data/source/us-monthly.csv");
  if (!load.ok()) {
    state.SkipWithError(load.error.c_str());
    return;
  }
  const MonthlyHistory& h = load.history;
  BacktestResult result;
  for (int k = kFirstForecastOffset; k + 12 < h.length(); ++k) {
    if (h.monthOf(k) != 12) continue;
    PortfolioYear year;
    year.k = k;
    year.suggestion.conservative.weight[oxby::kBills] = 1;
    year.suggestion.aggressive.weight[oxby::kStocks] = 1;
    result.years.push_back(year);
  }
  for (auto _ : state) {
    std::vector<MonthReturns> returns = monthlyReturns(h);
    const PortfolioTracks tracks = portfolioTracks(h, result);
    std::vector<PortfolioStats> stats = portfolioStats(h, tracks);
    benchmark::DoNotOptimize(returns);
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(portfolioFigures)->Unit(benchmark::kMicrosecond);

}  // namespace
