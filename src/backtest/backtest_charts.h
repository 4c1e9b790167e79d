#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/backtest_run.h"
#include "backtest/portfolio_returns.h"
#include "backtest/svg_chart.h"

namespace oxby::backtest {

// One chart per model: each prediction drawn at the month it is for, against what
// happened by that month, on the scale of what happened.
Chart modelChart(const MonthlyHistory& history, const BacktestResult& result, int m);
// The growth of 100 in the six portfolios (log scale) and their falls from the peak.
Chart growthChart(const MonthlyHistory& history, const PortfolioTracks& tracks);
Chart drawdownChart(const MonthlyHistory& history, const PortfolioTracks& tracks);

// A chart of the backtest, drawn once for both its file and the page.
struct DrawnChart {
  std::string fileName;  // "backtest-sp500-3m.svg"
  std::string id;        // the chart's id: "sp500_3m", "growth", "drawdowns"
  std::string svg;       // the <svg> element
};
// Every chart of the backtest: the twelve models, then the two portfolio charts when
// there are Decembers to chart.
std::vector<DrawnChart> backtestCharts(const MonthlyHistory& history, const BacktestResult& result,
                                       const PortfolioTracks& tracks);

}  // namespace oxby::backtest
