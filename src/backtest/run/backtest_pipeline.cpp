/*
 * Runs the stages in order, each reading what earlier ones stored in the run: the forecasts, then
 * the refit if a window is given, then the families, which get a null refit without one.
 */
#include "backtest/run/backtest_pipeline.h"

#include <utility>

namespace oxby::backtest {

BacktestRun runBacktestStages(RunResources& resources, const MonthlyHistory& history, std::string sourceName,
                              const std::optional<RefitWindow>& refitWindow,
                              const std::function<void(int, int)>& progress) {
  BacktestRun run;
  run.history = history;
  run.sourceName = std::move(sourceName);
  run.models = programModels();
  run.result = runBacktest(run.history, run.models, progress);
  if (refitWindow) run.refit = runRefit(resources, run.history, run.result, run.models, *refitWindow);
  run.families = forecastFamilies(run.history, run.result, run.refitOrNull());
  return run;
}

}  // namespace oxby::backtest
