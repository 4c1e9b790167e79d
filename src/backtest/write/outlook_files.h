#pragma once

#include <string>
#include <vector>

#include "backtest/judge/outlook.h"
#include "backtest/write/backtest_charts.h"

namespace oxby::backtest {

// The outlook as its file, the terminal, the fan charts and the page show it.

// Why a band leaves out its forecast: "outcomes ran above the forecast in 87 % of
// months", the months of the errors the band is drawn from.
std::string leanWords(const stats::BandLean& lean);

// backtest-outlook.csv: one row per forecast.
std::string outlookCsv(const MonthlyHistory& history, const Outlook& outlook);
// The outlook's tables at the top of the terminal report, 80 columns.
std::string outlookTable(const MonthlyHistory& history, const Outlook& outlook);
// A fan chart per target: the last five years of the series, then today's forecasts
// with the model's bands (backtest-outlook-sp500.svg ... backtest-outlook-cpi.svg).
std::vector<DrawnChart> outlookCharts(const MonthlyHistory& history, const Outlook& outlook);
// The outlook's part of the page: a table and its fan chart per target.
std::string outlookHtml(const MonthlyHistory& history, const Outlook& outlook, const std::vector<DrawnChart>& fans);

}  // namespace oxby::backtest
