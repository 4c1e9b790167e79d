#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "backtest/run/backtest_run.h"
#include "backtest/run/forecast_family.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/walk_forward_refit.h"

namespace oxby::backtest {

// What a backtest ran: the history, the program's forecasts and portfolios month by
// month, the refitted twins when asked for, and every forecast family. The judging
// and the files are made from it.
struct BacktestRun {
  MonthlyHistory history;
  std::string sourceName;  // "data folder DIR", "CSV file FILE"
  ModelHooks models;
  BacktestResult result;
  std::optional<RefitRun> refit;
  std::array<ModelFamily, kModelCount> families;
  const RefitRun* refitOrNull() const { return refit ? &*refit : nullptr; }
};

// Runs the program's models over `history` (telling `progress` (done, total) after
// each month), refits them on `refitWindow` when given, and makes the families.
BacktestRun runBacktestStages(RunResources& resources, const MonthlyHistory& history, std::string sourceName,
                              const std::optional<RefitWindow>& refitWindow,
                              const std::function<void(int, int)>& progress = {});

}  // namespace oxby::backtest
