#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/catalogue/sources.h"
#include "backtest/run/portfolio_returns.h"
#include "backtest/write/svg_chart.h"

namespace oxby::backtest {

// One chart per model: each prediction drawn at the month it is for, against what
// happened by that month, on the scale of what happened.
Chart modelChart(const MonthlyHistory& history, const BacktestResult& result, int m);
// For the bond and bill rates: each predicted change of the rate against the change
// that followed, dots of the fitted and the later outcomes apart.
Chart changeChart(const MonthlyHistory& history, const BacktestResult& result, int m);

// How each portfolio's line is drawn, the same on every chart: a colour of a palette
// that readers with the common colour-vision deficiencies can tell apart, and a width
// and dash of its own. `refitted` gives the line of the refitted models' portfolio.
LineStyle portfolioLineStyle(PortfolioKind kind, bool refitted = false);

// What a portfolio chart draws: the six portfolios, and the two suggested from the
// refitted models when there is a refit, each chained from 100 over the years of a period.
struct PortfolioCharting {
  const PortfolioTracks& tracks;
  const PortfolioTracks* refitTracks = nullptr;
  Period period = Period::All;
};
// The growth of 100 in the portfolios (log scale) and their falls from the peak.
Chart growthChart(const MonthlyHistory& history, const PortfolioCharting& portfolios);
Chart drawdownChart(const MonthlyHistory& history, const PortfolioCharting& portfolios);

// A chart of the backtest, drawn once for both its file and the page.
struct DrawnChart {
  std::string fileName;  // "backtest-sp500-3m.svg"
  std::string id;        // the chart's id: "sp500_3m", "growth", "drawdowns"
  std::string svg;       // the <svg> element
  std::string phoneSvg;  // the same drawn for a phone's width (the page shows it there)
};
// The chart as a figure of the page: its drawing, and on a narrow screen its
// drawing for a phone in its place.
std::string chartFigure(const DrawnChart& chart);
// "backtest-sp500-3m.svg" for the id "sp500_3m".
std::string chartFileName(const std::string& id);
// Every chart of the backtest: the twelve models (the rate models each with the chart
// of their changes), then, when there are Decembers to chart, the growth and the
// drawdowns of the portfolios over all years and over the years from December 1989,
// and their rolling volatility and Sharpe ratio.
std::vector<DrawnChart> backtestCharts(const MonthlyHistory& history, const BacktestResult& result,
                                       const PortfolioTracks& tracks, const PortfolioTracks* refitTracks = nullptr);

}  // namespace oxby::backtest
