#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/forecast_family.h"
#include "backtest/run/monthly_history.h"
#include "backtest/judge/track_record.h"
#include "backtest/stats/band_tests.h"
#include "backtest/stats/conformal_band.h"
#include "backtest/stats/empirical_band.h"
#include "backtest/run/walk_forward_refit.h"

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
  int bandErrors = 0;       // the errors the band is drawn from (at most 240)
  bool fewErrors = false;   // fewer than 20 per month of the horizon (fewErrorsForBand)
  // Where the 80 % band leaves out the forecast: which way its errors lean, and how
  // often the outcomes ran that way.
  std::optional<stats::BandLean> lean;
  // The share of outcomes after December 1989 that fell inside the band built at
  // their forecast month; empty when none had a band.
  std::optional<stats::BandCoverage> coverage;
  // The empirical bands' record after December 1989 tested for overlapping outcomes:
  // each band's hit rate against its share, and the PIT's uniformity (band_tests.h).
  std::optional<stats::BandTests> coverageTests;
  // The bands calibrated online (conformal_band.h), in the unit of the value, and how
  // often such bands held after December 1989.
  std::optional<stats::CalibratedBand> calibrated;
  std::optional<stats::BandCoverage> calibratedCoverage;
  // Whether the confidence set after the fitted period, on squared errors, keeps this
  // forecast; empty where there is no such set.
  std::optional<bool> inConfidenceSet;
  // Whether the forecast and its band ends are within what the target has done in the
  // data (markPlausibility); else why not, in words without commas.
  bool plausible = true;
  std::string reason;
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
// them for the same run; `confidence` as trackRecord finds it (none: no set given);
// the bands' coverage is tested where a cache for the tests' simulations is given.
Outlook makeOutlook(const MonthlyHistory& history, const BacktestResult& result, const ModelHooks& models,
                    const std::array<ModelFamily, kModelCount>& families, const RefitRun* refit = nullptr,
                    const std::vector<ConfidenceMember>* confidence = nullptr, stats::SimulationCache* cache = nullptr);

}  // namespace oxby::backtest
