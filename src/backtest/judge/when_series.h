#pragma once

#include <array>
#include <limits>
#include <vector>

#include "backtest/judge/backtest_scores.h"
#include "backtest/run/forecast_family.h"

namespace oxby::backtest {

// When a forecast had an edge, out of sample: against the best baseline of its model
// (the one with the smallest squared error after December 1989), the squared errors it
// saved summed month by month, and its R squared out of sample and certainty-equivalent
// gain over the latest ten years.

inline constexpr int kRollingMonths = 120;

// One month of a forecast's series. The errors, the cumulative gain and the rolling R²
// belong to the month of an outcome; the rolling CER gain to the month of a timed
// return (the month after a forecast). Not a number where the month has none.
struct WhenPoint {
  static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  int k = 0;                 // the month, an offset in the history
  int forecastMonth = -1;    // of the outcome's forecast; -1 for a month with no outcome
  double error = kNone;      // the forecast's, in its own unit
  double baselineError = kNone;
  double cumulativeGain = kNone;  // squared errors, baseline less forecast, summed so far
  double rollingR2 = kNone;       // percent, over the latest 120 outcomes
  double rollingCerGain = kNone;  // percent a year, over the latest 120 timed returns
};

struct WhenSeries {
  int model = 1;
  SourceId forecast = SourceId::Model;
  SourceId baseline = SourceId::NoChange;
  bool hasCerGain = false;  // the scores give one for this forecast and baseline
  std::vector<WhenPoint> points;  // in month order
};

// The series of every forecast of every family (the model, its refit, the restricted
// forecasts, the combinations) against its model's best baseline; none for a model with
// no outcome out of sample. `scores` are scoreRows of the same run.
std::vector<WhenSeries> whenSeries(const MonthlyHistory& history, const BacktestResult& result,
                                   const std::array<ModelFamily, kModelCount>& families,
                                   const std::vector<ScoreRow>& scores);

}  // namespace oxby::backtest
