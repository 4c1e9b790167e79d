#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backtest/backtest_charts.h"
#include "backtest/backtest_run.h"
#include "backtest/forecast_family.h"
#include "backtest/monthly_history.h"
#include "backtest/track_record.h"
#include "backtest/stats/empirical_band.h"
#include "backtest/walk_forward_refit.h"

namespace oxby::backtest {

// Today's forecasts, as of the last month of the data, each with the bands its own
// record gives it: what a user would read beside the forecast report's figures.

// The confidence set the outlook reports: the one of the months after the fitted
// period, on squared errors, the loss of the out-of-sample R2 and of the combinations'
// weights.
inline constexpr Period kOutlookSetPeriod = Period::OutOfSample;
inline constexpr Loss kOutlookSetLoss = Loss::Squared;

// One forecast of one target at one horizon, in the unit the forecast report shows:
// the S&P 500 index level, the bond or bill rate in percent, or the rise of consumer
// prices over the twelve months to the month forecast, in percent.
struct OutlookRow {
  int model = 1;  // the target and horizon, as the number of the program's model for them
  SourceId source = SourceId::Model;
  double value = 0;
  // From today's figure: the index in percent, a rate or inflation in percentage points.
  double change = 0;
  // The 80 % and 95 % ranges of the outcome, in the unit of the value; empty when the
  // forecast has too few known errors.
  std::optional<stats::Band> band;
  // The share of outcomes after December 1989 that fell inside the band built at
  // their forecast month; empty when none had a band.
  std::optional<stats::BandCoverage> coverage;
  // Whether the confidence set after the fitted period, on squared errors, keeps this
  // forecast; empty where there is no such set.
  std::optional<bool> inConfidenceSet;
};

struct Outlook {
  int asOf = -1;  // month offset of the last month of the data
  // Today's figure of each model's target, as the forecast report shows it.
  std::array<double, kModelCount> now{};
  std::vector<OutlookRow> rows;  // by model, then source
};

// The program's own forecast (the same as its forecast report computes on the same
// data), the refitted one when there is a refit, the baselines and the combinations,
// each with its bands from the forecast errors known at the last month, at most the
// last 240, and its place in the confidence set. `families` as forecastFamilies makes
// them for the same run; `confidence` as trackRecord finds it (none: no set given).
Outlook makeOutlook(const MonthlyHistory& history, const BacktestResult& result, const ModelHooks& models,
                    const std::array<ModelFamily, kModelCount>& families, const RefitRun* refit = nullptr,
                    const std::vector<ConfidenceMember>* confidence = nullptr);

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
