#include "backtest/stats/diebold_mariano.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backtest/stats/distributions.h"
#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/newey_west_reference.h"

namespace oxby::stats {
namespace {

using oxby::testing::autocovariance;
using oxby::testing::neweyWestVariance;

TEST(Statistics, BartlettWeightsFallOffToZeroAfterTheLastLag) {
  EXPECT_DOUBLE_EQ(bartlettWeight(0, 2), 1.0);
  EXPECT_DOUBLE_EQ(bartlettWeight(1, 2), 2.0 / 3);
  EXPECT_DOUBLE_EQ(bartlettWeight(2, 2), 1.0 / 3);
  EXPECT_DOUBLE_EQ(bartlettWeight(-1, 2), 2.0 / 3);
  EXPECT_DOUBLE_EQ(bartlettWeight(3, 2), 0.0);
  EXPECT_DOUBLE_EQ(bartlettWeight(1, 0), 0.0);
}

// 1, 2, 3, 4, 5 by hand: deviations -2 -1 0 1 2 from the mean 3, so the
// autocovariances (over T = 5) are 10/5, 4/5 and -1/5 at lags 0, 1 and 2.
TEST(Statistics, NeweyWestVarianceOfAHandWorkedSeriesIsTheWindowSums) {
  const std::vector<double> x{1, 2, 3, 4, 5};
  EXPECT_DOUBLE_EQ(autocovariance(x, 0), 2.0);
  EXPECT_DOUBLE_EQ(autocovariance(x, 1), 0.8);
  EXPECT_DOUBLE_EQ(autocovariance(x, 2), -0.2);
  struct Case {
    int lags;
    double variance;
  };
  for (const Case c : {Case{0, 2.0}, Case{1, 2.0 + 0.8}, Case{2, 2.0 + 2 * (2.0 / 3 * 0.8 - 1.0 / 3 * 0.2)}}) {
    SCOPED_TRACE(c.lags);
    EXPECT_NEAR(*neweyWestVariance(x, c.lags), c.variance, 1e-15);
  }
  EXPECT_NEAR(*neweyWestVariance(x, 2), 44.0 / 15, 1e-15);
  EXPECT_NEAR(bartlettLongRunVariance(x, 2, 3.0), 44.0 / 15, 1e-15);
  EXPECT_FALSE(neweyWestVariance(std::vector<double>{}, 2).has_value());
}

TEST(Statistics, TwoSidedNormalPValues) {
  EXPECT_DOUBLE_EQ(twoSidedNormalP(0), 1.0);
  EXPECT_NEAR(twoSidedNormalP(1.959963984540054), 0.05, 1e-12);
  EXPECT_NEAR(twoSidedNormalP(-1.959963984540054), 0.05, 1e-12);
  EXPECT_NEAR(twoSidedNormalP(2.5758293035489), 0.01, 1e-12);
}

// Absolute errors of a model and a baseline over five months.
TEST(Statistics, DieboldMarianoOnAHandWorkedSeries) {
  const std::vector<double> model{1, -2, 3, 0, -1};
  const std::vector<double> baseline{1, 1, -1, 1, 3};
  std::vector<double> d;
  for (std::size_t i = 0; i < model.size(); ++i) d.push_back(std::fabs(model[i]) - std::fabs(baseline[i]));
  // d = 0, 1, 2, -1, -2: mean 0 gives t = 0.
  const auto even = dieboldMariano(d, 3);
  ASSERT_TRUE(even.has_value());
  EXPECT_DOUBLE_EQ(even->t, 0.0);
  EXPECT_DOUBLE_EQ(even->p, 1.0);

  // d = 1..5: mean 3, V = 44/15 with two lags (3 months ahead), t = 3 / sqrt(V / 5).
  const std::vector<double> worse{1, 2, 3, 4, 5};
  const auto c = dieboldMariano(worse, 3);
  ASSERT_TRUE(c.has_value());
  EXPECT_DOUBLE_EQ(c->meanDifference, 3.0);
  EXPECT_NEAR(c->t, 3 / std::sqrt(44.0 / 75), 1e-12);
  EXPECT_NEAR(c->p, std::erfc(c->t / std::sqrt(2.0)), 1e-15);
  // With no lags the same differences look more certain than with two.
  EXPECT_GT(dieboldMariano(worse, 1)->t, c->t);
}

TEST(Statistics, DieboldMarianoSaysNothingWithoutSpread) {
  EXPECT_FALSE(dieboldMariano(std::vector<double>{0.5, 0.5, 0.5}, 3).has_value());
  EXPECT_FALSE(dieboldMariano(std::vector<double>{0.1, 0.1, 0.1, 0.1}, 1).has_value());
  EXPECT_FALSE(dieboldMariano(std::vector<double>{1.0}, 1).has_value());
  EXPECT_FALSE(dieboldMariano(std::vector<double>{}, 1).has_value());
  // A forecast that ran off to infinity (data that make a model divide by zero).
  EXPECT_FALSE(dieboldMariano(std::vector<double>{1, HUGE_VAL, 2}, 1).has_value());
  EXPECT_FALSE(dieboldMariano(std::vector<double>{1, NAN, 2}, 1).has_value());
}

}  // namespace
}  // namespace oxby::stats
