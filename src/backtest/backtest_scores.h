#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backtest/backtest_run.h"
#include "backtest/portfolio_returns.h"
#include "backtest/statistics.h"

namespace oxby::backtest {

// A score on fewer months than this, or portfolio figures on fewer Decembers, say
// too little to judge a model or a portfolio by.
inline constexpr int kFewestMonthsToJudge = 24;
inline constexpr int kFewestDecembersToJudge = 8;

// What a model is compared with: no change for every model; for the S&P 500 also its
// recent steady drift, and for consumer prices last year's inflation continuing.
enum class Baseline { NoChange, Drift, RecentInflation };
const char* baselineKey(Baseline b);   // "no_change"
const char* baselineName(Baseline b);  // "no change"
std::vector<Baseline> baselinesOf(int m);

// The horizon of model m in months: 3, 6 or 12.
int horizonOf(int m);
// "sp500_3m", the prefix of the model's columns in the months file.
std::string modelKey(int m);
// "S&P 500, 3 months"
std::string modelName(int m);
// True for the bond and bill rates, whose errors are in percentage points.
bool scoredInPoints(int m);

// The month (offset in the history) whose value model m's forecast at month k is
// about: the period of a score is decided by it.
int outcomeMonth(int m, int k);
bool outcomeInPeriod(const MonthlyHistory& history, int m, int k, Period p);

// The ratio a baseline predicts for model m at forecast month k.
double baselineRatio(const MonthlyHistory& history, Baseline b, int m, int k);
// A predicted ratio's error against the realised one in the forecast's own unit:
// percent change for the S&P 500 and consumer prices, percentage points of the rate
// for the bond and bill rates.
double forecastError(const MonthlyHistory& history, int m, int k, double predicted, double realised);
// The direction was called right: the outcome moved, and the prediction moved the
// same way. A flat outcome is a miss.
bool directionHit(double predicted, double realised);

struct ScoreRow {
  int model = 1;
  Period period = Period::All;
  Baseline baseline = Baseline::NoChange;
  int months = 0;
  double mae = 0;
  double rmse = 0;
  double baselineMae = 0;
  double baselineRmse = 0;
  std::optional<stats::ForecastComparison> comparison;  // empty when it says nothing
  double hitRate = 0;
  double shareUp = 0;
  bool tooFewToJudge() const { return months < kFewestMonthsToJudge; }
  // The model lost less than the baseline on average.
  bool modelBetter() const { return mae < baselineMae; }
  bool significant() const { return comparison && comparison->p < 0.05 && !tooFewToJudge(); }
};

// Every model against each of its baselines, for the fitted months, the months after
// them and all months; a period with no outcome of a model has no row for it.
std::vector<ScoreRow> scoreRows(const MonthlyHistory& history, const BacktestResult& result);

// Whether the tables show a period: the whole span only when it joins both periods,
// since alone it would repeat the one it equals.
bool periodShown(const std::vector<ScoreRow>& rows, Period p);

// backtest-scores.csv
std::string scoresCsv(const std::vector<ScoreRow>& rows);
// The score tables of the terminal report, one per period with any months.
std::string scoreTables(const MonthlyHistory& history, const BacktestResult& result, const std::vector<ScoreRow>& rows);

}  // namespace oxby::backtest
