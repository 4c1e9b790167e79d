#pragma once

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/outcomes.h"
#include "backtest/run/forecast_family.h"
#include "backtest/run/portfolio_returns.h"
#include "backtest/stats/clark_west.h"
#include "backtest/stats/diebold_mariano.h"
#include "backtest/stats/primary_test.h"

namespace oxby::backtest {

// A score on fewer months than this, or portfolio figures on fewer Decembers, say
// too little to judge a model or a portfolio by.
inline constexpr int kFewestMonthsToJudge = 24;
inline constexpr int kFewestDecembersToJudge = 8;

// What a comparison says, on one loss. A side is better only where the primary test's
// p-values under both its nulls are below 5 %; where its bootstrap has fewer than 8
// blocks the series is too dependent to judge.
enum class Verdict { TooFew, Untested, TooDependent, ModelBetter, BaselineBetter, NoDifference };
bool decided(Verdict v);  // model or baseline better, beyond chance

// One loss of a comparison: the loss difference (model less baseline) under the
// primary test, the Harvey-Leybourne-Newbold corrected Diebold-Mariano figure beside
// it, and the measured size of the fixed-b Bartlett test on series like it (shown, not
// judged by).
struct LossScore {
  std::optional<stats::MeanTest> primary;
  std::optional<stats::MeanTest> hln;
  double size = std::numeric_limits<double>::quiet_NaN();
  Verdict verdict = Verdict::Untested;
};

// The primary test of a loss difference series of a comparison at this horizon, its
// corrected Diebold-Mariano twin and, where the primary test can be made, the measured
// size.
LossScore lossScore(stats::SimulationCache& cache, const std::vector<double>& lossDifferences, int horizon);
// One forecast against another on the months both forecast: the errors of each in
// the forecast's own unit, and the loss differences (forecast less baseline) judged.
struct PairScore {
  int months = 0;
  double mae = 0;
  double rmse = 0;
  double baselineMae = 0;
  double baselineRmse = 0;
  // The Newey-West (h - 1 lags) comparison of the absolute errors read against the
  // normal, kept for the record; the verdicts do not rest on it.
  std::optional<stats::ForecastComparison> comparison;
  LossScore absolute;
  LossScore squared;
  bool tooFewToJudge() const { return months < kFewestMonthsToJudge; }
  // The forecast lost less than the baseline on average.
  bool modelBetter() const { return mae < baselineMae; }
};
// The score of errors against a baseline's errors on the same months, of forecasts
// `horizon` months ahead.
PairScore pairScore(stats::SimulationCache& cache, const std::vector<double>& errors,
                    const std::vector<double>& baselineErrors, int horizon);

struct ScoreRow : PairScore {
  int model = 1;
  SourceId forecast = SourceId::Model;
  Period period = Period::All;
  SourceId baseline = SourceId::NoChange;
  double r2os = std::numeric_limits<double>::quiet_NaN();  // against this baseline, in percent
  // Clark-West, for a refit against a baseline nested in it (its prevailing mean, no
  // change); one-sided, evidence for the refit, read against the refit's own design.
  // Its verdict: the refit better where that p is below 5 %, unless f is too
  // dependent to judge (fewer than 8 bootstrap blocks). The primary test's measured
  // size on f is kept beside it; no verdict rests on it.
  std::optional<stats::ClarkWestTest> clarkWest;
  double clarkWestSize = std::numeric_limits<double>::quiet_NaN();
  Verdict clarkWestVerdict = Verdict::Untested;
  // S&P 500 only, against the prevailing mean and the drift: what a mean-variance
  // investor timing stocks by this forecast gains over timing them by the baseline, in
  // percent a year; none on too few months to judge by.
  std::optional<double> cerGain;
  double hitRate = 0;
  double shareUp = 0;
};

// Every forecast of every family against each of its baselines, for the fitted months,
// the months after them and all months; a period with no outcome of a forecast has no
// row for it. `months` are the backtest's months (their outcomes); `stockReturns` the
// history's monthly returns, for the certainty-equivalent gains.
// The families are scored side by side on the run's threads.
std::vector<ScoreRow> scoreRows(RunResources& run, const MonthlyHistory& history, const BacktestResult& result,
                                const std::array<ModelFamily, kModelCount>& families);
// The loss differences (forecast less baseline, absolute or squared errors) a row of
// scoreRows is judged by, month by month.
std::vector<double> lossDifferences(const MonthlyHistory& history, const BacktestResult& result,
                                    const ModelFamily& family, SourceId forecast, SourceId baseline, Period p,
                                    bool squared);
// The rows of one forecast.
std::vector<ScoreRow> rowsOf(const std::vector<ScoreRow>& rows, SourceId forecast);

// Whether the tables show a period: the whole span only when it joins both periods,
// since alone it would repeat the one it equals.
bool periodShown(const std::vector<ScoreRow>& rows, Period p);

}  // namespace oxby::backtest
