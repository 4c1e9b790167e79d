#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/judge/run_figures.h"
#include "backtest/run/backtest_run.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/run/portfolio_returns.h"
#include "backtest/run/walk_forward_refit.h"

namespace oxby::backtest {

// The terminal report, 80 columns: the outlook when given, the score table of the
// twelve models for the fitted months and for the months after them, then the
// suggested portfolios year by year and their growth against bills and stocks.
std::string scoreReport(const MonthlyHistory& history, const BacktestResult& result, const std::string& sourceName,
                        const RunFigures& figures, const std::string& outlook = {});

// The terminal report by default: the title and how the history was read, then
// `body` (the summary, the outlook and the headline table), and where the other
// tables are.
std::string shortReport(const MonthlyHistory& history, const std::string& sourceName, const std::string& body);

// One row per forecast month: the month, the twelve predicted ratios, the twelve
// realised ratios (empty where the outcome is not known yet); with a refit, the twelve
// refitted predictions after them (empty in the months a model has no refit).
std::string monthsCsv(const MonthlyHistory& history, const BacktestResult& result,
                      const RefitRun* refit = nullptr);
// One row per December: the two suggested portfolios, what each asset earned over the
// next year, the portfolio returns and the growth of 100 since the first December;
// `mixed` is the 60/40 stocks/bonds portfolio held over the same Decembers.
std::string portfoliosCsv(const MonthlyHistory& history, const BacktestResult& result, const PortfolioTrack& mixed);

}  // namespace oxby::backtest
