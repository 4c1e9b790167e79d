#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/outcomes.h"
#include "backtest/write/refit_report.h"
#include "backtest/run/walk_forward_refit.h"
#include "forecast/regression_models.h"
#include "support/history_cut.h"
#include "support/simulations.h"

namespace oxby::backtest {
namespace {

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

const MonthlyHistory& wholeHistory() {
  static const HistoryLoad load = loadMonthlyCsv(kRoot / "data/source/us-monthly.csv");
  EXPECT_TRUE(load.ok()) << load.error;
  return load.history;
}

// What each model predicts, written out again here: series s at t + ahead over
// series s at t + base, published `horizon` months after t. The bill rate's refit
// fits the change in points, s at t + ahead less s at t, and turns the fitted change
// back into a ratio to the rate at the forecast month.
struct Target {
  SeriesId series;
  int ahead;
  int base;
  int horizon;
  bool changes = false;
};
constexpr Target kTargets[kModelCount] = {
    {kSP500, 3, 0, 3},        {kSP500, 6, 0, 6},         {kSP500, 12, 0, 12},       {kTBond, 3, 0, 3},
    {kTBond, 6, 0, 6},        {kTBond, 12, 0, 12},       {kTBill, 3, 0, 3, true},   {kTBill, 6, 0, 6, true},
    {kTBill, 12, 0, 12, true}, {kCPI, 1, -2, 3},         {kCPI, 4, -2, 6},          {kCPI, 10, -2, 12},
};

// Least squares the long way: the normal equations in long double, solved by
// Gauss-Jordan elimination with partial pivoting, and the Newey-West sandwich by
// plain sums. Independent of the QR the program uses.
struct ReferenceFit {
  std::vector<long double> beta;
  std::vector<long double> standardError;
  long double forecast = 0;
  int pairs = 0;
};

std::vector<std::vector<long double>> inverse(std::vector<std::vector<long double>> a) {
  const std::size_t n = a.size();
  std::vector<std::vector<long double>> inv(n, std::vector<long double>(n, 0));
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1;
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    std::swap(inv[c], inv[pivot]);
    const long double d = a[c][c];
    for (std::size_t j = 0; j < n; ++j) {
      a[c][j] /= d;
      inv[c][j] /= d;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const long double f = a[r][c];
      for (std::size_t j = 0; j < n; ++j) {
        a[r][j] -= f * a[c][j];
        inv[r][j] -= f * inv[c][j];
      }
    }
  }
  return inv;
}

ReferenceFit referenceFit(const TermHistory& terms, const MonthlyHistory& h, int m, int n, int window) {
  const Target& target = kTargets[m - 1];
  const int last = n - target.horizon;
  const int first = window == 0 ? terms.first() : std::max(terms.first(), last - window + 1);
  const int k = termCount(m) + 1;
  std::vector<std::vector<long double>> x;
  std::vector<long double> y;
  for (int t = first; t <= last; ++t) {
    std::vector<long double> row{1.0L};
    for (int j = 0; j < k - 1; ++j) row.push_back(terms.term(m, j, t));
    x.push_back(row);
    const long double later = h.at(target.series, t + target.ahead);
    const long double start = h.at(target.series, t + target.base);
    y.push_back(target.changes ? later - start : later / start);
  }
  const std::size_t rows = x.size();
  std::vector<std::vector<long double>> gram(k, std::vector<long double>(k, 0));
  std::vector<long double> xy(k, 0);
  for (std::size_t r = 0; r < rows; ++r)
    for (int i = 0; i < k; ++i) {
      xy[i] += x[r][i] * y[r];
      for (int j = 0; j < k; ++j) gram[i][j] += x[r][i] * x[r][j];
    }
  const auto bread = inverse(gram);
  ReferenceFit fit;
  fit.pairs = static_cast<int>(rows);
  fit.beta.assign(k, 0);
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) fit.beta[i] += bread[i][j] * xy[j];
  fit.forecast = fit.beta[0];
  for (int j = 1; j < k; ++j) fit.forecast += fit.beta[j] * terms.term(m, j - 1, n);
  if (target.changes) fit.forecast = 1 + fit.forecast / h.at(target.series, n);

  std::vector<long double> u(rows);
  for (std::size_t r = 0; r < rows; ++r) {
    u[r] = y[r];
    for (int j = 0; j < k; ++j) u[r] -= fit.beta[j] * x[r][j];
  }
  const int lags = target.horizon - 1;
  std::vector<std::vector<long double>> meat(k, std::vector<long double>(k, 0));
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t s = 0; s < rows; ++s) {
      const int l = std::abs(static_cast<int>(r) - static_cast<int>(s));
      if (l > lags) continue;
      const long double w = 1.0L - static_cast<long double>(l) / (lags + 1);
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) meat[i][j] += w * x[r][i] * u[r] * u[s] * x[s][j];
    }
  for (int i = 0; i < k; ++i) {
    long double v = 0;
    for (int a = 0; a < k; ++a)
      for (int b = 0; b < k; ++b) v += bread[i][a] * meat[a][b] * bread[b][i];
    fit.standardError.push_back(std::sqrt(v));
  }
  return fit;
}

// The terms are those the fixed models multiply their coefficients into: the fixed
// coefficients applied to them give the program's own forecast.
TEST(WalkForwardRefit, TermsAreThoseOfTheFixedModels) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  EXPECT_EQ(terms.first(), 61);  // the models read 61 months back
  EXPECT_EQ(terms.last(), h.length() - 1);
  ForecastTables tables(h);
  ObservationTable table;
  for (int k : {72, 300, 600, terms.last()}) {
    const ForecastVector y = evaluateModels(table, tables.tableFor(k, table));
    for (int m = 1; m <= kModelCount; ++m) {
      const RegressionModel& model = kRegressionModels[static_cast<std::size_t>(m - 1)];
      double sum = model.intercept;
      for (int t = 0; t < model.termCount; ++t) sum += model.terms[static_cast<std::size_t>(t)].coefficient * terms.term(m, t, k);
      EXPECT_NEAR(sum, static_cast<double>(y.y(m)), 1e-5) << h.label(k) << " Y" << m;
    }
  }
}

// Coefficients, forecasts and standard errors against the independent least squares,
// for every model at months early and late in the history, over a short, a long and
// an expanding window.
TEST(WalkForwardRefit, AgreesWithIndependentLeastSquares) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  for (int window : {40, 240, 0}) {
    for (int n : {200, 420, 560, terms.last()}) {
      for (int m = 1; m <= kModelCount; ++m) {
        SCOPED_TRACE(::testing::Message() << "window " << window << " " << h.label(n) << " Y" << m);
        const RefitFit fit = refitWithErrors(terms, h, m, n, RefitWindow{window});
        const ReferenceFit ref = referenceFit(terms, h, m, n, window);
        ASSERT_EQ(fit.status, RefitStatus::kRefitted);
        EXPECT_EQ(fit.pairs, ref.pairs);
        EXPECT_NEAR(fit.forecast, static_cast<double>(ref.forecast), 1e-9);
        for (int j = 0; j <= termCount(m); ++j) {
          const auto i = static_cast<std::size_t>(j);
          const double se = static_cast<double>(ref.standardError[i]);
          EXPECT_NEAR(fit.coefficient[i], static_cast<double>(ref.beta[i]), 1e-7 * se) << "coefficient " << j;
          EXPECT_NEAR(fit.standardError[i], se, 1e-7 * se) << "standard error " << j;
        }
      }
    }
  }
}

// The run's design gives each month's refitted forecast again from the outcomes,
// as its weights on the window's cross products: the fitted outcome (the ratio, or
// the bill rate's change in points) to 1e-10, over the whole history with 240 pairs;
// and an error of one in the fitted outcome is fittedErrorScale in the scores' unit.
TEST(WalkForwardRefit, TheDesignGivesTheRefitsForecasts) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  const BacktestResult fixed = runBacktest(h, programModels());
  const RefitRun run = runRefit(oxby::testing::runResources(), h, fixed, programModels(), RefitWindow{240});
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(::testing::Message() << "Y" << m);
    const Target& target = kTargets[m - 1];
    const stats::RefitDesign& design = *run.designs[static_cast<std::size_t>(m - 1)];
    ASSERT_EQ(design.columns, termCount(m) + 1);
    ASSERT_EQ(design.horizon, target.horizon);
    ASSERT_EQ(design.months.size(), fixed.months.size());
    // The fitted outcome of every pair month whose outcome is in the history.
    std::vector<double> y(static_cast<std::size_t>(design.pairMonths()), 0.0);
    for (int i = 0; i < design.pairMonths(); ++i) {
      const int t = terms.first() + i;
      if (t + target.ahead >= h.length()) break;
      const double later = h.at(target.series, t + target.ahead);
      const double start = h.at(target.series, t + target.base);
      y[static_cast<std::size_t>(i)] = target.changes ? later - start : later / start;
    }
    int checked = 0;
    for (std::size_t row = 0; row < fixed.months.size(); row += 7) {
      if (run.status[row][static_cast<std::size_t>(m - 1)] != RefitStatus::kRefitted) continue;
      ASSERT_TRUE(design.months[row].fitted());
      const int k = fixed.months[row].k;
      const RefitFit fit = refitModel(terms, h, m, k, RefitWindow{240});
      ASSERT_EQ(design.months[row].last - design.months[row].first + 1, fit.pairs);
      const std::vector<std::size_t> months{row};
      const double u = designForecasts(design, months, y)[0];
      const double ratio = target.changes ? 1 + u / h.at(target.series, k) : u;
      ASSERT_NEAR(ratio, fit.forecast, 1e-10 * std::fabs(fit.forecast)) << h.label(k);
      ++checked;
      if (k + target.ahead >= h.length()) continue;
      const double outcome = y[static_cast<std::size_t>(design.months[row].outcome)];
      const double realised = h.at(target.series, k + target.ahead) / h.at(target.series, k + target.base);
      EXPECT_NEAR(forecastError(h, m, k, fit.forecast, realised), fittedErrorScale(h, m, k) * (u - outcome),
                  1e-9 * std::fabs(fittedErrorScale(h, m, k) * (u - outcome)) + 1e-12)
          << h.label(k);
    }
    EXPECT_GT(checked, 60);
  }
}

// Clark-West's null gives each design's monthly changes the target's own first-order
// autocorrelation, worked the long way: the changes of the log (the bill rate's in
// points) from the first month to the latest published at the first forecast out of
// sample, bias-corrected. Months after it, which that period scores, do not move it;
// a month before it does.
TEST(WalkForwardRefit, TheNullsMonthlyChangesAreTheTargetsAsKnownOutOfSample) {
  const MonthlyHistory& h = wholeHistory();
  const BacktestResult fixed = runBacktest(h, programModels());
  const RefitRun run = runRefit(oxby::testing::runResources(), h, fixed, programModels(), RefitWindow{240});
  int first = -1;
  for (const MonthResult& month : fixed.months)
    if (first < 0 && inPeriod(h, month.k, Period::OutOfSample)) first = month.k;
  ASSERT_EQ(h.label(first), "1990-01");
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(::testing::Message() << "Y" << m);
    const Target& target = kTargets[m - 1];
    std::vector<long double> changes;
    for (int t = 1; t <= first + target.base; ++t) {
      const long double a = h.at(target.series, t - 1), b = h.at(target.series, t);
      changes.push_back(target.changes ? b - a : std::log(b) - std::log(a));
    }
    long double mean = 0, lag0 = 0, lag1 = 0;
    for (long double c : changes) mean += c;
    mean /= changes.size();
    for (std::size_t t = 0; t < changes.size(); ++t) {
      lag0 += (changes[t] - mean) * (changes[t] - mean);
      if (t > 0) lag1 += (changes[t] - mean) * (changes[t - 1] - mean);
    }
    const double rho = static_cast<double>(lag1 / lag0);
    const double corrected = rho + (1 + 3 * rho) / static_cast<double>(changes.size());
    EXPECT_NEAR(run.designs[static_cast<std::size_t>(m - 1)]->changeAutocorrelation, corrected, 1e-9);
    EXPECT_NEAR(monthlyChangeAutocorrelation(h, m, first), corrected, 1e-9);
    MonthlyHistory changed = h;
    std::vector<float>& series = changed.of(target.series);
    for (std::size_t t = static_cast<std::size_t>(first + target.base) + 1; t < series.size(); ++t) series[t] *= 1.5f;
    EXPECT_EQ(monthlyChangeAutocorrelation(changed, m, first), monthlyChangeAutocorrelation(h, m, first));
    series[static_cast<std::size_t>(first + target.base)] *= 1.5f;
    EXPECT_NE(monthlyChangeAutocorrelation(changed, m, first), monthlyChangeAutocorrelation(h, m, first));
  }
  // The bond rate's, the bill rate's and consumer prices' changes run on; the S&P
  // 500's hardly.
  EXPECT_LT(std::fabs(run.designs[0]->changeAutocorrelation), 0.1);
  for (int m : {4, 7, 10}) EXPECT_GT(run.designs[static_cast<std::size_t>(m - 1)]->changeAutocorrelation, 0.25) << m;
}

// The prevailing mean of the bill rate averages the changes in points and adds their
// mean to today's rate; that of the bond rate and of the other targets averages the
// ratios. Worked the long way over the window of 240 pairs at the last month, when the
// bill rate has come back from years near zero: a mean of its ratios would put it far
// above any rate of the window.
TEST(WalkForwardRefit, PrevailingMeanOfTheBillRateAveragesChanges) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  const int n = terms.last();
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(::testing::Message() << "Y" << m);
    const Target& target = kTargets[m - 1];
    long double sum = 0;
    const int last = n - target.horizon;
    for (int t = last - 239; t <= last; ++t) {
      const long double later = h.at(target.series, t + target.ahead);
      const long double start = h.at(target.series, t + target.base);
      sum += target.changes ? later - start : later / start;
    }
    const long double mean = sum / 240;
    const double expected = static_cast<double>(target.changes ? 1 + mean / h.at(target.series, n) : mean);
    const std::optional<double> got = prevailingMean(terms, h, m, n, RefitWindow{240});
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, expected, 1e-12);
  }
  // Today's bill rate and its prevailing mean a year on stay within the rates of the window.
  const std::optional<double> bill = prevailingMean(terms, h, 9, n, RefitWindow{240});
  double highest = 0;
  for (int t = n - 251; t <= n; ++t) highest = std::max(highest, h.at(kTBill, t));
  EXPECT_LT(*bill * h.at(kTBill, n), highest);
}

// With the expanding window a model is first refitted once three pairs per term are
// known; the months before it have no refit, and the run counts them.
TEST(WalkForwardRefit, FirstMonthsWithTooFewPairsHaveNoRefit) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  const BacktestResult fixed = runBacktest(h, programModels());
  const RefitRun run = runRefit(oxby::testing::runResources(), h, fixed, programModels(), RefitWindow{0});
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(::testing::Message() << "Y" << m);
    const int firstRefit = terms.first() + kTargets[m - 1].horizon + kPairsPerTerm * termCount(m) - 1;
    EXPECT_EQ(refitModel(terms, h, m, firstRefit - 1, RefitWindow{0}).status, RefitStatus::kTooShort);
    const RefitFit fit = refitModel(terms, h, m, firstRefit, RefitWindow{0});
    EXPECT_EQ(fit.status, RefitStatus::kRefitted);
    EXPECT_EQ(fit.pairs, kPairsPerTerm * termCount(m));
    const auto i = static_cast<std::size_t>(m - 1);
    EXPECT_EQ(run.counts[i].tooShort, firstRefit - fixed.firstForecast);
    EXPECT_EQ(run.counts[i].refitted + run.counts[i].tooShort, static_cast<int>(fixed.months.size()));
    // A month with no refit is not scored.
    const std::size_t before = static_cast<std::size_t>(firstRefit - 1 - fixed.firstForecast);
    EXPECT_FALSE(run.result.months[before].known[i]);
    EXPECT_TRUE(run.result.months[before + 1].known[i]);
  }
  // A window shorter than three pairs per term never refits the model.
  EXPECT_EQ(refitModel(terms, h, 1, 600, RefitWindow{17}).status, RefitStatus::kTooShort);   // 6 terms
  EXPECT_EQ(refitModel(terms, h, 10, 600, RefitWindow{17}).status, RefitStatus::kRefitted);  // 5 terms
}

// Made-up data: every series wanders, but the prime rate stops moving in month 160,
// so its 12-month and 1-month changes are constant from months 172 and 161 on.
MonthlyHistory primeStopsMoving() {
  MonthlyHistory h;
  h.firstYear = 1970;
  unsigned state = 12345;
  auto noise = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 2001) / 1000.0 - 1.0;  // -1 to 1
  };
  const int length = 300;
  double level[kSeriesCount] = {100, 8, 6, 8, 100, 6, 4, 14};
  for (int k = 0; k < length; ++k) {
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      double& v = level[s - 1];
      if (s == kPrime && k >= 160) {
        // held
      } else if (s == kSP500 || s == kCPI) {
        v *= 1.0 + 0.004 + 0.03 * noise();
      } else {
        v = std::max(0.5, v * (1.0 + 0.05 * noise()));
      }
      if (seriesInfo(s).lagMonths == 0 || k < length - 2) h.of(s).push_back(static_cast<float>(v));
    }
  }
  return h;
}

TEST(WalkForwardRefit, AConstantTermOverTheWindowGivesNoForecast) {
  const MonthlyHistory h = primeStopsMoving();
  const TermHistory terms(h);
  // Late months: the last 60 pairs see a constant prime rate change in the models
  // that use one (the three S&P 500 models and the 3-month bond model).
  for (int n : {260, 297}) {
    for (int m = 1; m <= kModelCount; ++m) {
      SCOPED_TRACE(::testing::Message() << "month " << n << " Y" << m);
      const RefitStatus expected = m <= 4 ? RefitStatus::kRankDeficient : RefitStatus::kRefitted;
      EXPECT_EQ(refitModel(terms, h, m, n, RefitWindow{60}).status, expected);
      // The expanding window still holds the months the prime rate moved.
      EXPECT_EQ(refitModel(terms, h, m, n, RefitWindow{0}).status, RefitStatus::kRefitted);
    }
  }
  const BacktestResult fixed = runBacktest(h, programModels());
  const RefitRun run = runRefit(oxby::testing::runResources(), h, fixed, programModels(), RefitWindow{60});
  EXPECT_GT(run.counts[0].rankDeficient, 50);
  EXPECT_EQ(run.counts[4].rankDeficient, 0);
  EXPECT_EQ(run.latest[0].status, RefitStatus::kRankDeficient);
  for (std::size_t row = 0; row < run.result.months.size(); ++row) {
    if (run.status[row][0] == RefitStatus::kRankDeficient) {
      ASSERT_FALSE(run.result.months[row].known[0]);
    }
  }
  // No December with a model missing gets a refitted portfolio.
  for (const PortfolioYear& y : run.result.years) {
    EXPECT_EQ(run.status[static_cast<std::size_t>(y.k - fixed.firstForecast)][0], RefitStatus::kRefitted);
  }
}

// Made-up data as above, the prime rate moving on, but from month 150 the bill rate
// and the price/earnings ratio are held and the bond rate barely moves (a few millionths of itself). The
// 3-month bond model's yield curve, bill rate over bond rate, is then a straight line
// in the bond rate to within the square of that wiggle, some 1e-12: so nearly a
// combination of its earnings-yield spread and the intercept that its coefficients
// would be noise, though no term is constant.
MonthlyHistory bondRateBarelyMoves() {
  MonthlyHistory h = primeStopsMoving();
  unsigned state = 777;
  auto noise = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) % 2001) / 1000.0 - 1.0;  // -1 to 1
  };
  const float bond = h.of(kTBond)[150];
  for (int k = 150; k < h.length(); ++k) {
    const auto i = static_cast<std::size_t>(k);
    h.of(kPrime)[i] = static_cast<float>(static_cast<double>(h.of(kPrime)[i - 1]) * (1.0 + 0.05 * noise()));
    h.of(kTBill)[i] = h.of(kTBill)[150];
    h.of(kSPPEM)[i] = h.of(kSPPEM)[150];
    h.of(kTBond)[i] = static_cast<float>(static_cast<double>(bond) * (1.0 + 3e-6 * noise()));
  }
  return h;
}

TEST(WalkForwardRefit, ATermNearlyACombinationOfTheOthersGivesNoForecast) {
  const MonthlyHistory h = bondRateBarelyMoves();
  const TermHistory terms(h);
  const int n = 297;
  // The bond rate does move: no term of the model is constant over the window.
  std::vector<double> curve;
  for (int t = n - 62; t <= n - 3; ++t) curve.push_back(terms.term(4, 5, t));
  EXPECT_NE(*std::min_element(curve.begin(), curve.end()), *std::max_element(curve.begin(), curve.end()));
  EXPECT_EQ(refitModel(terms, h, 4, n, RefitWindow{60}).status, RefitStatus::kRankDeficient);
  // The whole history holds the months the rates moved freely.
  EXPECT_EQ(refitModel(terms, h, 4, n, RefitWindow{0}).status, RefitStatus::kRefitted);
  // A model without the yield curve is fitted on the same window.
  EXPECT_EQ(refitModel(terms, h, 2, n, RefitWindow{60}).status, RefitStatus::kRefitted);
}

// A bill rate of 0 in month 150 makes the 12-month yield curve change infinite in
// month 162: a window that holds that month gives no refit of the models using it,
// and the rest go on.
TEST(WalkForwardRefit, ATermThatIsNotANumberGivesNoForecast) {
  MonthlyHistory h = primeStopsMoving();
  h.of(kTBill)[150] = 0.0f;
  const TermHistory terms(h);
  ASSERT_FALSE(std::isfinite(terms.term(11, 5, 162)));  // Y11's yield curve change
  EXPECT_EQ(refitModel(terms, h, 11, 200, RefitWindow{60}).status, RefitStatus::kNotANumber);
  EXPECT_EQ(refitModel(terms, h, 11, 162, RefitWindow{60}).status, RefitStatus::kNotANumber);  // the term at N
  EXPECT_EQ(refitModel(terms, h, 11, 290, RefitWindow{60}).status, RefitStatus::kRefitted);    // the window has passed
  EXPECT_EQ(refitModel(terms, h, 5, 200, RefitWindow{60}).status, RefitStatus::kRefitted);
  const RefitRun run = runRefit(oxby::testing::runResources(), h, runBacktest(h, programModels()), programModels(), RefitWindow{60});
  EXPECT_GT(run.counts[10].notANumber, 50);
  EXPECT_EQ(run.counts[4].notANumber, 0);
}

// No refitted forecast reads anything after its month: a run on the history cut at a
// month gives the same forecasts, bit for bit, as the whole history for every month
// up to it.
TEST(WalkForwardRefit, NoLookAhead) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory whole(h);
  for (int n : {150, 400, 700}) {
    const MonthlyHistory cut = oxby::testing::cutAt(h, n);
    const TermHistory known(cut);
    for (int window : {240, 0}) {
      for (int m = 1; m <= kModelCount; ++m) {
        SCOPED_TRACE(::testing::Message() << h.label(n) << " window " << window << " Y" << m);
        const RefitFit a = refitModel(whole, h, m, n, RefitWindow{window});
        const RefitFit b = refitModel(known, cut, m, n, RefitWindow{window});
        ASSERT_EQ(a.status, b.status);
        EXPECT_EQ(a.forecast, b.forecast);
        EXPECT_EQ(a.coefficient, b.coefficient);
      }
    }
  }
  const RefitRun wholeRun = runRefit(oxby::testing::runResources(), h, runBacktest(h, programModels()), programModels(), RefitWindow{240});
  const MonthlyHistory cut = oxby::testing::cutAt(h, 500);
  const RefitRun cutRun = runRefit(oxby::testing::runResources(), cut, runBacktest(cut, programModels()), programModels(), RefitWindow{240});
  ASSERT_FALSE(cutRun.result.months.empty());
  for (std::size_t row = 0; row < cutRun.result.months.size(); ++row) {
    ASSERT_EQ(cutRun.result.months[row].predicted.values, wholeRun.result.months[row].predicted.values)
        << h.label(cutRun.result.months[row].k);
  }
  for (std::size_t i = 0; i < cutRun.result.years.size(); ++i) {
    EXPECT_EQ(cutRun.result.years[i].aggressive, wholeRun.result.years[i].aggressive);
  }
}

// After 1989 every month of the whole history has a refit, so the comparison with the
// fixed models stands on the same months as each model's own score, and its errors
// are the scores' errors.
TEST(WalkForwardRefit, ComparisonWithTheFixedModelsUsesTheScoredErrors) {
  const MonthlyHistory& h = wholeHistory();
  const BacktestResult fixed = runBacktest(h, programModels());
  const RefitRun run = runRefit(oxby::testing::runResources(), h, fixed, programModels(), RefitWindow{240});
  const std::vector<ScoreRow> scores = scoreRows(oxby::testing::runResources(), h, fixed, forecastFamilies(h, fixed, &run));
  const std::vector<ScoreRow> fixedScores = rowsOf(scores, SourceId::Model);
  const std::vector<ScoreRow> refitScores = rowsOf(scores, SourceId::Refit);
  auto score = [](const std::vector<ScoreRow>& rows, int m) {
    for (const ScoreRow& r : rows)
      if (r.model == m && r.period == Period::OutOfSample && r.baseline == SourceId::NoChange) return r;
    return ScoreRow{};
  };
  int compared = 0;
  for (const RefitComparison& c : compareWithFixed(oxby::testing::simulations(), h, fixed, run)) {
    if (c.period != Period::OutOfSample) continue;
    SCOPED_TRACE(::testing::Message() << "Y" << c.model);
    ++compared;
    EXPECT_EQ(c.months, score(fixedScores, c.model).months);
    EXPECT_EQ(c.months, score(refitScores, c.model).months);
    EXPECT_DOUBLE_EQ(c.baselineMae, score(fixedScores, c.model).mae);
    EXPECT_DOUBLE_EQ(c.mae, score(refitScores, c.model).mae);
    ASSERT_TRUE(c.comparison);
    EXPECT_EQ(c.comparison->t < 0, c.mae < c.baselineMae);
  }
  EXPECT_EQ(compared, kModelCount);
}

TEST(WalkForwardRefit, WindowArgument) {
  struct Case {
    const char* text;
    bool ok;
    int months;
  };
  const Case cases[] = {{"240", true, 240}, {"all", true, 0}, {"1", true, 1},     {"0", false, 0},
                        {"-5", false, 0},   {"24x", false, 0}, {"", false, 0},     {"99999", false, 0},
                        {"ALL", false, 0},  {" 24", false, 0}, {"9999", true, 9999}};
  for (const Case& c : cases) {
    RefitWindow w{7};
    EXPECT_EQ(parseRefitWindow(c.text, w), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w.months, c.months) << c.text;
    }
  }
}


// Least squares the long way on the intercept and the kept terms alone: the
// coefficients (a dropped term's is 0) and the forecast at month n.
ReferenceFit referenceKeptFit(const TermHistory& terms, const MonthlyHistory& h, int m, int n, int window,
                              const std::vector<bool>& keep) {
  const Target& target = kTargets[m - 1];
  const int last = n - target.horizon;
  const int first = window == 0 ? terms.first() : std::max(terms.first(), last - window + 1);
  std::vector<int> columns;  // term indices kept
  for (int j = 0; j < termCount(m); ++j)
    if (keep[static_cast<std::size_t>(j)]) columns.push_back(j);
  const std::size_t k = columns.size() + 1;
  std::vector<std::vector<long double>> gram(k, std::vector<long double>(k, 0));
  std::vector<long double> xy(k, 0);
  ReferenceFit fit;
  for (int t = first; t <= last; ++t) {
    std::vector<long double> row{1.0L};
    for (int j : columns) row.push_back(terms.term(m, j, t));
    const long double y =
        static_cast<long double>(h.at(target.series, t + target.ahead)) / h.at(target.series, t + target.base);
    for (std::size_t a = 0; a < k; ++a) {
      xy[a] += row[a] * y;
      for (std::size_t b = 0; b < k; ++b) gram[a][b] += row[a] * row[b];
    }
    ++fit.pairs;
  }
  const auto bread = inverse(gram);
  std::vector<long double> beta(k, 0);
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = 0; b < k; ++b) beta[a] += bread[a][b] * xy[b];
  fit.beta.assign(static_cast<std::size_t>(termCount(m)) + 1, 0);
  fit.beta[0] = beta[0];
  fit.forecast = beta[0];
  for (std::size_t c = 0; c < columns.size(); ++c) {
    fit.beta[static_cast<std::size_t>(columns[c]) + 1] = beta[c + 1];
    fit.forecast += beta[c + 1] * terms.term(m, columns[c], n);
  }
  return fit;
}

// The sign-restricted refit of the S&P 500 models is the least squares fit on the
// terms it keeps, every one of them with its fixed sign, and forecasts with each kept
// coefficient on its own term: months where it drops a term before others it keeps.
TEST(WalkForwardRefit, SignRestrictedRefitIsTheFitOfTheTermsItKeeps) {
  const MonthlyHistory& h = wholeHistory();
  const TermHistory terms(h);
  int droppedBeforeKept = 0;
  for (int m = 1; m <= 3; ++m) {
    const RegressionModel& model = kRegressionModels[static_cast<std::size_t>(m - 1)];
    for (int n = 200; n <= terms.last(); n += 37) {
      SCOPED_TRACE(::testing::Message() << h.label(n) << " Y" << m);
      const RefitFit fit = refitSignRestricted(terms, h, m, n, RefitWindow{240});
      ASSERT_EQ(fit.status, RefitStatus::kRefitted);
      std::vector<bool> keep;
      bool dropped = false;
      for (int j = 0; j < model.termCount; ++j) {
        const double c = fit.coefficient[static_cast<std::size_t>(j) + 1];
        keep.push_back(c != 0);
        EXPECT_GE(c * model.terms[static_cast<std::size_t>(j)].coefficient, 0) << "term " << j;
        dropped = dropped || c == 0;
        if (dropped && c != 0) ++droppedBeforeKept;
      }
      const ReferenceFit ref = referenceKeptFit(terms, h, m, n, 240, keep);
      EXPECT_NEAR(fit.forecast, static_cast<double>(ref.forecast), 1e-9);
      for (std::size_t j = 0; j < ref.beta.size(); ++j) {
        const double scale = std::max(1e-3, std::fabs(static_cast<double>(ref.beta[j])));
        EXPECT_NEAR(fit.coefficient[j], static_cast<double>(ref.beta[j]), 1e-7 * scale) << "coefficient " << j;
      }
    }
  }
  EXPECT_GT(droppedBeforeKept, 5);
}


// A refitted term is significant where its primary test's p is below 5 % and the
// model's measured size holds; the intercept (the predicted ratio at the centres) is
// never judged.
TEST(WalkForwardRefit, ATermIsSignificantBelowFivePercentWhereTheSizeHolds) {
  CoefficientVerdicts v;
  v.tested = true;
  for (double p : {0.001, 0.049, 0.05, 0.2}) {
    stats::CoefficientTest t;
    t.pTwoSided = p;
    v.terms.push_back(t);
  }
  v.size = 0.05;
  const bool significant[] = {false, true, false, false, false};
  for (std::size_t j = 0; j <= v.terms.size(); ++j) EXPECT_EQ(v.termSignificant(j), significant[j]) << j;
  for (double size : {0.01, 0.095}) {
    v.size = size;
    EXPECT_FALSE(v.termSignificant(1)) << size;
  }
  v.size.reset();
  EXPECT_FALSE(v.termSignificant(1));
  v.size = 0.05;
  v.tested = false;
  EXPECT_FALSE(v.termSignificant(1));
}

}  // namespace
}  // namespace oxby::backtest
