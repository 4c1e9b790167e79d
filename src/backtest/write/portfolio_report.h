#pragma once

#include <string>
#include <vector>

#include "backtest/run/portfolio_returns.h"

namespace oxby::backtest {

// backtest-monthly-returns.csv: month,stocks,bonds,bills, one row per month with a month
// before it, the returns as fractions.
std::string monthlyReturnsCsv(const MonthlyHistory& history, const std::vector<MonthReturns>& returns);

// backtest-portfolio-stats.csv: one row per portfolio and period, returns as fractions,
// growth as what 100 grew to; a figure that cannot be had is an empty field.
std::string portfolioStatsCsv(const std::vector<PortfolioStats>& stats);

// The terminal table of the same figures, in percent, 80 columns.
std::string portfolioStatsTable(const MonthlyHistory& history, const PortfolioTracks& tracks,
                                const std::vector<PortfolioStats>& stats);

}  // namespace oxby::backtest
