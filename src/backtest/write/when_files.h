#pragma once

#include <string>
#include <vector>

#include "backtest/judge/when_series.h"
#include "backtest/write/backtest_charts.h"

namespace oxby::backtest {

// backtest-when.csv: the series the charts of when are drawn from, one record per
// forecast and month: the model, the forecast and its best baseline (their keys), the
// month the figures end at, the month of the outcome's forecast, both errors, the
// cumulative squared error saved, the rolling R² out of sample and CER gain (percent).
std::string whenCsv(const MonthlyHistory& history, const std::vector<WhenSeries>& series);

// For each model with outcomes out of sample: the cumulative squared error saved, the
// rolling R² out of sample, and for the S&P 500 the rolling CER gain, of its forecasts
// against its best baseline. Ids "when_sp500_3m", "when_r2os_sp500_3m", "when_cer_sp500_3m".
std::vector<DrawnChart> whenCharts(const MonthlyHistory& history, const std::vector<WhenSeries>& series);

// The page's section of those charts, a small grid of them per model; empty without any.
std::string whenHtml(const std::vector<DrawnChart>& charts);

}  // namespace oxby::backtest
