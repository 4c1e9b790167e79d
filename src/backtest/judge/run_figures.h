#pragma once

#include <vector>

#include "backtest/judge/backtest_scores.h"
#include "backtest/run/backtest_run.h"
#include "backtest/run/portfolio_returns.h"

namespace oxby::backtest {

// What the table, the files and the page show of one run, worked out once: the
// scores, the six portfolios year by year and their figures (none without a December).
struct RunFigures {
  std::vector<ScoreRow> scores;
  PortfolioTracks tracks;
  std::vector<PortfolioStats> portfolioStats;
};
// `scores` are the run's rows of one forecast variant.
RunFigures runFigures(const MonthlyHistory& history, const BacktestResult& result, std::vector<ScoreRow> scores);

}  // namespace oxby::backtest
