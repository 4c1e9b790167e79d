// The headline figures: out-of-sample R squared, Clark-West, the Sharpe-ratio
// difference, certainty equivalents, combination weights and empirical bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "backtest/stats/certainty_equivalent.h"
#include "backtest/stats/clark_west.h"
#include "backtest/stats/combination.h"
#include "backtest/stats/empirical_band.h"
#include "backtest/stats/ewc.h"
#include "backtest/stats/oos_r2.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/reference_figures.h"
#include "backtest/stats/sharpe_difference.h"

namespace oxby::stats {
namespace {

using testing::closeTo;
using testing::ReferenceFigures;

TEST(OutOfSampleR2, OneLessTheRatioOfSquaredErrors) {
  // By hand: errors 1, -1 against 2, -2: 1 - 2 / 8.
  EXPECT_DOUBLE_EQ(outOfSampleR2(std::vector<double>{1, -1}, std::vector<double>{2, -2}), 0.75);
  // The figure has no floor: squared errors of 9 against 1 give 1 - 9 = -8, so a model worse than
  // its baseline goes below zero.
  EXPECT_DOUBLE_EQ(outOfSampleR2(std::vector<double>{3}, std::vector<double>{1}), -8.0);
  // NaN stands for no figure: a baseline without error leaves nothing to divide by, and series of
  // different lengths or with no months cannot be compared.
  EXPECT_TRUE(std::isnan(outOfSampleR2(std::vector<double>{1}, std::vector<double>{0})));
  EXPECT_TRUE(std::isnan(outOfSampleR2(std::vector<double>{1, 2}, std::vector<double>{1})));
  EXPECT_TRUE(std::isnan(outOfSampleR2({}, {})));
  const ReferenceFigures ref("clark_west");
  EXPECT_TRUE(closeTo(ref.value("r2"), outOfSampleR2(ref.values("model_errors"), ref.values("baseline_errors"))));
}

TEST(ClarkWest, AdjustedDifferences) {
  const ReferenceFigures ref("clark_west");
  const std::vector<double> f = clarkWestSeries(ref.values("model_errors"), ref.values("baseline_errors"),
                                                ref.values("model_forecasts"), ref.values("baseline_forecasts"));
  // The mean below divides by a fixed 100, so the length must hold before the sum means anything.
  ASSERT_EQ(f.size(), 100u);
  double sum = 0;
  for (double v : f) sum += v;
  EXPECT_TRUE(closeTo(ref.value("mean"), sum / 100));
  // By hand: one month, errors 1 and 2, forecasts 0.5 and 0: f = 4 - (1 - 0.25).
  const std::vector<double> em(8, 1.0), eb{2, 1, 2, 1, 2, 1, 2, 1}, fm(8, 0.5), fb(8, 0.0);
  EXPECT_DOUBLE_EQ(clarkWestSeries(em, eb, fm, fb)[0], 3.25);
  // The second month has errors of 1 on both sides, yet f = 1 - (1 - 0.25) = 0.25: the squared gap
  // between the forecasts, 0.5 x 0.5, is credited to the model.
  EXPECT_DOUBLE_EQ(clarkWestSeries(em, eb, fm, fb)[1], 0.25);
  // A series one month short empties the whole result instead of cutting it to the shared months.
  EXPECT_TRUE(clarkWestSeries(em, eb, fm, std::vector<double>(7, 0.0)).empty());
}

TEST(SharpeDifference, DeltaMethodWithHac) {
  const ReferenceFigures ref("sharpe");
  const std::vector<double>& r1 = ref.values("r1");
  const std::vector<double>& r2 = ref.values("r2");
  EXPECT_EQ(sharpeBandwidth(static_cast<int>(r1.size())), static_cast<int>(ref.value("bandwidth")));
  const std::optional<SharpeDifference> s = sharpeDifference(r1, r2);
  ASSERT_TRUE(s);
  EXPECT_TRUE(closeTo(ref.value("difference"), s->difference));
  EXPECT_TRUE(closeTo(ref.value("se"), s->se, 1e-8));
  EXPECT_TRUE(closeTo(ref.value("p"), s->p, 1e-8));
  // The same portfolio twice has no difference to test; a flat one no ratio.
  EXPECT_FALSE(sharpeDifference(r1, r1));
  EXPECT_FALSE(sharpeDifference(r1, std::vector<double>(r1.size(), 0.003)));
  // The two portfolios are compared month by month, so a missing last month gives no result.
  EXPECT_FALSE(sharpeDifference(r1, std::vector<double>(r2.begin(), r2.end() - 1)));
  // Six times as many months raise the bandwidth only from 4 to 5.
  EXPECT_EQ(sharpeBandwidth(100), 4);
  EXPECT_EQ(sharpeBandwidth(600), 5);
}

TEST(CertaintyEquivalent, MeanLessHalfTheRiskAversionTimesVariance) {
  // By hand: 1 % every month is 12 % a year for sure; 0 and 2 % alternating has
  // variance 0.0001, so (0.01 - 1.5 x 0.0001) x 12 = 11.82 %.
  EXPECT_NEAR(certaintyEquivalentReturn(std::vector<double>(24, 0.01)), 12.0, 1e-12);
  // The deviations are all 0.01, so the variance is 0.0001 only when divided by the count of 4;
  // dividing by 3 would give 11.76. Inputs are monthly fractions, the result percent a year.
  EXPECT_NEAR(certaintyEquivalentReturn(std::vector<double>{0.0, 0.02, 0.0, 0.02}), 11.82, 1e-12);
  EXPECT_TRUE(std::isnan(certaintyEquivalentReturn({})));
  const ReferenceFigures ref("small");
  EXPECT_TRUE(closeTo(ref.value("cer"), certaintyEquivalentReturn(ref.values("monthly"))));
}

TEST(CertaintyEquivalent, EquityWeightIsHeldWithinItsLimits) {
  struct Case {
    double excess, variance, weight;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The weight is excess / (3 x variance): 0.003 / 0.006 = 0.5, then 5 held at 1.5 and -1.67 held
  // at 0. Zero variance and a NaN excess must give 0 by their own check, as a NaN passes through a
  // plain clamp.
  for (const Case c : {Case{0.003, 0.002, 0.5}, Case{0.03, 0.002, 1.5}, Case{-0.01, 0.002, 0.0},
                       Case{0.003, 0.0, 0.0}, Case{nan, 0.002, 0.0}}) {
    EXPECT_DOUBLE_EQ(meanVarianceEquityWeight(c.excess, c.variance), c.weight) << c.excess << " " << c.variance;
  }
  // With a risk aversion of 1 and limits of -1 and 1, 0.003 / 0.002 = 1.5 is held at 1.
  EXPECT_DOUBLE_EQ(meanVarianceEquityWeight(0.003, 0.002, 1, -1, 1), 1.0);
}

TEST(Combination, DiscountedMspeWeights) {
  // By hand: phi = 0.9 x 1 + 1 = 1.9 and 0.9 x 4 + 0 = 3.6.
  const std::vector<double> w = discountedMspeWeights({{1, 1}, {2, 0}});
  // Errors run oldest first, the latest undiscounted: 0, 2 in place of 2, 0 would give 4, not 3.6.
  // The inverses, scaled to sum to one, give about 0.65 and 0.35.
  const double a = 1 / 1.9, b = 1 / 3.6;
  ASSERT_EQ(w.size(), 2u);
  EXPECT_DOUBLE_EQ(w[0], a / (a + b));
  EXPECT_DOUBLE_EQ(w[1], b / (a + b));
  const ReferenceFigures ref("small");
  const std::vector<double> weights =
      discountedMspeWeights({ref.values("errors0"), ref.values("errors1"), ref.values("errors2")});
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(closeTo(ref.values("weights")[i], weights[i])) << i;
  // No error known yet: equal weights; a forecast that never erred takes them all.
  EXPECT_EQ(discountedMspeWeights({{}, {}, {}}), std::vector<double>(3, 1.0 / 3));
  // A sum of zero has no inverse, so the forecasts without error share the weight equally and the
  // others get none.
  EXPECT_EQ(discountedMspeWeights({{1, 2}, {0, 0}, {0, 0}}), (std::vector<double>{0, 0.5, 0.5}));
  EXPECT_TRUE(discountedMspeWeights({}).empty());
}

TEST(EmpiricalBand, QuantilesOfTheLastKnownErrors) {
  // By hand: 1..41 sorted; position 40 q: 4, 36, 1 and 39.
  std::vector<double> errors;
  // Filled from largest to smallest, so the band comes out right only if the errors are sorted
  // first.
  for (int i = 41; i >= 1; --i) errors.push_back(i);
  const std::optional<Band> band = empiricalBand(errors);
  ASSERT_TRUE(band);
  // Positions count from 0, so position 4 holds the value 5, and each limit is one more than its
  // position.
  EXPECT_DOUBLE_EQ(band->low80, 5);
  EXPECT_DOUBLE_EQ(band->high80, 37);
  EXPECT_DOUBLE_EQ(band->low95, 2);
  EXPECT_DOUBLE_EQ(band->high95, 40);
  const ReferenceFigures ref("small");
  const std::optional<Band> fromReference = empiricalBand(ref.values("band_errors"));  // 300 errors, last 240 used
  ASSERT_TRUE(fromReference);
  // The reference lists the 80 % limits first, then the 95 % ones, low before high.
  const std::vector<double>& q = ref.values("band");
  EXPECT_TRUE(closeTo(q[0], fromReference->low80));
  EXPECT_TRUE(closeTo(q[1], fromReference->high80));
  EXPECT_TRUE(closeTo(q[2], fromReference->low95));
  EXPECT_TRUE(closeTo(q[3], fromReference->high95));
  EXPECT_FALSE(empiricalBand(std::vector<double>(kFewestErrorsForBand - 1, 1.0)));
  // One infinite error refuses the band outright; it is not dropped, though the 40 others would be
  // enough.
  errors[3] = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(empiricalBand(errors));
}

}  // namespace
}  // namespace oxby::stats
