// The verdicts of the score tables worked out again from their definitions, on a
// made-up history whose forecasts are built to give each verdict: Clark-West read
// one-sided, its measured size that of the adjusted differences, the certainty-
// equivalent gains against both S&P 500 baselines, the combinations' weights from the
// errors published by then, the 5 % line of a comparison and the best baseline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/run/equity_timing.h"
#include "backtest/run/forecast_family.h"
#include "backtest/write/report_text.h"
#include "backtest/stats/diebold_mariano.h"
#include "backtest/stats/combination.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"
#include "backtest/judge/track_record.h"
#include "support/simulations.h"
#include "support/two_column_design.h"
#include "backtest/write/score_files.h"

namespace oxby::backtest {
namespace {

// 400 months from January 1983: the S&P 500 wanders with a drift, the bill rate and
// the dividend yield move a little, consumer prices rise; the rest stay put.
MonthlyHistory wanderingHistory(int firstYear = 1983, int firstMonth = 1) {
  MonthlyHistory h;
  h.firstYear = firstYear;
  h.firstMonth = firstMonth;
  constexpr int kLength = 400;
  stats::NormalDraws noise(31);
  double index = 100;
  double cpi = 100;
  for (int k = 0; k < kLength; ++k) {
    index *= std::exp(0.006 + 0.04 * noise.next());
    cpi *= 1.003 + 0.002 * noise.next();
    const double bill = 5 + 0.5 * std::sin(k / 15.0) + 0.1 * noise.next();
    const double dividends = 3 + 0.2 * std::sin(k / 40.0);
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      if (seriesInfo(s).lagMonths > 0 && k >= kLength - 2) continue;
      const double v = s == kSP500 ? index : s == kTBill ? bill : s == kSPDivM ? dividends : s == kCPI ? cpi : 8.0;
      h.of(s).push_back(static_cast<float>(v));
    }
  }
  return h;
}

// The program's stand-in: every model calls a small rise or fall that does not depend
// on what follows.
ModelHooks wobblingForecast() {
  ModelHooks hooks;
  hooks.forecast = [](const ObservationTable&, int n) {
    ForecastVector y;
    for (int m = 1; m <= kModelCount; ++m) y.y(m) = static_cast<float>(1.0 + 0.01 * std::sin(n * 0.7 + m));
    return y;
  };
  return hooks;
}

struct WanderingRun {
  MonthlyHistory history;
  BacktestResult result;
  std::array<ModelFamily, kModelCount> families;
};

const WanderingRun& wanderingRun() {
  static const WanderingRun run = [] {
    WanderingRun r;
    r.history = wanderingHistory();
    r.result = runBacktest(r.history, wobblingForecast());
    r.families = forecastFamilies(r.history, r.result, nullptr);
    return r;
  }();
  return run;
}

// A refitted forecast put into a family by hand: the ratio `shape` gives from the
// realised ratio and the row, in the months a design of an intercept and a slow wave
// fitted on 60 pairs has a fit; Clark-West's null is simulated on that design.
template <typename Shape>
std::array<ModelFamily, kModelCount> withRefit(int m, Shape shape) {
  const WanderingRun& run = wanderingRun();
  std::array<ModelFamily, kModelCount> families = run.families;
  const auto i = static_cast<std::size_t>(m - 1);
  std::vector<double> wave;
  std::vector<int> months;
  for (const MonthResult& month : run.result.months) months.push_back(month.k);
  for (int t = 0; t <= months.back(); ++t) wave.push_back(std::sin(t / 9.0));
  families[i].refitDesign =
      std::make_shared<const stats::RefitDesign>(oxby::testing::twoColumnDesign(wave, months, 60, modelInfo(m).horizon));
  Track refit{SourceId::Refit, std::vector<double>(run.result.months.size(), std::nan(""))};
  for (std::size_t row = 0; row < run.result.months.size(); ++row)
    if (run.result.months[row].known[i] && families[i].refitDesign->months[row].fitted())
      refit.ratio[row] = shape(run.result.months[row].realised[i], row);
  std::vector<Track>& tracks = families[i].tracks;
  tracks.insert(std::find_if(tracks.begin(), tracks.end(), [](const Track& t) { return isBaseline(t.source); }), refit);
  return families;
}

const ScoreRow* rowOf(const std::vector<ScoreRow>& rows, int m, SourceId v, Period p, SourceId b) {
  for (const ScoreRow& row : rows)
    if (row.model == m && row.forecast == v && row.period == p && row.baseline == b) return &row;
  return nullptr;
}

// Clark-West asks whether the refit beats a baseline nested in it, so only a refit
// whose moves away from the baseline go the outcome's way is better; one that moves
// against the outcome every month has a strongly negative statistic, which a two-sided
// reading would call a win.
TEST(ScoreVerdicts, ClarkWestIsReadOneSided) {
  const WanderingRun& run = wanderingRun();
  struct Case {
    const char* what;
    double lean;  // the refit's move from no change, as a share of the realised move
    Verdict verdict;
  };
  for (const Case& c : {Case{"moves with the outcome", 0.5, Verdict::ModelBetter},
                        Case{"moves against the outcome", -0.5, Verdict::NoDifference}}) {
    SCOPED_TRACE(c.what);
    const auto families = withRefit(1, [&](double realised, std::size_t) { return 1 + c.lean * (realised - 1); });
    const std::vector<ScoreRow> rows = scoreRows(oxby::testing::runResources(), run.history, run.result, families);
    const ScoreRow* row = rowOf(rows, 1, SourceId::Refit, Period::OutOfSample, SourceId::NoChange);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->clarkWest);
    ASSERT_FALSE(row->clarkWest->tooDependent);
    EXPECT_EQ(row->clarkWest->pAbove, c.lean > 0 ? 0.0 : 1.0);
    EXPECT_EQ(row->clarkWestVerdict, c.verdict);
    EXPECT_EQ(row->clarkWest->stat > 0, c.lean > 0);
  }
}

// The measured size of Clark-West is that of the adjusted differences it tests,
// f = e_b^2 - (e_m^2 - (f_b - f_m)^2), not of the plain squared-error differences: a
// refit that turns about no change every month, by a swing that grows and shrinks
// slowly, gives the one differences that change sign month by month and the other
// slow waves.
TEST(ScoreVerdicts, ClarkWestSizeIsThatOfTheAdjustedDifferences) {
  const WanderingRun& run = wanderingRun();
  const int m = 2;  // the 6-month S&P 500
  const auto i = static_cast<std::size_t>(m - 1);
  const auto families = withRefit(m, [](double, std::size_t row) {
    return 1 + (row % 2 == 0 ? 0.2 : -0.2) * (1 + 0.9 * std::sin(static_cast<double>(row) / 12.0));
  });
  const std::vector<ScoreRow> rows = scoreRows(oxby::testing::runResources(), run.history, run.result, families);
  const ScoreRow* row = rowOf(rows, m, SourceId::Refit, Period::OutOfSample, SourceId::NoChange);
  ASSERT_NE(row, nullptr);
  std::vector<double> adjusted;
  std::vector<double> plain;
  const std::vector<double>& refit = families[i].track(SourceId::Refit)->ratio;
  for (std::size_t t = 0; t < run.result.months.size(); ++t) {
    const MonthResult& month = run.result.months[t];
    if (!month.known[i] || !outcomeInPeriod(run.history, m, month.k, Period::OutOfSample)) continue;
    const double em = 100 * (refit[t] - month.realised[i]);
    const double eb = 100 * (1 - month.realised[i]);
    const double gap = 100 * (1 - refit[t]);
    adjusted.push_back(eb * eb - (em * em - gap * gap));
    plain.push_back(eb * eb - em * em);
  }
  ASSERT_EQ(static_cast<int>(adjusted.size()), row->months);
  EXPECT_EQ(row->clarkWestSize, stats::measuredSize(oxby::testing::simulations(), adjusted, modelInfo(m).horizon));
  EXPECT_NE(stats::measuredSize(oxby::testing::simulations(), plain, modelInfo(m).horizon), row->clarkWestSize);  // the case tells the two apart
}

// The certainty-equivalent gain of timing stocks by a forecast over timing them by a
// baseline, against the prevailing mean and against the drift (none against no
// change, and none on too few months), in percent a year.
TEST(ScoreVerdicts, CertaintyEquivalentGainsAgainstBothStockBaselines) {
  const WanderingRun& run = wanderingRun();
  const std::vector<ScoreRow> rows = scoreRows(oxby::testing::runResources(), run.history, run.result, run.families);
  int gains = 0;
  for (const ScoreRow& row : rows) {
    if (modelInfo(row.model).series() != kSP500 || row.forecast != SourceId::Model) continue;
    SCOPED_TRACE(std::string(modelInfo(row.model).key) + " " + periodKey(row.period) + " " + sourceInfo(row.baseline).key);
    const bool priced = (row.baseline == SourceId::Drift || row.baseline == SourceId::PrevailingMean) &&
                        row.months >= kFewestMonthsToJudge;
    ASSERT_EQ(row.cerGain.has_value(), priced);
    if (!priced) continue;
    ++gains;
    const ModelFamily& f = run.families[static_cast<std::size_t>(row.model - 1)];
    const int h = modelInfo(row.model).horizon;
    const std::vector<double> model = timedReturns(run.history, run.result, f.track(row.forecast)->ratio, h);
    const std::vector<double> baseline = timedReturns(run.history, run.result, f.track(row.baseline)->ratio, h);
    EXPECT_EQ(*row.cerGain, *certaintyEquivalentGain(run.history, run.result, model, baseline, row.period));
  }
  EXPECT_EQ(gains, 3 * 2 * 2);  // three horizons, two periods with enough months, two baselines
}

// R2os is 1 less the forecast's squared errors over the baseline's, in percent.
TEST(ScoreVerdicts, OutOfSampleR2IsAgainstTheRowsBaseline) {
  const WanderingRun& run = wanderingRun();
  const std::vector<ScoreRow> rows = scoreRows(oxby::testing::runResources(), run.history, run.result, run.families);
  const ScoreRow* row = rowOf(rows, 1, SourceId::Model, Period::OutOfSample, SourceId::Drift);
  ASSERT_NE(row, nullptr);
  const ModelFamily& f = run.families[0];
  double model = 0;
  double drift = 0;
  for (std::size_t t = 0; t < run.result.months.size(); ++t) {
    const MonthResult& month = run.result.months[t];
    if (!month.known[0] || !outcomeInPeriod(run.history, 1, month.k, Period::OutOfSample)) continue;
    model += std::pow(100 * (f.track(SourceId::Model)->ratio[t] - month.realised[0]), 2);
    drift += std::pow(100 * (f.track(SourceId::Drift)->ratio[t] - month.realised[0]), 2);
  }
  EXPECT_NEAR(row->r2os, 100 * (1 - model / drift), 1e-9);
  EXPECT_NEAR(row->rmse * row->rmse / (row->baselineRmse * row->baselineRmse), model / drift, 1e-12);
}

// The error-weighted combination of month k weighs each forecast by its discounted
// squared errors (discount 0.9 a month, the latest counting most) over the forecasts
// whose outcome is published by k: those made h months before or earlier, the one made
// exactly h months before among them, and none made later. Today's, a month after the
// backtest's last, is weighed the same way.
TEST(ScoreVerdicts, ErrorWeightsUseEveryErrorPublishedByThenAndNoOther) {
  const WanderingRun& run = wanderingRun();
  const std::vector<MonthResult>& months = run.result.months;
  for (int m : {1, 9, 10, 12}) {
    SCOPED_TRACE(std::string(modelInfo(m).key));
    const ModelFamily& f = run.families[static_cast<std::size_t>(m - 1)];
    const auto i = static_cast<std::size_t>(m - 1);
    std::vector<const std::vector<double>*> joined{&f.track(SourceId::Model)->ratio};
    for (const Track* b : f.baselines()) joined.push_back(&b->ratio);
    auto present = [&](std::size_t r) {
      return std::all_of(joined.begin(), joined.end(), [&](const std::vector<double>* x) { return std::isfinite((*x)[r]); });
    };
    // The combination at month n of the forecasts' values then.
    auto expected = [&](const std::vector<double>& values, int n) {
      std::vector<double> phi(joined.size(), 0.0);
      bool anyKnown = false;
      for (std::size_t past = 0; past < months.size(); ++past) {
        const MonthResult& before = months[past];
        if (before.k + modelInfo(m).horizon > n || !before.known[i] || !present(past)) continue;
        anyKnown = true;
        for (std::size_t j = 0; j < joined.size(); ++j)
          phi[j] = 0.9 * phi[j] + std::pow(forecastError(run.history, m, before.k, (*joined[j])[past], before.realised[i]), 2);
      }
      double sum = 0;
      double total = 0;
      for (std::size_t j = 0; j < joined.size(); ++j) {
        const double w = anyKnown ? 1 / phi[j] : 1.0;
        sum += w * values[j];
        total += w;
      }
      return sum / total;
    };
    const std::vector<double>& weighted = f.track(SourceId::Weighted)->ratio;
    int compared = 0;
    for (std::size_t row = 0; row < months.size(); ++row) {
      if (!present(row)) continue;
      std::vector<double> values;
      for (const std::vector<double>* x : joined) values.push_back((*x)[row]);
      EXPECT_NEAR(weighted[row], expected(values, months[row].k), 1e-12) << run.history.label(months[row].k);
      ++compared;
    }
    EXPECT_GT(compared, 250);
    const int today = run.history.length() - 1;
    const std::vector<double> values{1.02, 0.99, 1.0, 1.01};
    const std::optional<Combinations> c =
        combinationsAt(run.history, run.result, f, std::span<const double>(values.data(), joined.size()), today);
    ASSERT_TRUE(c);
    EXPECT_NEAR((*c)[2], expected(values, today), 1e-12);  // the error-weighted one
  }
}

// A comparison calls a side better where the primary test's two-sided p, the larger of
// its two nulls', is below 5 %, and no difference from 5 % up: one series of
// differences, shifted to means that put p just either side of the line (just above it
// the bootstrap is the stricter null), and between 1 and 2 %.
TEST(ScoreVerdicts, AComparisonIsDecidedBelowFivePercent) {
  struct Case {
    double mean;
    double pLow, pHigh;  // where the case's p lies
    Verdict verdict;
  };
  const Case cases[] = {
      {-0.22, 0.04, 0.05, Verdict::ModelBetter},
      {0.22, 0.04, 0.05, Verdict::BaselineBetter},
      {-0.21, 0.05, 0.06, Verdict::NoDifference},
      {0.21, 0.05, 0.06, Verdict::NoDifference},
      {-0.28, 0.01, 0.02, Verdict::ModelBetter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean);
    stats::NormalDraws noise(5);
    std::vector<double> d(200);
    double x = 0;
    for (double& v : d) {
      x = 0.3 * x + noise.next();
      v = x;
    }
    const double drawn = std::accumulate(d.begin(), d.end(), 0.0) / static_cast<double>(d.size());
    for (double& v : d) v += c.mean - drawn;
    const LossScore s = lossScore(oxby::testing::simulations(), d, 3);
    ASSERT_TRUE(s.primary);
    ASSERT_FALSE(s.primary->tooDependent);
    EXPECT_EQ(s.primary->pTwoSided, std::max(s.primary->pTwoSidedAr1, s.primary->pTwoSidedBootstrap));
    EXPECT_EQ(s.primary->bootstrapStricter, s.primary->pTwoSidedBootstrap > s.primary->pTwoSidedAr1);
    if (c.verdict == Verdict::NoDifference) {
      EXPECT_TRUE(s.primary->bootstrapStricter);
    }
    EXPECT_GE(s.primary->pTwoSided, c.pLow);
    EXPECT_LT(s.primary->pTwoSided, c.pHigh);
    EXPECT_EQ(s.verdict, c.verdict) << s.primary->pTwoSided;
  }
}

// The best baseline of a model and period is the one with the smallest squared error,
// whichever order the rows come in; the fixed model's rows decide it.
TEST(ScoreVerdicts, BestBaselineHasTheSmallestSquaredError) {
  auto row = [](SourceId b, double rmse, double mae, SourceId v = SourceId::Model) {
    ScoreRow r;
    r.model = 1;
    r.period = Period::OutOfSample;
    r.forecast = v;
    r.baseline = b;
    r.baselineRmse = rmse;
    r.baselineMae = mae;
    return r;
  };
  const std::vector<ScoreRow> rows{row(SourceId::NoChange, 7.0, 5.0), row(SourceId::Drift, 6.5, 5.5),
                                   row(SourceId::PrevailingMean, 6.9, 4.0),
                                   row(SourceId::NoChange, 1.0, 1.0, SourceId::Refit)};
  EXPECT_EQ(bestBaseline(rows, 1, Period::OutOfSample), SourceId::Drift);
  const std::vector<ScoreRow> reversed(rows.rbegin(), rows.rend());
  EXPECT_EQ(bestBaseline(reversed, 1, Period::OutOfSample), SourceId::Drift);
  EXPECT_FALSE(bestBaseline(rows, 2, Period::OutOfSample));
  EXPECT_FALSE(bestBaseline(rows, 1, Period::Fitted));
}

}  // namespace
}  // namespace oxby::backtest

namespace oxby::backtest {
namespace {

std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Each verdict and figure of a score row lands in the column of backtest-scores.csv
// that names it: the two losses' p, each null's p, the stricter null and the verdict,
// R2os, Clark-West's one-sided p under each null and the certainty-equivalent gain.
TEST(ScoreVerdicts, ScoresFileColumnsHoldTheirFigures) {
  const WanderingRun& run = wanderingRun();
  // A refit that wobbles with no regard to the outcome: Clark-West's p is neither 0 nor 1.
  const auto families = withRefit(1, [](double, std::size_t row) { return 1 + 0.03 * std::sin(row * 0.7); });
  const std::vector<ScoreRow> rows = scoreRows(oxby::testing::runResources(), run.history, run.result, families);
  const std::string csv = scoresCsv(rows);
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(csv.substr(at, end - at));
  ASSERT_EQ(lines.size(), rows.size() + 1);
  const std::vector<std::string> header = csvFields(lines[0]);
  auto p = [](const std::optional<stats::MeanTest>& t) { return t ? fullNumber(t->pTwoSided) : std::string(); };
  auto nulls = [](const std::optional<stats::MeanTest>& t) {
    if (!t) return std::string(",,");
    return fullNumber(t->pTwoSidedAr1) + "," + fullNumber(t->pTwoSidedBootstrap) + "," +
           (t->pTwoSidedBootstrap > t->pTwoSidedAr1 ? "bootstrap" : "ar1");
  };
  int clarkWest = 0;
  int gains = 0;
  std::set<std::string> stricter;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ScoreRow& row = rows[i];
    const std::vector<std::string> fields = csvFields(lines[i + 1]);
    ASSERT_EQ(fields.size(), header.size()) << lines[i + 1];
    std::map<std::string, std::string> f;
    for (std::size_t c = 0; c < header.size(); ++c) f[header[c]] = fields[c];
    SCOPED_TRACE(lines[i + 1]);
    EXPECT_EQ(f["model"], columnKey(row.model, row.forecast));
    EXPECT_EQ(f["baseline"], sourceInfo(row.baseline).key);
    EXPECT_EQ(f["abs_p"], p(row.absolute.primary));
    EXPECT_EQ(f["abs_verdict"], verdictKey(row.absolute.verdict));
    EXPECT_EQ(f["sq_p"], p(row.squared.primary));
    EXPECT_EQ(f["sq_verdict"], verdictKey(row.squared.verdict));
    EXPECT_EQ(f["sq_size_5pct"], fullNumber(row.squared.size));
    EXPECT_EQ(f["r2_os"], fullNumber(row.r2os));
    EXPECT_EQ(f["cw_t"], row.clarkWest ? fullNumber(row.clarkWest->stat) : std::string());
    EXPECT_EQ(f["cw_p"], row.clarkWest ? fullNumber(row.clarkWest->pAbove) : std::string());
    for (const char* loss : {"abs", "sq"}) {
      const std::string key = loss;
      EXPECT_EQ(f[key + "_p_ar1"] + "," + f[key + "_p_bootstrap"] + "," + f[key + "_stricter_null"],
                nulls(key == "abs" ? row.absolute.primary : row.squared.primary));
      if (!f[key + "_p"].empty()) {
        EXPECT_EQ(std::stod(f[key + "_p"]), std::max(std::stod(f[key + "_p_ar1"]), std::stod(f[key + "_p_bootstrap"])));
      }
      stricter.insert(f[key + "_stricter_null"]);
    }
    EXPECT_EQ(f["cw_verdict"], verdictKey(row.clarkWestVerdict));
    EXPECT_EQ(f["cer_gain"], row.cerGain ? fullNumber(*row.cerGain) : std::string());
    clarkWest += row.clarkWest && row.clarkWest->pAbove > 0 && row.clarkWest->pAbove < 1 ? 1 : 0;
    gains += row.cerGain ? 1 : 0;
  }
  EXPECT_GT(clarkWest, 0);
  EXPECT_GT(gains, 0);
  EXPECT_EQ(stricter, (std::set<std::string>{"", "ar1", "bootstrap"}));  // each null is the stricter somewhere
}

}  // namespace
}  // namespace oxby::backtest

namespace oxby::backtest {
namespace {

// The tables mark the side that erred less: * where the primary test finds it better
// beyond chance (either side), ? where the errors are too dependent to judge, nothing
// where there is no difference or too few months.
TEST(ScoreVerdicts, TablesMarkTheSideByItsVerdict) {
  struct Case {
    Verdict verdict;
    const char* side;
    const char* shown;
  };
  const Case cases[] = {
      {Verdict::ModelBetter, "model", "model*"},   {Verdict::BaselineBetter, "base", "base*"},
      {Verdict::TooDependent, "base", "base?"},    {Verdict::TooDependent, "model", "model?"},
      {Verdict::NoDifference, "model", "model"},   {Verdict::TooFew, "base", "base"},
      {Verdict::Untested, "model", "model"},
  };
  for (const Case& c : cases) {
    LossScore s;
    s.verdict = c.verdict;
    EXPECT_EQ(markedSide(s, c.side), c.shown) << verdictKey(c.verdict);
  }
}

// Two years of months are the fewest a comparison is judged on: 23 are too few, 24
// are enough.
TEST(ScoreVerdicts, TwoYearsOfMonthsAreEnoughToJudge) {
  stats::NormalDraws noise(9);
  std::vector<double> d;
  for (int t = 0; t < 24; ++t) d.push_back(noise.next() - 2);
  EXPECT_EQ(lossScore(oxby::testing::simulations(), std::vector<double>(d.begin(), d.end() - 1), 3).verdict, Verdict::TooFew);
  const LossScore enough = lossScore(oxby::testing::simulations(), d, 3);
  EXPECT_NE(enough.verdict, Verdict::TooFew);
  EXPECT_TRUE(enough.primary);
  ScoreRow row;
  row.months = 23;
  EXPECT_TRUE(row.tooFewToJudge());
  row.months = 24;
  EXPECT_FALSE(row.tooFewToJudge());
}

}  // namespace
}  // namespace oxby::backtest

namespace oxby::backtest {
namespace {

// A confidence set, like a comparison, needs two years of months: histories that
// start a month apart put 24 and 23 outcomes of the 3-month S&P 500, bond and bill
// models in the fitted period (forecasts from the 73rd month, outcomes to December
// 1989), and 26 and 25 of the 3-month inflation model (its outcome a month after the
// forecast's latest published prices, two months ahead of the others').
TEST(ScoreVerdicts, AConfidenceSetNeedsTwoYearsOfMonths) {
  struct Case {
    int firstMonth;  // of 1981
    std::set<int> models;  // those with a set of the fitted months
  };
  for (const Case& c : {Case{10, {1, 4, 7, 10}}, Case{11, {10}}}) {
    SCOPED_TRACE(c.firstMonth);
    const MonthlyHistory h = wanderingHistory(1981, c.firstMonth);
    const BacktestResult r = runBacktest(h, wobblingForecast());
    std::array<ModelFamily, kModelCount> families = forecastFamilies(h, r, nullptr);
    // The fixed model and the baselines known from the first month; the prevailing
    // mean and the combinations come later.
    for (ModelFamily& f : families) {
      std::erase_if(f.tracks, [](const Track& t) {
        return t.source != SourceId::Model && (!isBaseline(t.source) || t.source == SourceId::PrevailingMean);
      });
    }
    const TrackRecord record = trackRecord(oxby::testing::runResources(), h, r, portfolioTracks(h, r), nullptr, families, {});
    std::set<int> models;
    for (const ConfidenceMember& m : record.confidence) {
      if (m.period != Period::Fitted) continue;
      EXPECT_GE(m.months, 24) << std::string(modelInfo(m.model).key);
      models.insert(m.model);
    }
    EXPECT_EQ(models, c.models);
  }
}

}  // namespace
}  // namespace oxby::backtest
