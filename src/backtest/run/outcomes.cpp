/*
 * Scores a forecast against its outcome: which period it counts in, what a simple baseline would
 * have predicted, and how large the miss was. Predictions and outcomes are ratios to a starting
 * level, so 1.0 means no change.
 */
#include "backtest/run/outcomes.h"

#include <cmath>

namespace oxby::backtest {

namespace {

// The drift baseline looks back ten years, or as far as the data go.
constexpr int kDriftMonths = 120;

}  // namespace

int outcomeMonth(int m, int k) { return k + modelInfo(m).ahead(); }

bool outcomeInPeriod(const MonthlyHistory& h, int m, int k, Period p) { return inPeriod(h, outcomeMonth(m, k), p); }

namespace {

double noChangeRatio(const MonthlyHistory&, int, int) { return 1.0; }

// Average log growth a month, carried over the horizon: an index that doubled in 60 months gives
// 2^(12/60), about 1.149, for twelve months ahead.
double driftRatio(const MonthlyHistory& h, int m, int k) {
  const int span = k < kDriftMonths ? k : kDriftMonths;
  if (span <= 0) return 1.0;
  const double monthly = std::log(h.at(kSP500, k) / h.at(kSP500, k - span)) / span;
  return std::exp(monthly * modelInfo(m).horizon);
}

// Needs k - lag >= 12, since at() does not check its offset.
double recentInflationRatio(const MonthlyHistory& h, int m, int k) {
  const int lag = modelInfo(m).lag();
  const double year = h.at(kCPI, k - lag) / h.at(kCPI, k - lag - 12);
  return std::pow(year, modelInfo(m).horizon / 12.0);
}

struct BaselineRule {
  SourceId source;
  double (*ratio)(const MonthlyHistory&, int m, int k);
};
constexpr BaselineRule kBaselineRules[]{
    {SourceId::NoChange, noChangeRatio},
    {SourceId::Drift, driftRatio},
    {SourceId::RecentInflation, recentInflationRatio},
};

}  // namespace

double baselineRatio(const MonthlyHistory& h, SourceId b, int m, int k) {
  for (const BaselineRule& rule : kBaselineRules)
    if (rule.source == b) return rule.ratio(h, m, k);
  return std::nan("");
}

double forecastError(const MonthlyHistory& h, int m, int k, double predicted, double realised) {
  // A rate of 8 predicted at 1.10 and realised at 1.05 is 0.4 points off.
  const double scale = modelInfo(m).inPoints() ? h.at(modelInfo(m).series(), k) : 100.0;
  return (predicted - realised) * scale;
}

// A prediction of exactly 1.0 is a miss too.
bool directionHit(double predicted, double realised) {
  if (realised == 1.0) return false;
  return (predicted > 1.0 && realised > 1.0) || (predicted < 1.0 && realised < 1.0);
}

}  // namespace oxby::backtest
