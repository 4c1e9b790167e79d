#pragma once

#include <string>
#include <vector>

#include "backtest/write/backtest_charts.h"
#include "backtest/run/portfolio_returns.h"

namespace oxby::backtest {

// The portfolios' figures beyond the table, as an investor weighs a fund: the Sortino
// and Calmar ratios and the five worst falls with their dates, over one period, for the
// six portfolios and, with a refit, the two suggested from the refitted models.
std::string tearSheetHtml(const MonthlyHistory& history, const PortfolioTracks& tracks,
                          const PortfolioTracks* refitTracks, Period period);

// The volatility and the Sharpe ratio of every portfolio over each 36 months, over all
// years: two charts.
std::vector<DrawnChart> rollingCharts(const MonthlyHistory& history, const PortfolioTracks& tracks,
                                      const PortfolioTracks* refitTracks);

}  // namespace oxby::backtest
