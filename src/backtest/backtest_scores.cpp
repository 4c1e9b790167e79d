/*
 * Turns a backtest's monthly results into scores of each forecast against its baselines, then
 * writes them as CSV and as text tables. scoreRows is the centre: for every forecast, period and
 * baseline it collects the months both can be scored on, averages their errors and tests the
 * monthly loss differences. Those differences are forecast minus baseline, so a negative mean
 * favours the forecast. Predictions and outcomes are ratios, with 1.0 meaning no change, and
 * become errors in percent or percentage points before scoring. The writers work from the finished
 * rows and rely on the order scoreRows gives them.
 */
#include "backtest/backtest_scores.h"

#include "backtest/equity_timing.h"
#include "backtest/report_text.h"
#include "backtest/stats/clark_west.h"
#include "backtest/stats/hln.h"
#include "backtest/stats/oos_r2.h"
#include "backtest/stats/test_size.h"

#include <algorithm>
#include <cmath>

namespace oxby::backtest {

namespace {

// The drift baseline looks back ten years, or as far as the data go.
constexpr int kDriftMonths = 120;
// Last year's inflation: consumer prices of the latest published month against
// those twelve months before it.
constexpr int kLatestPrices = 2;
// Offsets 2 and 14 lie twelve months apart, so their price ratio covers one full year; move both
// together.
constexpr int kYearBeforeLatest = 14;

}  // namespace

int horizonOf(int m) {
  // Models are numbered from 1 in groups of three per target, so the remainder picks the horizon:
  // model 8 gives 7 % 3 = 1, which is 6 months. A number below 1 would index before the array.
  static constexpr int kHorizons[3]{3, 6, 12};
  return kHorizons[(m - 1) % 3];
}

std::string modelKey(int m) {
  // The quotient picks the target as the remainder picks the horizon: model 8 gives 7 / 3 = 2,
  // hence "tbill_6m". There is no range check, so m has to be 1 to 12.
  static constexpr const char* kKeys[4]{"sp500", "tbond", "tbill", "cpi"};
  return std::string(kKeys[(m - 1) / 3]) + "_" + std::to_string(horizonOf(m)) + "m";
}

std::string modelName(int m) {
  static constexpr const char* kNames[4]{"S&P 500", "Bond rate", "Bill rate", "Inflation"};
  static constexpr const char* kHorizons[3]{"3 months", "6 months", "1 year"};
  return std::string(kNames[(m - 1) / 3]) + ", " + kHorizons[(m - 1) % 3];
}

bool scoredInPoints(int m) {
  const SeriesId s = modelTarget(m).series;
  return s == kTBond || s == kTBill;
}

int outcomeMonth(int m, int k) { return k + modelTarget(m).ahead; }

bool outcomeInPeriod(const MonthlyHistory& h, int m, int k, Period p) { return inPeriod(h, outcomeMonth(m, k), p); }

double baselineRatio(const MonthlyHistory& h, Baseline b, int m, int k) {
  const int horizon = horizonOf(m);
  switch (b) {
    case Baseline::NoChange: return 1.0;
    case Baseline::Drift: {
      // With less than ten years behind month k the span shrinks to k, and at k = 0 there is no
      // past to measure, so the drift falls back to no change.
      const int span = k < kDriftMonths ? k : kDriftMonths;
      if (span <= 0) return 1.0;
      // The average monthly log growth over the span, compounded over the horizon below. An index
      // that went from 100 to 200 in 120 months gives exp(ln 2 / 120 * 12), about 1.072, for a
      // 12-month horizon.
      const double monthly = std::log(h.at(kSP500, k) / h.at(kSP500, k - span)) / span;
      return std::exp(monthly * horizon);
    }
    case Baseline::RecentInflation: {
      // Both months come before k, so k has to be at least 14 for the earlier one to fall inside
      // the history.
      const double year = h.at(kCPI, k - kLatestPrices) / h.at(kCPI, k - kYearBeforeLatest);
      // Scales the yearly ratio to the horizon by compounding: 1.04 over a year becomes 1.04 to
      // the power 0.25, about 1.0099, over 3 months.
      return std::pow(year, horizon / 12.0);
    }
    case Baseline::PrevailingMean: break;  // made from the refit's pairs, not from month k alone
  }
  // Reached for the prevailing mean, which gets NaN rather than a plausible ratio.
  return std::nan("");
}

double forecastError(const MonthlyHistory& h, int m, int k, double predicted, double realised) {
  // A rate's ratio times its level at month k gives points: at a rate of 4, predicting 1.10
  // against 1.05 is an error of 0.2 points. For the other series the same gap is 5 percent. A
  // positive error means the forecast was too high.
  const double scale = scoredInPoints(m) ? h.at(modelTarget(m).series, k) : 100.0;
  return (predicted - realised) * scale;
}

bool directionHit(double predicted, double realised) {
  // A prediction of exactly 1.0 is no hit either, since both comparisons below are strict.
  if (realised == 1.0) return false;
  return (predicted > 1.0 && realised > 1.0) || (predicted < 1.0 && realised < 1.0);
}

const char* verdictKey(Verdict v) {
  switch (v) {
    case Verdict::TooFew: return "too few to judge";
    case Verdict::Untested: return "";
    case Verdict::TooDependent: return "too dependent to judge";
    case Verdict::ModelBetter: return "model";
    case Verdict::BaselineBetter: return "baseline";
    case Verdict::NoDifference: return "no difference";
  }
  return "";
}

bool decided(Verdict v) { return v == Verdict::ModelBetter || v == Verdict::BaselineBetter; }

std::string forecastKey(int m, ForecastVariant v) { return modelKey(m) + variantSuffix(v); }

LossScore lossScore(const std::vector<double>& d, int horizon) {
  LossScore s;
  // Short series leave before any test runs, so both test results and the measured size keep their
  // initial values.
  if (static_cast<int>(d.size()) < kFewestMonthsToJudge) {
    s.verdict = Verdict::TooFew;
    return s;
  }
  s.primary = stats::primaryMeanTest(d, horizon);
  // Kept for the report only; the verdict below rests on the primary test and the measured size.
  s.hln = stats::hlnDieboldMariano(d, horizon);
  // Without a primary result the verdict stays at its initial value.
  if (!s.primary) return s;
  s.size = stats::measuredSize(d, horizon);
  // The size check comes first, so a small p cannot decide anything when the test's size does not
  // hold. After it, p = 0.05 exactly still counts as no difference, while p = 0.03 with a mean of
  // -0.4 gives ModelBetter.
  if (!stats::sizeHolds(s.size)) s.verdict = Verdict::TooDependent;
  else if (s.primary->pTwoSided >= 0.05) s.verdict = Verdict::NoDifference;
  else s.verdict = s.primary->mean < 0 ? Verdict::ModelBetter : Verdict::BaselineBetter;
  return s;
}


namespace {

// A predicted ratio in the forecast's own unit, as its error is.
double inUnit(const MonthlyHistory& h, int m, int k, double ratio) { return forecastError(h, m, k, ratio, 0.0); }

// The months a forecast and a baseline are scored on: both present, outcome known and
// in the period.
struct Paired {
  // The four vectors grow together, so index t is the same month in each of them.
  std::vector<double> model;     // errors, forecast's own unit
  std::vector<double> baseline;
  std::vector<double> modelForecast;  // in the same unit
  std::vector<double> baselineForecast;
  int hits = 0;
  int ups = 0;
};

Paired paired(const MonthlyHistory& h, const BacktestResult& r, int m, const ForecastTrack& f, const BaselineTrack& b,
              Period p) {
  const auto i = static_cast<std::size_t>(m - 1);
  Paired out;
  // The row number indexes the months and both tracks' ratios alike, so a track has to be laid out
  // like r.months.
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    // A month missing on either side is dropped for both, which keeps the two sets of errors
    // comparable. It also means one forecast can have different averages against different
    // baselines.
    if (!month.known[i] || !f.has(row) || !b.has(row) || !outcomeInPeriod(h, m, month.k, p)) continue;
    const double realised = month.realised[i];
    out.model.push_back(forecastError(h, m, month.k, f.ratio[row], realised));
    out.baseline.push_back(forecastError(h, m, month.k, b.ratio[row], realised));
    out.modelForecast.push_back(inUnit(h, m, month.k, f.ratio[row]));
    out.baselineForecast.push_back(inUnit(h, m, month.k, b.ratio[row]));
    // Hits belong to the forecast alone, while ups count the outcomes and would be the same for
    // any forecast on these months.
    out.hits += directionHit(f.ratio[row], realised) ? 1 : 0;
    out.ups += realised > 1.0 ? 1 : 0;
  }
  return out;
}

// An empty vector would give 0 / 0, so callers check for months first, as scoreRows does.
double meanAbs(const std::vector<double>& e) {
  double sum = 0;
  for (double v : e) sum += std::fabs(v);
  return sum / static_cast<double>(e.size());
}

double rootMeanSquare(const std::vector<double>& e) {
  double sum = 0;
  for (double v : e) sum += v * v;
  return std::sqrt(sum / static_cast<double>(e.size()));
}

// Clark-West applies where the baseline is nested in the forecast: a refit holds its
// prevailing mean (every slope zero) and no change (intercept one, slopes zero).
bool nestedIn(ForecastVariant f, Baseline b) {
  return f == ForecastVariant::Refit && (b == Baseline::PrevailingMean || b == Baseline::NoChange);
}

void addClarkWest(const Paired& x, int horizon, ScoreRow& row) {
  if (row.tooFewToJudge()) {
    row.clarkWestVerdict = Verdict::TooFew;
    return;
  }
  row.clarkWest = stats::clarkWest(x.model, x.baseline, x.modelForecast, x.baselineForecast, horizon);
  // As in lossScore, a test without a result leaves the verdict at its initial value.
  if (!row.clarkWest) return;
  std::vector<double> f(x.model.size());
  for (std::size_t t = 0; t < f.size(); ++t) {
    // The squared gap between the two forecasts is taken off the model's squared error. With a
    // baseline error of 2, a model error of 1.5 and a gap of 0.5, the term is 4 - (2.25 - 0.25) =
    // 2. Here a positive value favours the model, the reverse of the loss differences.
    const double gap = x.baselineForecast[t] - x.modelForecast[t];
    f[t] = x.baseline[t] * x.baseline[t] - (x.model[t] * x.model[t] - gap * gap);
  }
  // The size is measured on these adjusted terms, not on the plain loss differences. The test is
  // one-sided, so the verdict below can favour the model but not the baseline.
  row.clarkWestSize = stats::measuredSize(f, horizon);
  if (!stats::sizeHolds(row.clarkWestSize)) row.clarkWestVerdict = Verdict::TooDependent;
  else row.clarkWestVerdict = row.clarkWest->pOneSidedAbove < 0.05 ? Verdict::ModelBetter : Verdict::NoDifference;
}

// Each forecast's timed stock returns, for the certainty-equivalent gains.
struct TimedReturns {
  std::vector<std::vector<double>> forecasts;  // by position in the family
  std::vector<std::vector<double>> baselines;
};

TimedReturns timedReturnsOf(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f) {
  TimedReturns out;
  // Targets other than the S&P 500 leave both lists empty, and scoreRows tests for that before it
  // indexes them.
  if (modelTarget(f.model).series != kSP500) return out;
  // One entry per track in family order, even if its returns are empty, so that scoreRows can use
  // the same index for track and returns.
  for (const ForecastTrack& t : f.forecasts) out.forecasts.push_back(timedReturns(h, r, t.ratio, horizonOf(f.model)));
  for (const BaselineTrack& t : f.baselines) out.baselines.push_back(timedReturns(h, r, t.ratio, horizonOf(f.model)));
  return out;
}

}  // namespace

std::vector<ScoreRow> scoreRows(const MonthlyHistory& h, const BacktestResult& r,
                                const std::array<ModelFamily, kModelCount>& families) {
  std::vector<ScoreRow> rows;
  for (const ModelFamily& family : families) {
    const int m = family.model;
    const int horizon = horizonOf(m);
    // Worked out once per family because the timed returns do not depend on the period or on the
    // pairing.
    const TimedReturns timed = timedReturnsOf(h, r, family);
    for (std::size_t fi = 0; fi < family.forecasts.size(); ++fi) {
      const ForecastTrack& f = family.forecasts[fi];
      for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
        for (std::size_t bi = 0; bi < family.baselines.size(); ++bi) {
          const BaselineTrack& b = family.baselines[bi];
          const Paired x = paired(h, r, m, f, b, p);
          // No common months means no row at all, which also keeps the averages and shares below
          // from dividing by zero.
          if (x.model.empty()) continue;
          ScoreRow row;
          row.model = m;
          row.forecast = f.variant;
          row.period = p;
          row.baseline = b.baseline;
          row.months = static_cast<int>(x.model.size());
          row.mae = meanAbs(x.model);
          row.rmse = rootMeanSquare(x.model);
          row.baselineMae = meanAbs(x.baseline);
          row.baselineRmse = rootMeanSquare(x.baseline);
          std::vector<double> absolute(x.model.size());
          std::vector<double> squared(x.model.size());
          for (std::size_t t = 0; t < absolute.size(); ++t) {
            absolute[t] = std::fabs(x.model[t]) - std::fabs(x.baseline[t]);
            squared[t] = x.model[t] * x.model[t] - x.baseline[t] * x.baseline[t];
          }
          // Forecasts made a month apart share most of their outcome window: at a 12-month horizon
          // neighbours overlap by 11 months, hence horizon - 1.
          row.comparison = stats::dieboldMariano(absolute, horizon - 1);
          row.absolute = lossScore(absolute, horizon);
          row.squared = lossScore(squared, horizon);
          row.r2os = 100 * stats::outOfSampleR2(x.model, x.baseline);
          if (nestedIn(f.variant, b.baseline)) addClarkWest(x, horizon, row);
          // The emptiness check has to come before the indexing by fi and bi, as only S&P 500
          // families have timed returns.
          if (!timed.forecasts.empty() && !row.tooFewToJudge() &&
              (b.baseline == Baseline::PrevailingMean || b.baseline == Baseline::Drift)) {
            row.cerGain = certaintyEquivalentGain(h, r, timed.forecasts[fi], timed.baselines[bi], p);
          }
          row.hitRate = static_cast<double>(x.hits) / row.months;
          row.shareUp = static_cast<double>(x.ups) / row.months;
          rows.push_back(std::move(row));
        }
      }
    }
  }
  return rows;
}

// Rebuilds the series behind a row's absolute or squared test, from the same pairs and formulas as
// scoreRows; a change to one has to be made in the other. The result is empty if the family lacks
// either track or the two share no months.
std::vector<double> lossDifferences(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& family,
                                    ForecastVariant forecast, Baseline baseline, Period p, bool squared) {
  const ForecastTrack* f = family.forecast(forecast);
  const BaselineTrack* b = family.baseline(baseline);
  if (!f || !b) return {};
  const Paired x = paired(h, r, family.model, *f, *b, p);
  std::vector<double> d(x.model.size());
  for (std::size_t t = 0; t < d.size(); ++t) {
    d[t] = squared ? x.model[t] * x.model[t] - x.baseline[t] * x.baseline[t] : std::fabs(x.model[t]) - std::fabs(x.baseline[t]);
  }
  return d;
}

std::vector<ScoreRow> rowsOf(const std::vector<ScoreRow>& rows, ForecastVariant v) {
  std::vector<ScoreRow> out;
  for (const ScoreRow& row : rows)
    if (row.forecast == v) out.push_back(row);
  return out;
}

bool periodShown(const std::vector<ScoreRow>& rows, Period p) {
  auto has = [&](Period q) { return std::any_of(rows.begin(), rows.end(), [&](const ScoreRow& r) { return r.period == q; }); };
  if (p != Period::All) return has(p);
  return has(Period::Fitted) && has(Period::OutOfSample);
}

namespace {

std::string testColumns(const std::optional<stats::MeanTest>& t, bool oneSided = false) {
  // Two columns are written either way, each with its leading comma, so a missing test does not
  // shift the columns after it.
  if (!t) return ",,";
  return "," + fullNumber(t->stat) + "," + fullNumber(oneSided ? t->pOneSidedAbove : t->pTwoSided);
}

// A share of the months in percent, like the errors beside it, worked out from the
// count itself so that 79 months in 100 are written 79 and not 79.00000000000001.
std::string percentOf(double share, int months) {
  // Multiplying the share by the months brings back the whole count, and rounding removes what the
  // earlier division left over. The number of months must not be zero.
  const double count = std::round(share * months);
  return fullNumber(100.0 * count / months);
}

}  // namespace

// Adds six columns in the order lossHeader names them. The text starts with a comma, which the
// header's text does not.
std::string lossColumns(const LossScore& s) {
  return testColumns(s.primary) + testColumns(s.hln) + "," + fullNumber(s.size) + "," + verdictKey(s.verdict);
}

std::string markedSide(const LossScore& s, const std::string& side) {
  // The caller chooses the side from the averages; the verdict only adds the mark, so a side
  // without one is a lead the test did not confirm.
  if (decided(s.verdict)) return side + "*";
  if (s.verdict == Verdict::TooDependent) return side + "?";
  return side;
}

std::string primaryPColumn(const LossScore& s) {
  // Both forms are seven characters wide, to stay under the "%7s" headings in scoreTables.
  return s.primary ? formatted("%7.3f", s.primary->pTwoSided) : formatted("%7s", "-");
}

std::string lossHeader(const std::string& p) {
  return p + "_t," + p + "_p," + p + "_hln_t," + p + "_hln_p," + p + "_size_5pct," + p + "_verdict";
}

// The header is one fixed text, with the loss columns spelled out instead of taken from
// lossHeader, so a column added below or in lossColumns has to be added here at the same place.
// Missing values become empty fields, so each row keeps 30 columns.
std::string scoresCsv(const std::vector<ScoreRow>& rows) {
  std::string out =
      "model,period,baseline,months,mae,rmse,baseline_mae,baseline_rmse,nw_dm_t,nw_dm_p,hit_rate,share_up,"
      "abs_t,abs_p,abs_hln_t,abs_hln_p,abs_size_5pct,abs_verdict,sq_t,sq_p,sq_hln_t,sq_hln_p,sq_size_5pct,sq_verdict,"
      "r2_os,cw_t,cw_p,cw_size_5pct,cw_verdict,cer_gain\n";
  for (const ScoreRow& row : rows) {
    out += forecastKey(row.model, row.forecast) + "," + periodKey(row.period) + "," + baselineKey(row.baseline) + "," +
           std::to_string(row.months);
    for (double v : {row.mae, row.rmse, row.baselineMae, row.baselineRmse}) out += "," + fullNumber(v);
    // This comma opens the first test column and the one in either branch opens the second, so an
    // absent comparison leaves two empty fields.
    out += ",";
    if (row.comparison) out += fullNumber(row.comparison->t) + "," + fullNumber(row.comparison->p);
    else out += ",";
    out += "," + percentOf(row.hitRate, row.months) + "," + percentOf(row.shareUp, row.months);
    out += lossColumns(row.absolute) + lossColumns(row.squared) + "," + fullNumber(row.r2os);
    out += testColumns(row.clarkWest, true) + "," + fullNumber(row.clarkWestSize) + "," + verdictKey(row.clarkWestVerdict);
    out += "," + (row.cerGain ? fullNumber(*row.cerGain) : std::string()) + "\n";
  }
  return out;
}

namespace {

// First and last outcome month of a period over all the models, or false if none.
bool outcomeSpan(const MonthlyHistory& h, const BacktestResult& r, Period p, int& first, int& last) {
  // Offsets count from 0, so -1 can stand for nothing found yet.
  first = -1;
  for (const MonthResult& month : r.months) {
    for (int m = 1; m <= kModelCount; ++m) {
      if (!month.known[static_cast<std::size_t>(m - 1)] || !outcomeInPeriod(h, m, month.k, p)) continue;
      // Models look ahead by different amounts, so one forecast month contributes several outcome
      // months to the span.
      const int o = outcomeMonth(m, month.k);
      if (first < 0 || o < first) first = o;
      if (first < 0 || o > last) last = o;
    }
  }
  return first >= 0;
}

// The widths of a score table's figures: those of the usual figures, wider where a
// figure of the table needs it (an R2os of -33027.4 against a baseline that hardly
// erred), always with two spaces before it.
struct ScoreColumns {
  int months = 6;
  int mae = 8;
  int rmse = 8;
  int r2os = 7;
};

std::string r2osText(const ScoreRow& row) {
  // R2os may have no finite value, and a dash then takes its place in the column.
  return std::isfinite(row.r2os) ? withoutZeroMinus(formatted("%.1f", row.r2os)) : "-";
}

// "-33027.4" has 8 characters and widens a column of 7 to 10, while "-12.3" needs exactly 7 and
// leaves it alone.
int fitted(int width, const std::string& figure) { return std::max(width, static_cast<int>(figure.size()) + 2); }

ScoreColumns scoreColumns(const std::vector<ScoreRow>& rows, Period p) {
  ScoreColumns w;
  for (const ScoreRow& row : rows) {
    // Each period's table gets its own widths, so an extreme figure in one does not stretch the
    // others.
    if (row.period != p) continue;
    w.months = fitted(w.months, std::to_string(row.months));
    // Measured with the same format modelLine and baselineLine print with; if their decimals
    // change, these have to follow.
    for (double error : {row.mae, row.baselineMae}) w.mae = fitted(w.mae, formatted("%.2f", error));
    for (double error : {row.rmse, row.baselineRmse}) w.rmse = fitted(w.rmse, formatted("%.2f", error));
    w.r2os = fitted(w.r2os, r2osText(row));
  }
  return w;
}

std::string modelLine(const ScoreRow& row, const ScoreColumns& w) {
  // The name takes 19 characters, as do the two-space indent and 17-character name in
  // baselineLine, so the figures of both line up.
  std::string line = formatted("%-19s%*d%*.2f%*.2f   hit %.1f %%, up %.1f %%", modelName(row.model).c_str(), w.months,
                               row.months, w.mae, row.mae, w.rmse, row.rmse, 100 * row.hitRate, 100 * row.shareUp);
  if (row.tooFewToJudge()) line += "  too few to judge";
  return line + "\n";
}

std::string sideWord(const LossScore& s, bool modelLostLess) {
  return markedSide(s, modelLostLess ? "model" : "base");
}

std::string baselineLine(const ScoreRow& row, const ScoreColumns& w) {
  std::string line = formatted("  %-17s%*d%*.2f%*.2f", baselineName(row.baseline), w.months, row.months, w.mae,
                               row.baselineMae, w.rmse, row.baselineRmse);
  line += formatted("%*s", w.r2os, r2osText(row).c_str());
  line += primaryPColumn(row.absolute) + primaryPColumn(row.squared);
  // The months are too few for a verdict, so no better side is named, though the averages are
  // still printed.
  if (row.tooFewToJudge()) return line + "\n";
  // Comparing the root mean squares gives the same side as comparing the mean squares, since the
  // root keeps their order. A tie goes to the baseline.
  line += "  " + sideWord(row.absolute, row.mae < row.baselineMae) + "/" +
          sideWord(row.squared, row.rmse < row.baselineRmse);
  return line + "\n";
}

}  // namespace

std::string scoreTables(const MonthlyHistory& h, const BacktestResult& r, const std::vector<ScoreRow>& rows) {
  std::string out;
  out += "Errors of the S&P 500 and inflation in percent change, of the bond and bill\n";
  out += "rates in percentage points. Hit: the direction called right (a flat outcome is\n";
  out += "a miss). Up: the share of outcomes that rose. R2os: 1 - the model's squared\n";
  out += "errors over the baseline's, in %. p: the primary test of the absolute and of the\n";
  out += "squared errors. Better: the side that erred less on each (abs/sq); * where the\n";
  out += "test says so at 5 %, ? where the errors are too dependent to judge.\n\n";
  for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
    int first = 0;
    int last = 0;
    // outcomeSpan also fills in first and last for the heading, so it has to run before they are
    // used.
    if (!periodShown(rows, p) || !outcomeSpan(h, r, p, first, last)) continue;
    out += periodWords(p, PeriodWords::TerminalScores);
    out += "\nOutcomes " + h.longLabel(first) + " to " + h.longLabel(last) + "\n\n";
    const ScoreColumns w = scoreColumns(rows, p);
    out += formatted("%-19s%*s%*s%*s%*s%7s%7s  %s\n", "Model, baseline", w.months, "Months", w.mae, "abs err", w.rmse,
                     "rms err", w.r2os, "R2os", "abs p", "sq p", "Better");
    for (const ScoreRow& row : rows) {
      if (row.period != p) continue;
      // The model's own line is printed when its no-change row comes up, so that row has to be the
      // first of its model within the period. The line does not name the forecast variant, so the
      // rows should hold a single one, as rowsOf picks them.
      if (row.baseline == Baseline::NoChange) out += modelLine(row, w);
      out += baselineLine(row, w);
    }
    out += "\n";
  }
  return out;
}

}  // namespace oxby::backtest
