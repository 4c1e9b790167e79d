#pragma once

#include <vector>

#include "backtest/judge/backtest_scores.h"
#include "backtest/judge/run_figures.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/walk_forward_refit.h"

namespace oxby::backtest {

// Each refitted model against its fixed twin on the months both forecast, per period,
// scored as a forecast is against a baseline: the refit is the forecast, the fixed
// model the baseline it is set against.
struct RefitComparison : PairScore {
  int model = 1;
  Period period = Period::All;
};
std::vector<RefitComparison> compareWithFixed(stats::SimulationCache& cache, const MonthlyHistory& history, const BacktestResult& fixed,
                                              const RefitRun& refit);
// What the reports show of the refit, worked out once: the refitted models' figures
// as those of the fixed run, and their comparison with the fixed models.
struct RefitFigures {
  RunFigures run;
  std::vector<RefitComparison> comparison;
};
// `scores` are the refitted models' rows of the run's scores.
RefitFigures refitFigures(stats::SimulationCache& cache, const MonthlyHistory& history, const BacktestResult& fixed, const RefitRun& refit,
                          std::vector<ScoreRow> scores);

}  // namespace oxby::backtest
