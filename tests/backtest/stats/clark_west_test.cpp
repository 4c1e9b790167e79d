// Clark-West read against the refit's own design: the forecasts as weights on the
// outcomes, worked by hand and against least squares refitted directly, the t's
// invariances, the null's draws and the rate at which placebo outcomes are marked.
#include "backtest/stats/clark_west.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <cstddef>
#include <vector>

#include "backtest/stats/calibrated_test.h"
#include "backtest/stats/ewc.h"
#include "backtest/stats/test_size.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/workers.h"
#include "support/simulations.h"
#include "support/two_column_design.h"

namespace oxby::stats {
namespace {

using testing::twoColumnDesign;

// The same forecast refitted from scratch: slope and intercept of the window's pairs.
double directRefit(const std::vector<double>& term, const std::vector<double>& y, const RefitDesign::Month& m) {
  double n = 0, sx = 0, sy = 0;
  for (int t = m.first; t <= m.last; ++t) {
    n += 1;
    sx += term[static_cast<std::size_t>(t)];
    sy += y[static_cast<std::size_t>(t)];
  }
  double sxy = 0, sxx = 0;
  for (int t = m.first; t <= m.last; ++t) {
    const double dx = term[static_cast<std::size_t>(t)] - sx / n;
    sxy += dx * (y[static_cast<std::size_t>(t)] - sy / n);
    sxx += dx * dx;
  }
  const double slope = sxy / sxx;
  return sy / n + slope * (term[static_cast<std::size_t>(m.outcome)] - sx / n);
}

std::vector<double> ar1Term(std::uint64_t seed, int length, double rho) {
  NormalDraws draws(seed);
  std::vector<double> x(static_cast<std::size_t>(length));
  double v = 0;
  for (double& out : x) out = v = rho * v + draws.next();
  return x;
}

// Outcomes that are sums of h monthly changes, scaled and moved; with `mixed`
// changes, each month's is calm or wild at random, tails the normal does not have.
std::vector<double> overlappingOutcomes(NormalDraws& draws, int length, int h, double mean, double sd,
                                        bool mixed = false) {
  std::vector<double> changes(static_cast<std::size_t>(length + h - 1));
  for (double& c : changes) c = draws.next() * (mixed ? (draws.next() > 0 ? 0.5 : 1.5) : 1.0);
  std::vector<double> y(static_cast<std::size_t>(length));
  for (std::size_t t = 0; t < y.size(); ++t) {
    double sum = 0;
    for (int i = 0; i < h; ++i) sum += changes[t + static_cast<std::size_t>(i)];
    y[t] = mean + sd * sum;
  }
  return y;
}

NestedComparison everyFittedMonth(const RefitDesign& d, bool againstMean, double scale = 1.0) {
  NestedComparison c;
  for (std::size_t i = 0; i < d.months.size(); ++i) {
    if (!d.months[i].fitted()) continue;
    c.months.push_back(i);
    c.scales.push_back(scale);
  }
  c.againstMean = againstMean;
  return c;
}

// One comparison's p and test.
double pAbove(SimulationCache& cache, double t, const RefitDesign& d, const NestedComparison& c, int draws,
              std::uint64_t seed) {
  return designPAbove(cache, std::vector<double>{t}, d, std::vector<NestedComparison>{c}, draws, seed)[0];
}

std::optional<ClarkWestTest> testOf(const RefitDesign& d, const NestedComparison& c, const std::vector<double>& f) {
  return clarkWestTests(oxby::testing::simulations(), d, std::vector<NestedComparison>{c},
                        std::vector<std::vector<double>>{f})[0];
}

// Pairs (1, 0), (1, 1), (1, 2) and the forecast at x = 3: (X'X)^-1 = [5 -3; -3 3] / 6,
// so the weights are (-2/3, 1) and the forecast -2/3 (y0 + y1 + y2) + (y1 + 2 y2), the
// line through the three pairs carried on to the fourth.
TEST(ClarkWestDesign, TinyDesignByHand) {
  const RefitDesign d = twoColumnDesign({0, 1, 2, 3}, 3, 1);
  ASSERT_TRUE(d.months[3].fitted());
  EXPECT_NEAR(d.months[3].weights[0], -2.0 / 3, 1e-15);
  EXPECT_NEAR(d.months[3].weights[1], 1.0, 1e-15);
  const std::vector<double> y{1, 4, 2, 5};
  const std::vector<std::size_t> months{3};
  EXPECT_NEAR(designForecasts(d, months, y)[0], -2.0 / 3 + 4.0 / 3 + 8.0 / 3, 1e-14);  // 10/3
  // f = 2 s^2 (m - b)(y - b): against the mean 7/3, 2 (10/3 - 7/3)(5 - 7/3) = 16/3;
  // against no change, 2 (10/3)(5) = 100/3; a scale of 2 makes them four times that.
  NestedComparison c{{3}, {1.0}, true};
  EXPECT_NEAR(designClarkWestSeries(d, c, y)[0], 16.0 / 3, 1e-13);
  c.againstMean = false;
  EXPECT_NEAR(designClarkWestSeries(d, c, y)[0], 100.0 / 3, 1e-13);
  c.scales = {2.0};
  EXPECT_NEAR(designClarkWestSeries(d, c, y)[0], 400.0 / 3, 1e-12);
  // The same f from the errors and forecasts in the scores' unit (errors outcome less
  // forecast, the baseline 0).
  const std::vector<double> f = clarkWestSeries(std::vector<double>{2 * (5 - 10.0 / 3)}, std::vector<double>{2 * 5.0},
                                                std::vector<double>{2 * 10.0 / 3}, std::vector<double>{0.0});
  EXPECT_NEAR(f[0], 400.0 / 3, 1e-12);
  // A month outside the design or with no fit is not a comparison on it.
  EXPECT_TRUE(designClarkWestSeries(d, NestedComparison{{0}, {1.0}, true}, y).empty());
  EXPECT_TRUE(designClarkWestSeries(d, NestedComparison{{4}, {1.0}, true}, y).empty());
}

// The running sums give what least squares refitted on each window gives, on random
// terms and outcomes, over an expanding window's worth of months; adding a constant
// to every outcome adds it to every forecast (the intercept), and the prevailing mean
// moves with it, so against the mean f does not change.
TEST(ClarkWestDesign, RunningSumsEqualEachWindowRefitted) {
  const std::vector<double> term = ar1Term(7, 400, 0.95);
  NormalDraws draws(8);
  const std::vector<double> y = overlappingOutcomes(draws, 400, 6, 0.02, 0.05);
  for (int window : {30, 120, 240}) {
    SCOPED_TRACE(window);
    const RefitDesign d = twoColumnDesign(term, window, 6);
    const NestedComparison c = everyFittedMonth(d, true);
    const std::vector<double> fast = designForecasts(d, c.months, y);
    ASSERT_EQ(fast.size(), c.months.size());
    for (std::size_t i = 0; i < fast.size(); ++i)
      ASSERT_NEAR(fast[i], directRefit(term, y, d.months[c.months[i]]), 1e-10) << c.months[i];
    std::vector<double> moved = y;
    for (double& v : moved) v += 3.5;
    const std::vector<double> shifted = designForecasts(d, c.months, moved);
    for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_NEAR(shifted[i], fast[i] + 3.5, 1e-10);
    const std::vector<double> f = designClarkWestSeries(d, c, y);
    const std::vector<double> fMoved = designClarkWestSeries(d, c, moved);
    for (std::size_t i = 0; i < f.size(); ++i) ASSERT_NEAR(fMoved[i], f[i], 1e-10 * (1 + std::fabs(f[i])));
  }
}

// The t does not depend on the outcomes' scale: scaled outcomes scale f by the square,
// and a scale per month (the level of a rate) that is the same for two sets of
// outcomes gives them the same t whatever its overall size.
TEST(ClarkWestDesign, TheTIsScaleFree) {
  const std::vector<double> term = ar1Term(9, 300, 0.9);
  NormalDraws draws(10);
  const std::vector<double> y = overlappingOutcomes(draws, 300, 3, 0.0, 1.0);
  const RefitDesign d = twoColumnDesign(term, 60, 3);
  for (bool againstMean : {true, false}) {
    SCOPED_TRACE(againstMean);
    NestedComparison c = everyFittedMonth(d, againstMean);
    const int count = ewcCosineCount(static_cast<int>(c.months.size()), 3);
    const double t = ewcMeanT(designClarkWestSeries(d, c, y), count);
    std::vector<double> scaled = y;
    for (double& v : scaled) v *= 0.013;
    EXPECT_NEAR(ewcMeanT(designClarkWestSeries(d, c, scaled), count), t, 1e-9);
    for (double& s : c.scales) s = 250.0;
    EXPECT_NEAR(ewcMeanT(designClarkWestSeries(d, c, y), count), t, 1e-9);
  }
}

// The null's p: the share of simulated t at least the t, falling as the t grows, the
// same from one thread or several, and repeating from its seed.
TEST(ClarkWestDesign, NullShareFallsWithTheTAndRepeats) {
  const RefitDesign d = twoColumnDesign(ar1Term(11, 260, 0.9), 60, 3);
  const NestedComparison c = everyFittedMonth(d, true);
  SimulationCache one(1), four(4);
  double before = 1.0;
  for (double t : {-3.0, 0.0, 1.0, 2.0, 4.0}) {
    const double p = pAbove(one, t, d, c, 400, 5);
    EXPECT_LE(p, before) << t;
    EXPECT_EQ(pAbove(four, t, d, c, 400, 5), p) << t;
    before = p;
  }
  EXPECT_GT(pAbove(one, -3.0, d, c, 400, 5), 0.95);
  EXPECT_LT(pAbove(one, 4.0, d, c, 400, 5), 0.05);
}

// Placebo outcomes (sums of h monthly changes with a drift, a spread and tails of
// their own, the term unrelated to them) against the prevailing mean, and with no drift against
// no change: read against the design's null, the one-sided test at 5 % marks within
// binomial error of 5 % of 300 placebos (standard error 1.3 points).
TEST(ClarkWestDesign, PlaceboOutcomesAreMarkedAtTheLevel) {
  for (int h : {3, 12}) {
    for (bool againstMean : {true, false}) {
      SCOPED_TRACE(::testing::Message() << h << (againstMean ? " against the mean" : " against no change"));
      const RefitDesign d = twoColumnDesign(ar1Term(12, 220, 0.95), 60, h);
      const NestedComparison c = everyFittedMonth(d, againstMean);
      const int count = ewcCosineCount(static_cast<int>(c.months.size()), h);
      NormalDraws draws(static_cast<std::uint64_t>(13 + h));
      constexpr int kPlacebos = 300;
      int marked = 0;
      for (int r = 0; r < kPlacebos; ++r) {
        const std::vector<double> y = overlappingOutcomes(draws, 220, h, againstMean ? 0.7 : 0.0, 0.04, true);
        const double t = ewcMeanT(designClarkWestSeries(d, c, y), count);
        marked += pAbove(oxby::testing::simulations(), t, d, c, 199, 17) < 0.05 ? 1 : 0;
      }
      const double rate = static_cast<double>(marked) / kPlacebos;
      EXPECT_GT(rate, 0.05 - 3 * 0.0126);
      EXPECT_LT(rate, 0.05 + 3 * 0.0126);
    }
  }
}

// The test of a comparison: the EWC t of f, its one-sided p on the design, and "too
// dependent" where f has fewer than 8 blocks of its stationary bootstrap.
TEST(ClarkWestDesign, TestOfAComparison) {
  const std::vector<double> term = ar1Term(14, 300, 0.9);
  const RefitDesign d = twoColumnDesign(term, 60, 3);
  const NestedComparison c = everyFittedMonth(d, true);
  NormalDraws draws(15);
  std::vector<double> y = overlappingOutcomes(draws, 300, 3, 0.0, 1.0);
  for (std::size_t t = 0; t < y.size(); ++t) y[t] += 0.8 * term[t];  // the term does predict
  const std::vector<double> model = designForecasts(d, c.months, y);
  std::vector<double> mean, em, eb;
  for (std::size_t i = 0; i < c.months.size(); ++i) {
    const RefitDesign::Month& m = d.months[c.months[i]];
    double sum = 0;
    for (int t = m.first; t <= m.last; ++t) sum += y[static_cast<std::size_t>(t)];
    mean.push_back(sum / (m.last - m.first + 1));
    em.push_back(y[static_cast<std::size_t>(m.outcome)] - model[i]);
    eb.push_back(y[static_cast<std::size_t>(m.outcome)] - mean.back());
  }
  const std::vector<double> f = clarkWestSeries(em, eb, model, mean);
  const auto test = testOf(d, c, f);
  ASSERT_TRUE(test);
  EXPECT_EQ(test->cosines, ewcCosineCount(static_cast<int>(f.size()), 3));
  EXPECT_DOUBLE_EQ(test->stat, ewcMeanT(f, test->cosines));
  EXPECT_EQ(test->pAbove, pAbove(oxby::testing::simulations(), test->stat, d, c, kClarkWestDraws, kClarkWestSeed));
  EXPECT_LT(test->pAbove, 0.01);
  EXPECT_FALSE(test->tooDependent);
  // Too few months, a length that is not the comparison's, a value that is not a number.
  EXPECT_FALSE(testOf(d, c, std::vector<double>(7, 1.0)));
  EXPECT_FALSE(testOf(d, c, std::vector<double>(f.begin(), f.end() - 1)));
  std::vector<double> broken = f;
  broken[5] = std::nan("");
  EXPECT_FALSE(testOf(d, c, broken));
  // At a horizon of 60 months a block is at least 60 months long: fewer than 8 fit.
  RefitDesign slow = d;
  slow.horizon = 60;
  const auto dependent = testOf(slow, c, f);
  ASSERT_TRUE(dependent);
  EXPECT_TRUE(dependent->tooDependent);
}

// The null's outcomes by hand: normals 1, 0, 0, 2, -1 and rho 0.5 give the monthly
// changes 1, 0.5, 0.25, 0.125 + 2c and 0.0625 + c - c (c = sqrt(0.75)), whose sums
// over 2 months are 1.5, 0.75, 0.375 + 2c and 0.1875 + 2c; with rho 0 the sums are
// those of the normals themselves, a rho beyond 0.99 is taken as 0.99 and one that
// is not a number as 0.
TEST(ClarkWestDesign, AutocorrelatedMonthlyChangesByHand) {
  const std::vector<float> z{1, 0, 0, 2, -1};
  const double c = std::sqrt(0.75);
  const std::vector<double> y = ar1HorizonSums(z, 0.5, 2);
  ASSERT_EQ(y.size(), 4u);
  const double expected[] = {1.5, 0.75, 0.375 + 2 * c, 0.1875 + 2 * c};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(y[i], expected[i], 1e-15) << i;
  EXPECT_EQ(ar1HorizonSums(z, 0.0, 2), (std::vector<double>{1, 0, 2, 1}));
  EXPECT_EQ(ar1HorizonSums(z, 0.0, 5), (std::vector<double>{2}));
  EXPECT_EQ(ar1HorizonSums(z, 3.0, 3), ar1HorizonSums(z, 0.99, 3));
  EXPECT_EQ(ar1HorizonSums(z, std::nan(""), 3), ar1HorizonSums(z, 0.0, 3));
  EXPECT_TRUE(ar1HorizonSums(z, 0.5, 6).empty());
}

// With independent monthly changes the null draws exactly the outcomes it drew before
// their dependence was allowed for: the same counts of simulated t at least each t,
// from one thread or several. Dependent changes move them.
TEST(ClarkWestDesign, IndependentChangesKeepTheNullsDraws) {
  RefitDesign d = twoColumnDesign(ar1Term(21, 240, 0.9), 60, 6);
  const NestedComparison c = everyFittedMonth(d, true);
  const NestedComparison none = everyFittedMonth(d, false);
  const std::vector<double> t{0.3, 0.9, 1.2};
  const std::vector<NestedComparison> comparisons{c, c, none};
  SimulationCache one(1), four(4);
  const std::vector<double> p = designPAbove(one, t, d, comparisons, 2000, kClarkWestSeed);
  EXPECT_EQ(p, (std::vector<double>{709 / 2000.0, 373 / 2000.0, 201 / 2000.0}));
  EXPECT_EQ(designPAbove(four, t, d, comparisons, 2000, kClarkWestSeed), p);
  d.changeAutocorrelation = 0.5;
  const std::vector<double> dependent = designPAbove(one, t, d, comparisons, 2000, kClarkWestSeed);
  EXPECT_NE(dependent, p);
  EXPECT_EQ(designPAbove(four, t, d, comparisons, 2000, kClarkWestSeed), dependent);
}

// Placebo outcomes whose monthly changes follow an AR(1) with rho 0.5, as a rate's do:
// read against the null with their own measured autocorrelation, the one-sided test
// at 5 % marks within binomial error of 5 % of 600 placebos (standard error 0.9
// points). Against independent changes it marks more at 3 months (about 8 %),
// where the changes' dependence is much of the outcomes'; at a year the overlap of 12
// months is most of it.
TEST(ClarkWestDesign, PlacebosWithDependentChangesAreMarkedAtTheLevel) {
  for (int h : {3, 12}) {
    for (bool againstMean : {true, false}) {
      SCOPED_TRACE(::testing::Message() << h << (againstMean ? " against the mean" : " against no change"));
      RefitDesign d = twoColumnDesign(ar1Term(12, 220, 0.95), 60, h);
      const NestedComparison c = everyFittedMonth(d, againstMean);
      const int count = ewcCosineCount(static_cast<int>(c.months.size()), h);
      NormalDraws draws(static_cast<std::uint64_t>(31 + h));
      constexpr int kPlacebos = 600;
      int marked = 0, markedIndependent = 0;
      for (int r = 0; r < kPlacebos; ++r) {
        std::vector<double> changes(220 + static_cast<std::size_t>(h) - 1);
        double previous = draws.next();
        for (double& u : changes) u = previous = 0.5 * previous + std::sqrt(0.75) * draws.next();
        std::vector<double> y(220, againstMean ? 0.7 : 0.0);
        for (std::size_t t = 0; t < y.size(); ++t)
          for (int i = 0; i < h; ++i) y[t] += 0.04 * changes[t + static_cast<std::size_t>(i)];
        const double t = ewcMeanT(designClarkWestSeries(d, c, y), count);
        d.changeAutocorrelation =
            biasCorrectedAutocorrelation(firstOrderAutocorrelation(changes), static_cast<int>(changes.size()));
        // Each placebo's null from draws of its own, so that the rate carries no error
        // of one set of draws' critical value.
        SimulationCache cache;
        const std::uint64_t seed = 100 + static_cast<std::uint64_t>(r);
        marked += pAbove(cache, t, d, c, 199, seed) < 0.05 ? 1 : 0;
        d.changeAutocorrelation = 0;
        markedIndependent += pAbove(cache, t, d, c, 199, seed) < 0.05 ? 1 : 0;
      }
      constexpr double kError = 0.0089;
      const double rate = static_cast<double>(marked) / kPlacebos;
      EXPECT_GT(rate, 0.05 - 3 * kError);
      EXPECT_LT(rate, 0.05 + 3 * kError);
      if (h == 3) {
        EXPECT_GT(markedIndependent, marked);
      }
    }
  }
}

}  // namespace
}  // namespace oxby::stats
