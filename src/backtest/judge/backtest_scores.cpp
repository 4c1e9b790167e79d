/*
 * Turns forecast errors into judged score rows. scoreRows lays out one task per family, forecast,
 * period and baseline; scoreRow pairs the two error series on shared months, and pairScore and
 * lossScore turn them into averages and verdicts. Where a refit meets a baseline nested in it,
 * scoreRow leaves its Clark-West input in a slot beside the row, and addClarkWestTests later tests
 * a family's inputs together. Timed returns therefore come first, scores second and Clark-West
 * tests last, with results held by task index so that threads fill separate elements and the row
 * order stays fixed.
 */
#include "backtest/judge/backtest_scores.h"

#include "backtest/run/equity_timing.h"
#include "backtest/stats/oos_r2.h"
#include "backtest/stats/test_size.h"

#include <algorithm>
#include <cmath>

namespace oxby::backtest {

bool decided(Verdict v) { return v == Verdict::ModelBetter || v == Verdict::BaselineBetter; }

// Where the primary test can't be made, the verdict stays Untested even if the
// Harvey-Leybourne-Newbold figure is present, and the size stays not a number.
LossScore lossScore(stats::SimulationCache& cache, const std::vector<double>& d, int horizon) {
  LossScore s;
  if (static_cast<int>(d.size()) < kFewestMonthsToJudge) {
    s.verdict = Verdict::TooFew;
    return s;
  }
  s.primary = stats::primaryMeanTest(cache, d, horizon);
  s.hln = stats::hlnDieboldMariano(d, horizon);
  if (!s.primary) return s;
  s.size = stats::measuredSize(cache, d, horizon);
  // Dependence is checked before the p-value, so a small p on a series too dependent to judge
  // decides nothing. The differences are forecast less baseline, so a mean of -0.3 with p 0.02
  // gives ModelBetter and +0.3 gives BaselineBetter; a p of exactly 0.05 gives NoDifference.
  if (s.primary->tooDependent) s.verdict = Verdict::TooDependent;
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
  std::vector<double> model;     // errors, forecast's own unit
  std::vector<double> baseline;
  std::vector<double> modelForecast;  // in the same unit
  std::vector<double> baselineForecast;
  std::vector<std::size_t> rows;  // the backtest's months scored
  int hits = 0;
  int ups = 0;
};

// Model numbers start at 1 and the per-month arrays at 0, hence m - 1. The five vectors grow
// together, so one index means the same month in each of them; the loss differences and the
// Clark-West series rely on that.
Paired paired(const MonthlyHistory& h, const BacktestResult& r, int m, const Track& f, const Track& b,
              Period p) {
  const auto i = static_cast<std::size_t>(m - 1);
  Paired out;
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    if (!month.known[i] || !f.has(row) || !b.has(row) || !outcomeInPeriod(h, m, month.k, p)) continue;
    const double realised = month.realised[i];
    out.model.push_back(forecastError(h, m, month.k, f.ratio[row], realised));
    out.baseline.push_back(forecastError(h, m, month.k, b.ratio[row], realised));
    out.modelForecast.push_back(inUnit(h, m, month.k, f.ratio[row]));
    out.baselineForecast.push_back(inUnit(h, m, month.k, b.ratio[row]));
    out.rows.push_back(row);
    out.hits += directionHit(f.ratio[row], realised) ? 1 : 0;
    // A realised ratio of exactly 1 does not count as a rise. Hits are counted for the forecast
    // only, not for the baseline.
    out.ups += realised > 1.0 ? 1 : 0;
  }
  return out;
}

// An empty series would divide zero by zero, so pairScore returns before calling this or
// rootMeanSquare.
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

// The loss differences, forecast less baseline, of absolute or of squared errors.
std::vector<double> lossesBetween(const std::vector<double>& errors, const std::vector<double>& baselineErrors,
                                  bool squared) {
  // A forecast error of 2 against a baseline error of -3 gives 2 - 3 = -1 in absolute terms and 4
  // - 9 = -5 squared; negative favours the forecast.
  std::vector<double> d(errors.size());
  for (std::size_t t = 0; t < d.size(); ++t)
    d[t] = squared ? errors[t] * errors[t] - baselineErrors[t] * baselineErrors[t]
                   : std::fabs(errors[t]) - std::fabs(baselineErrors[t]);
  return d;
}

// Clark-West applies where the baseline is nested in the forecast: a refit holds its
// prevailing mean (every slope zero) and no change (intercept one, slopes zero).
bool nestedIn(SourceId f, SourceId b) {
  return f == SourceId::Refit && (b == SourceId::PrevailingMean || b == SourceId::NoChange);
}

// A refit's comparison with a baseline nested in it, waiting for its Clark-West
// test: its months on the refit's design, each with the scale of its errors, and f.
struct NestedInput {
  stats::NestedComparison comparison;
  std::vector<double> adjusted;
};

NestedInput nestedInput(const MonthlyHistory& h, const BacktestResult& r, int m, const Paired& x, SourceId baseline) {
  NestedInput in;
  // These are row positions in the backtest's months, not the month offsets k; the scales are
  // added in the same order, so the two lists match element by element.
  in.comparison.months = x.rows;
  for (std::size_t row : x.rows) in.comparison.scales.push_back(fittedErrorScale(h, m, r.months[row].k));
  in.comparison.againstMean = baseline == SourceId::PrevailingMean;
  in.adjusted = stats::clarkWestSeries(x.model, x.baseline, x.modelForecast, x.baselineForecast);
  return in;
}

// The row's Clark-West figures but the test itself: the test of every comparison of
// a refit is made at once (addClarkWestTests), their nulls from the same draws.
std::optional<NestedInput> prepareClarkWest(stats::SimulationCache& cache, const MonthlyHistory& h,
                                            const BacktestResult& r, const ModelFamily& family, const Paired& x,
                                            SourceId baseline, ScoreRow& row) {
  // An input is returned only where the family has a refit design, which lets addClarkWestTests
  // dereference that design without checking it again. In the other cases the row keeps no test,
  // and its verdict is TooFew or stays Untested.
  if (row.tooFewToJudge()) {
    row.clarkWestVerdict = Verdict::TooFew;
    return std::nullopt;
  }
  if (!family.refitDesign) return std::nullopt;
  NestedInput in = nestedInput(h, r, family.model, x, baseline);
  row.clarkWestSize = stats::measuredSize(cache, in.adjusted, modelInfo(family.model).horizon);
  return in;
}

// The test is one-sided, so a large p gives NoDifference and never BaselineBetter. With no test
// the verdict stays Untested.
void judgeClarkWest(const std::optional<stats::ClarkWestTest>& test, ScoreRow& row) {
  row.clarkWest = test;
  if (!test) return;
  if (test->tooDependent) row.clarkWestVerdict = Verdict::TooDependent;
  else row.clarkWestVerdict = test->pAbove < 0.05 ? Verdict::ModelBetter : Verdict::NoDifference;
}

// Each forecast's timed stock returns, for the certainty-equivalent gains.
struct TimedReturns {
  std::vector<std::vector<double>> forecasts;  // by position in the family
  std::vector<std::vector<double>> baselines;
};

// Both lists stay empty for a target other than the S&P 500, and scoreRow takes an empty forecast
// list to mean no certainty-equivalent gain. Otherwise their order must follow forecasts() and
// baselines(), since a task's positions index them.
TimedReturns timedReturnsOf(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f) {
  TimedReturns out;
  if (modelInfo(f.model).target != Target::SP500) return out;
  const int horizon = modelInfo(f.model).horizon;
  for (const Track* t : f.forecasts()) out.forecasts.push_back(timedReturns(h, r, t->ratio, horizon));
  for (const Track* t : f.baselines()) out.baselines.push_back(timedReturns(h, r, t->ratio, horizon));
  return out;
}

}  // namespace

PairScore pairScore(stats::SimulationCache& cache, const std::vector<double>& errors,
                    const std::vector<double>& baselineErrors, int horizon) {
  PairScore score;
  score.months = static_cast<int>(errors.size());
  // With no months the averages stay 0 and both verdicts stay Untested, not TooFew.
  if (errors.empty()) return score;
  score.mae = meanAbs(errors);
  score.rmse = rootMeanSquare(errors);
  score.baselineMae = meanAbs(baselineErrors);
  score.baselineRmse = rootMeanSquare(baselineErrors);
  // The two losses are judged apart because they can disagree: errors 1 and 5 against 3.5 and 3.5
  // give a mean absolute difference of 3 - 3.5 = -0.5, but a mean squared one of 13 - 12.25 =
  // +0.75.
  const std::vector<double> absolute = lossesBetween(errors, baselineErrors, false);
  score.comparison = stats::dieboldMariano(absolute, horizon);
  score.absolute = lossScore(cache, absolute, horizon);
  score.squared = lossScore(cache, lossesBetween(errors, baselineErrors, true), horizon);
  return score;
}

namespace {

// One score of a family: a forecast against a baseline in a period.
struct ScoreTask {
  std::size_t family = 0;
  std::size_t forecast = 0;  // position among the family's forecasts
  std::size_t baseline = 0;  // and among its baselines
  Period period = Period::All;
};

// Gives no row when the pair shares no scored month in the period. `nested` is the task's own
// slot, filled only for a refit against a baseline nested in it and left empty otherwise.
std::optional<ScoreRow> scoreRow(stats::SimulationCache& cache, const MonthlyHistory& h, const BacktestResult& r,
                                 const ModelFamily& family, const TimedReturns& timed, const ScoreTask& task,
                                 std::optional<NestedInput>& nested) {
  const int m = family.model;
  const int horizon = modelInfo(m).horizon;
  const Track& f = *family.forecasts()[task.forecast];
  const Track& b = *family.baselines()[task.baseline];
  const Paired x = paired(h, r, m, f, b, task.period);
  if (x.model.empty()) return std::nullopt;
  ScoreRow row;
  // Fills just the PairScore part of the row and leaves the other fields at their defaults. It has
  // to come before the Clark-West and gain steps, because tooFewToJudge reads the month count set
  // here.
  static_cast<PairScore&>(row) = pairScore(cache, x.model, x.baseline, horizon);
  row.model = m;
  row.forecast = f.source;
  row.period = task.period;
  row.baseline = b.source;
  row.r2os = 100 * stats::outOfSampleR2(x.model, x.baseline);
  if (nestedIn(f.source, b.source)) nested = prepareClarkWest(cache, h, r, family, x, b.source, row);
  if (!timed.forecasts.empty() && !row.tooFewToJudge() &&
      (b.source == SourceId::PrevailingMean || b.source == SourceId::Drift)) {
    row.cerGain = certaintyEquivalentGain(h, r, timed.forecasts[task.forecast], timed.baselines[task.baseline], task.period);
  }
  // The month count can't be zero here, as an empty pairing has already returned. The cast avoids
  // integer division: 18 hits in 24 months give 0.75, not 0.
  row.hitRate = static_cast<double>(x.hits) / row.months;
  row.shareUp = static_cast<double>(x.ups) / row.months;
  return row;
}

}  // namespace

namespace {

// The Clark-West tests of family i's refit against its nested baselines, in every
// period, on the refit's design.
void addClarkWestTests(stats::SimulationCache& cache, const ModelFamily& family, std::size_t i,
                       const std::vector<ScoreTask>& tasks, const std::vector<std::optional<NestedInput>>& nested,
                       std::vector<std::optional<ScoreRow>>& scored) {
  // Position c in the comparisons, the adjusted series and the returned tests belongs to task
  // at[c], which is how a result finds its way back to its row.
  std::vector<std::size_t> at;
  std::vector<stats::NestedComparison> comparisons;
  std::vector<std::vector<double>> adjusted;
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    if (tasks[t].family != i || !nested[t] || !scored[t]) continue;
    at.push_back(t);
    comparisons.push_back(nested[t]->comparison);
    adjusted.push_back(nested[t]->adjusted);
  }
  // Also keeps a family without a refit design from reaching the dereference below, since such a
  // family never has a nested input.
  if (at.empty()) return;
  const auto tests = stats::clarkWestTests(cache, *family.refitDesign, comparisons, adjusted);
  // Only rows of family i are changed, so several families can be tested at once without touching
  // the same row.
  for (std::size_t c = 0; c < at.size(); ++c) judgeClarkWest(tests[c], *scored[at[c]]);
}

}  // namespace

std::vector<ScoreRow> scoreRows(RunResources& run, const MonthlyHistory& h, const BacktestResult& r,
                                const std::array<ModelFamily, kModelCount>& families) {
  std::vector<TimedReturns> timed(families.size());
  run.workers.forEach(families.size(), [&](std::size_t i) { timed[i] = timedReturnsOf(h, r, families[i]); });
  std::vector<ScoreTask> tasks;
  for (std::size_t i = 0; i < families.size(); ++i) {
    const std::size_t forecasts = families[i].forecasts().size();
    const std::size_t baselines = families[i].baselines().size();
    // This nesting sets the order of the returned rows: by family, then forecast, period and
    // baseline. A family with 3 forecasts and 2 baselines gets 3 x 3 x 2 = 18 tasks.
    for (std::size_t fi = 0; fi < forecasts; ++fi)
      for (Period p : {Period::Fitted, Period::OutOfSample, Period::All})
        for (std::size_t bi = 0; bi < baselines; ++bi) tasks.push_back({i, fi, bi, p});
  }
  // Both vectors get their full size before the threads start, so no element moves while another
  // thread is writing.
  std::vector<std::optional<ScoreRow>> scored(tasks.size());
  std::vector<std::optional<NestedInput>> nested(tasks.size());
  run.workers.forEach(tasks.size(), [&](std::size_t t) {
    const ScoreTask& task = tasks[t];
    scored[t] = scoreRow(run.cache, h, r, families[task.family], timed[task.family], task, nested[t]);
  });
  // Reads the nested inputs and rows stored by the pass above, so it can't be merged with it or
  // moved ahead.
  run.workers.forEach(families.size(), [&](std::size_t i) { addClarkWestTests(run.cache, families[i], i, tasks, nested, scored); });
  // Tasks without a scored month drop out here; the rest keep their task order, whichever thread
  // finished first.
  std::vector<ScoreRow> rows;
  for (std::optional<ScoreRow>& row : scored)
    if (row) rows.push_back(std::move(*row));
  return rows;
}

// Pairs months exactly as scoreRow does, so the series matches the one behind the row's verdict.
// It is empty when the family lacks either source or the two share no month in the period.
std::vector<double> lossDifferences(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& family,
                                    SourceId forecast, SourceId baseline, Period p, bool squared) {
  const Track* f = family.track(forecast);
  const Track* b = family.track(baseline);
  if (!f || !b) return {};
  const Paired x = paired(h, r, family.model, *f, *b, p);
  return lossesBetween(x.model, x.baseline, squared);
}

std::vector<ScoreRow> rowsOf(const std::vector<ScoreRow>& rows, SourceId forecast) {
  std::vector<ScoreRow> out;
  for (const ScoreRow& row : rows)
    if (row.forecast == forecast) out.push_back(row);
  return out;
}

// A single row of any forecast is enough for a period to count as present. With fitted rows but
// none out of sample, Fitted is shown and All is not.
bool periodShown(const std::vector<ScoreRow>& rows, Period p) {
  auto has = [&](Period q) { return std::any_of(rows.begin(), rows.end(), [&](const ScoreRow& r) { return r.period == q; }); };
  if (p != Period::All) return has(p);
  return has(Period::Fitted) && has(Period::OutOfSample);
}

}  // namespace oxby::backtest
