#pragma once

#include "backtest/catalogue/sources.h"
#include "backtest/run/backtest_run.h"
#include "backtest/run/monthly_history.h"

namespace oxby::backtest {

// What a forecast is about and how far off it was: the month of its outcome, the
// ratio a baseline predicts, and an error in the forecast's own unit.

// The month (offset in the history) whose value model m's forecast at month k is
// about: the period of a score is decided by it.
int outcomeMonth(int m, int k);
bool outcomeInPeriod(const MonthlyHistory& history, int m, int k, Period p);

// The ratio a baseline predicts for model m at forecast month k.
// The prevailing mean has none here: it is made from the refit's pairs (prevailingMean).
double baselineRatio(const MonthlyHistory& history, SourceId b, int m, int k);
// A predicted ratio's error against the realised one in the forecast's own unit:
// percent change for the S&P 500 and consumer prices, percentage points of the rate
// for the bond and bill rates.
double forecastError(const MonthlyHistory& history, int m, int k, double predicted, double realised);
// The direction was called right: the outcome moved, and the prediction moved the
// same way. A flat outcome is a miss.
bool directionHit(double predicted, double realised);

}  // namespace oxby::backtest
