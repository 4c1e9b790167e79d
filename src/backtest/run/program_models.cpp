#include "allocation/portfolio_search.h"
#include "backtest/run/backtest_run.h"
#include "forecast/forecast_report.h"
#include "forecast/regression_models.h"

namespace oxby::backtest {

namespace {

Holdings holdingsOf(const PortfolioWeights& w) {
  Holdings h;
  for (AssetId i = kStocks; i <= kBills; ++i) h.weight[static_cast<std::size_t>(i)] = static_cast<double>(w[i]);
  return h;
}

}  // namespace

// The suggestion of the allocation report for a set of allocation inputs: an all-cash
// outcome holds nothing, and where the report shows one portfolio for both, the
// aggressive investor holds the conservative one.
Suggestion suggestionFor(const AllocationInputs& inputs) {
  const AllocationResult result = computeAllocation(inputs);
  Suggestion s;
  if (result.outcome == AllocationOutcome::AllCash) return s;
  s.conservative = holdingsOf(result.conservative.weights);
  s.aggressive = result.aggressiveSameAsConservative ? s.conservative : holdingsOf(result.aggressive.weights);
  return s;
}

ModelHooks programModels() {
  ModelHooks hooks;
  hooks.forecast = [](const ObservationTable& table, int n) { return evaluateModels(table, n); };
  hooks.allocate = [](const ForecastVector& forecast, const ObservationTable& table, int n) {
    // The report turns the stock results into percentage changes before it derives
    // the allocation inputs.
    ForecastVector y = forecast;
    for (int m = 1; m <= 3; ++m) y.y(m) = static_cast<float>(100.0 * static_cast<double>(y.y(m)) - 100.0);
    return suggestionFor(computeAllocationInputs(y, table, n));
  };
  return hooks;
}

}  // namespace oxby::backtest
