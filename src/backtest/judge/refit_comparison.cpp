/*
 * Scores each refitted model against the fixed model of the same number, period by period, and
 * bundles the result with the refit's own run figures. Both error lists are built over the same
 * months, so pairScore compares like with like.
 */
#include "backtest/judge/refit_comparison.h"

#include <utility>

namespace oxby::backtest {

std::vector<RefitComparison> compareWithFixed(stats::SimulationCache& cache, const MonthlyHistory& h, const BacktestResult& fixed,
                                              const RefitRun& refit) {
  std::vector<RefitComparison> rows;
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
      std::vector<double> fixedErrors;
      std::vector<double> refitErrors;
      // Months are paired by position, so refit.result.months must be at least as long as
      // fixed.months and in the same order.
      for (std::size_t k = 0; k < fixed.months.size(); ++k) {
        const MonthResult& a = fixed.months[k];
        const MonthResult& b = refit.result.months[k];
        if (!a.known[i] || !b.known[i] || !outcomeInPeriod(h, m, a.k, p)) continue;
        fixedErrors.push_back(forecastError(h, m, a.k, static_cast<double>(a.predicted.y(m)), a.realised[i]));
        // Both errors use the fixed run's month and realised value, so they differ by the
        // prediction alone.
        refitErrors.push_back(forecastError(h, m, a.k, static_cast<double>(b.predicted.y(m)), a.realised[i]));
      }
      if (refitErrors.empty()) continue;
      RefitComparison row;
      // Argument order matters: refit errors go in as the forecast, fixed ones as the baseline.
      // The cast fills just the PairScore part of the row.
      static_cast<PairScore&>(row) = pairScore(cache, refitErrors, fixedErrors, modelInfo(m).horizon);
      row.model = m;
      row.period = p;
      rows.push_back(row);
    }
  }
  return rows;
}

RefitFigures refitFigures(stats::SimulationCache& cache, const MonthlyHistory& h, const BacktestResult& fixed, const RefitRun& refit,
                          std::vector<ScoreRow> scores) {
  return {runFigures(h, refit.result, std::move(scores)), compareWithFixed(cache, h, fixed, refit)};
}

}  // namespace oxby::backtest
