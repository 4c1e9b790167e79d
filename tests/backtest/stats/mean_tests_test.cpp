// The tests of a mean behind every comparison: the long-run variance, the primary
// fixed-b test, the Harvey-Leybourne-Newbold figure and the measured sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "backtest/stats/diebold_mariano.h"
#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"
#include "backtest/stats/newey_west_reference.h"
#include "backtest/stats/reference_figures.h"
#include "support/simulations.h"

namespace oxby::stats {
namespace {

using testing::closeTo;
using testing::measuredSizeNeweyWest;
using testing::neweyWestVariance;
using testing::ReferenceFigures;

const char* const kCases[] = {"persistent", "shifted", "short"};

std::vector<double> ar1(double rho, int n, std::uint64_t seed) {
  NormalDraws draws(seed);
  std::vector<double> x(static_cast<std::size_t>(n));
  x[0] = draws.next() / std::sqrt(1 - rho * rho);
  for (std::size_t t = 1; t < x.size(); ++t) x[t] = rho * x[t - 1] + draws.next();
  return x;
}

// The window sums give the autocovariance definition's long-run variance at every
// bandwidth, from none to more lags than the series has.
TEST(LongRunVariance, WindowSumsEqualTheAutocovarianceDefinition) {
  const ReferenceFigures ref("mean_tests");
  for (const std::string c : kCases) {
    const std::vector<double>& d = ref.values(c + ".d");
    const double m = testing::meanOf(d);
    const int h = static_cast<int>(ref.value(c + ".h"));
    EXPECT_TRUE(closeTo(ref.value(c + ".lrv_h1"), bartlettLongRunVariance(d, h - 1, m))) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".lrv_primary"),
                        bartlettLongRunVariance(d, static_cast<int>(ref.value(c + ".bandwidth")), m))) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".lrv_all"), bartlettLongRunVariance(d, 1000, m))) << c;
    for (int lags : {0, 1, 5, static_cast<int>(d.size()) - 1})
      EXPECT_TRUE(closeTo(*neweyWestVariance(d, lags), bartlettLongRunVariance(d, lags, m))) << c << " " << lags;
  }
  // By hand: 1, 2, 3 around 2 with one lag: gamma_0 = 2/3, gamma_1 = 0, so V = 2/3.
  EXPECT_DOUBLE_EQ(bartlettLongRunVariance(std::vector<double>{1, 2, 3}, 1, 2.0), 2.0 / 3.0);
}

// The simulations' batch of eight gives each series the t that the one-series
// version gives it.
TEST(LongRunVariance, BatchOfSeriesMatchesOneAtATime) {
  std::vector<std::vector<float>> rows(kBatch);
  const float* pointers[kBatch];
  NormalDraws draws(5);
  for (int l = 0; l < kBatch; ++l) {
    for (int t = 0; t < 50; ++t) rows[l].push_back(static_cast<float>(draws.next()));
    pointers[l] = rows[l].data();
  }
  for (const double rho : {0.0, 0.9}) {
    for (const int lags : {0, 2, 25, 49}) {
      double stats[kBatch];
      std::vector<double> scratch;
      ar1BatchMeanT(pointers, 50, rho, 1.0, lags, stats, scratch);
      for (int l = 0; l < kBatch; ++l) {
        std::vector<double> x(50);
        x[0] = rows[l][0];
        for (int t = 1; t < 50; ++t) x[t] = rho * x[t - 1] + rows[l][t];
        EXPECT_TRUE(closeTo(bartlettMeanT(x.data(), 50, lags, scratch), stats[l], 1e-10)) << rho << " " << lags;
      }
    }
  }
}

TEST(PrimaryTest, StatisticAndBandwidthFollowTheirDefinitions) {
  const ReferenceFigures ref("mean_tests");
  for (const std::string c : kCases) {
    const std::vector<double>& d = ref.values(c + ".d");
    const int h = static_cast<int>(ref.value(c + ".h"));
    const std::optional<MeanTest> test = primaryMeanTest(oxby::testing::simulations(), d, h);
    ASSERT_TRUE(test) << c;
    EXPECT_EQ(test->bandwidth, static_cast<int>(ref.value(c + ".bandwidth"))) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".t_primary"), test->stat)) << c;
    EXPECT_TRUE(closeTo(testing::meanOf(d), test->mean)) << c;
    EXPECT_NEAR(test->pOneSidedAbove + test->pOneSidedBelow, 1.0, 1e-12) << c;
  }
  // The rule: half the series, never fewer than h - 1 lags, at most T - 1.
  EXPECT_EQ(primaryBandwidth(240, 3), 120);
  EXPECT_EQ(primaryBandwidth(431, 12), 216);
  EXPECT_EQ(primaryBandwidth(12, 12), 11);
  EXPECT_EQ(primaryBandwidth(20, 13), 12);
}

// The simulated null against an independent simulation and against the fixed-b
// limit, 1.96 + 2.9694 b + 0.416 b^2 - 0.5324 b^3 = 3.48 at b = 0.5 (Kiefer and
// Vogelsang, 2005).
TEST(PrimaryTest, CriticalValuesAreThoseOfTheFixedBNull) {
  const ReferenceFigures ref("fixed_b");
  EXPECT_NEAR(fixedBCriticalValue(oxby::testing::simulations(), 120, 60), ref.value("critical.120.60"), 0.08);
  EXPECT_NEAR(fixedBCriticalValue(oxby::testing::simulations(), 300, 150), ref.value("critical.300.150"), 0.08);
  EXPECT_NEAR(fixedBCriticalValue(oxby::testing::simulations(), 300, 150), 3.482, 0.1);
  // The p-value passes 5 % exactly at the critical value.
  const double c = fixedBCriticalValue(oxby::testing::simulations(), 300, 150);
  EXPECT_GE(fixedBPValues(oxby::testing::simulations(), c, 300, 150).pTwoSided, 0.05);
  EXPECT_LT(fixedBPValues(oxby::testing::simulations(), std::nextafter(c, 10.0), 300, 150).pTwoSided, 0.05);
  EXPECT_EQ(fixedBPValues(oxby::testing::simulations(), 0.0, 300, 150).pTwoSided, 1.0);
  EXPECT_EQ(fixedBPValues(oxby::testing::simulations(), 50.0, 300, 150).pTwoSided, 0.0);
  EXPECT_NEAR(fixedBPValues(oxby::testing::simulations(), -c, 300, 150).pOneSidedBelow, 0.025, 1e-4);
}

TEST(PrimaryTest, SaysNothingWithoutEnoughUsableDifferences) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> d;
    bool hln;  // the plain statistic needs only two values
  };
  const Case cases[] = {{{}, false},
                        {{1, 2, 3, 4, 5, 6, 7}, true},
                        {std::vector<double>(30, 0.25), false},
                        {{1, 2, 3, 4, nan, 6, 7, 8, 9}, false}};
  for (const Case& c : cases) {
    EXPECT_FALSE(primaryMeanTest(oxby::testing::simulations(), c.d, 3)) << c.d.size();
    EXPECT_EQ(hlnDieboldMariano(c.d, 3).has_value(), c.hln) << c.d.size();
  }
}

TEST(Hln, FactorAndStatisticFollowTheirDefinitions) {
  // By hand: T = 10, h = 3: sqrt((10 + 1 - 6 + 0.6) / 10) = sqrt(0.56).
  EXPECT_DOUBLE_EQ(hlnFactor(10, 3), std::sqrt(0.56));
  EXPECT_DOUBLE_EQ(hlnFactor(100, 1), std::sqrt(0.99));
  // The share is zero for h = T (and never negative for whole months): no factor.
  EXPECT_TRUE(std::isnan(hlnFactor(12, 12)));
  const ReferenceFigures ref("mean_tests");
  for (const std::string c : kCases) {
    const std::vector<double>& d = ref.values(c + ".d");
    const int h = static_cast<int>(ref.value(c + ".h"));
    EXPECT_TRUE(closeTo(ref.value(c + ".hln_factor"), hlnFactor(static_cast<int>(d.size()), h))) << c;
    const std::optional<MeanTest> test = hlnDieboldMariano(d, h);
    ASSERT_TRUE(test) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".hln_t"), test->stat)) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".hln_p"), test->pTwoSided, 1e-8)) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".hln_p_below"), test->pOneSidedBelow, 1e-8)) << c;
    EXPECT_EQ(test->bandwidth, h - 1);
    // The plain statistic the backtest already shows, times the factor.
    EXPECT_TRUE(closeTo(dieboldMariano(d, h)->t * hlnFactor(static_cast<int>(d.size()), h), test->stat));
  }
}

// Each measured size against an independent simulation with 4,000 replications;
// the Newey-West h - 1 test is far oversized on the same persistent nulls.
TEST(MeasuredSize, AgreesWithAnIndependentSimulation) {
  const ReferenceFigures ref("fixed_b");
  for (const std::string c : {"size0", "size1", "size2"}) {
    const std::vector<double>& d = ref.values(c + ".d");
    const int h = static_cast<int>(ref.value(c + ".h"));
    const std::vector<double>& rates = ref.values(c + ".rates");
    ASSERT_EQ(rates.size(), 2u);
    EXPECT_NEAR(measuredSize(oxby::testing::simulations(), d, h), rates[0], 0.03) << c;
    EXPECT_NEAR(measuredSizeNeweyWest(d, h), rates[1], 0.05) << c;
  }
}

TEST(MeasuredSize, PrimaryHoldsWhereNeweyWestDoesNot) {
  const std::vector<double> d = ar1(0.9, 300, 3);
  const double primary = measuredSize(oxby::testing::simulations(), d, 12);
  const double old = measuredSizeNeweyWest(d, 12);
  EXPECT_TRUE(sizeHolds(primary)) << primary;
  EXPECT_GT(old, 2 * kSizeHigh) << old;
  // The same seed gives the same rate; another seed nearly the same.
  EXPECT_EQ(measuredSize(oxby::testing::simulations(), d, 12), primary);
  EXPECT_NEAR(measuredSize(oxby::testing::simulations(), d, 12, 1000, 77), primary, 0.025);
  EXPECT_TRUE(std::isnan(measuredSize(oxby::testing::simulations(), std::vector<double>{1, 2, 3}, 3)));
}

TEST(MeasuredSize, FirstOrderAutocorrelationIsHeldStationary) {
  std::vector<double> trend(1000);
  for (std::size_t t = 0; t < trend.size(); ++t) trend[t] = static_cast<double>(t);
  EXPECT_DOUBLE_EQ(firstOrderAutocorrelation(trend), 0.99);
  EXPECT_DOUBLE_EQ(firstOrderAutocorrelation(std::vector<double>(10, 3.0)), 0.0);
  // By hand: 1, -1, 1, -1 around 0: gamma_1 / gamma_0 = -3/4.
  EXPECT_DOUBLE_EQ(firstOrderAutocorrelation(std::vector<double>{1, -1, 1, -1}), -0.75);
  EXPECT_FALSE(sizeHolds(0.019));
  EXPECT_TRUE(sizeHolds(0.02));
  EXPECT_TRUE(sizeHolds(0.09));
  EXPECT_FALSE(sizeHolds(0.091));
}

}  // namespace
}  // namespace oxby::stats
