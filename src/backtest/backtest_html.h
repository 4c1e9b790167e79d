#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/backtest_charts.h"
#include "backtest/backtest_run.h"
#include "backtest/backtest_scores.h"
#include "backtest/portfolio_returns.h"
#include "backtest/svg_chart.h"

namespace oxby::backtest {

// Everything the page shows, computed once by the caller.
struct HtmlReportInputs {
  const MonthlyHistory& history;
  const BacktestResult& result;
  std::string sourceName;          // "CSV file data/source/us-monthly.csv"
  const std::vector<ScoreRow>& scores;
  const PortfolioTracks& tracks;
  const std::vector<PortfolioStats>& portfolioStats;
  const std::vector<DrawnChart>& charts;
  std::string refitSection;  // the refitted models' tables, HTML; empty without a refit
};

// backtest.html: the score and portfolio tables and every chart in one page that
// needs nothing else (styles and drawings inline, no scripts, no network).
std::string htmlReport(const HtmlReportInputs& in);

}  // namespace oxby::backtest
