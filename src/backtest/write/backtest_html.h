#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/write/backtest_charts.h"
#include "backtest/run/backtest_run.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/run/portfolio_returns.h"
#include "backtest/write/svg_chart.h"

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
  std::string outlookSection;  // today's forecasts with their bands, HTML; first on the page
  std::string summarySection;  // a few sentences on the record in plain words, above the outlook
  std::string tearSheets;      // the portfolios' figures out of sample beyond the table, HTML
  std::string whenSection;     // when each forecast gained out of sample, HTML; after its score table
};

// backtest.html: in one page that needs nothing else (styles and drawings inline, no
// scripts, no network), the outlook first, then what the models did after the months
// they were fitted on, then the fitted period itself.
std::string htmlReport(const HtmlReportInputs& in);

}  // namespace oxby::backtest
