// The tests of a mean behind every comparison: the long-run variance, the primary
// test, the fixed-b test, the Harvey-Leybourne-Newbold figure and the measured sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "backtest/stats/calibrated_test.h"
#include "backtest/stats/diebold_mariano.h"
#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/simulated_t.h"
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

// The fixed-b Bartlett t, which the refitted coefficients and the measured sizes keep,
// at half the series' length in lags.
TEST(FixedBTest, StatisticAndBandwidthFollowTheirDefinitions) {
  const ReferenceFigures ref("mean_tests");
  std::vector<double> scratch;
  for (const std::string c : kCases) {
    const std::vector<double>& d = ref.values(c + ".d");
    const int h = static_cast<int>(ref.value(c + ".h"));
    const int bandwidth = primaryBandwidth(static_cast<int>(d.size()), h);
    EXPECT_EQ(bandwidth, static_cast<int>(ref.value(c + ".bandwidth"))) << c;
    EXPECT_TRUE(closeTo(ref.value(c + ".t_primary"), bartlettMeanT(d.data(), static_cast<int>(d.size()), bandwidth, scratch)))
        << c;
  }
  // The rule: half the series, never fewer than h - 1 lags, at most T - 1.
  EXPECT_EQ(primaryBandwidth(240, 3), 120);
  EXPECT_EQ(primaryBandwidth(431, 12), 216);
  EXPECT_EQ(primaryBandwidth(12, 12), 11);
  EXPECT_EQ(primaryBandwidth(20, 13), 12);
}

// The record's test is the calibrated EWC test: its t and cosines, and on each side the
// larger of the two nulls' p-values, so that p below 5 % means below 5 % under both.
// Against the figures computed apart, within the nulls' simulation error.
TEST(PrimaryTest, IsTheCalibratedTestWithTheLargerPOfItsNulls) {
  const ReferenceFigures ref("ewc");
  int bootstrapStricter = 0;
  int ar1Stricter = 0;
  for (int k = 0; ref.has("case" + std::to_string(k) + ".x"); ++k) {
    const std::string key = "case" + std::to_string(k) + ".";
    const std::vector<double>& x = ref.values(key + "x");
    const int horizon = static_cast<int>(ref.value(key + "h"));
    const std::optional<MeanTest> test = primaryMeanTest(oxby::testing::simulations(), x, horizon);
    const std::optional<CalibratedTest> calibrated = calibratedMeanTest(oxby::testing::simulations(), x, horizon);
    ASSERT_TRUE(test && calibrated) << key;
    EXPECT_TRUE(closeTo(ref.value(key + "t"), test->stat)) << key;
    EXPECT_TRUE(closeTo(testing::meanOf(x), test->mean)) << key;
    EXPECT_EQ(test->bandwidth, static_cast<int>(ref.value(key + "nu"))) << key;
    EXPECT_NEAR(test->pTwoSidedAr1, ref.value(key + "p_ar1"), 0.03) << key;
    EXPECT_NEAR(test->pTwoSidedBootstrap, ref.value(key + "p_bootstrap"), 0.03) << key;
    const CalibratedTest& c = *calibrated;
    EXPECT_EQ(test->pTwoSided, std::max(c.ar1.twoSided, c.bootstrap.twoSided)) << key;
    EXPECT_EQ(test->pOneSidedAbove, std::max(c.ar1.above, c.bootstrap.above)) << key;
    EXPECT_EQ(test->pOneSidedBelow, std::max(c.ar1.below, c.bootstrap.below)) << key;
    EXPECT_EQ(test->pOneSidedAboveAr1, c.ar1.above) << key;
    EXPECT_EQ(test->pOneSidedAboveBootstrap, c.bootstrap.above) << key;
    EXPECT_EQ(test->bootstrapStricter, c.stricter() == StricterNull::bootstrap) << key;
    EXPECT_EQ(test->tooDependent, c.tooDependent) << key;
    EXPECT_EQ(test->pTwoSided < kCalibratedLevel && !test->tooDependent, c.significantTwoSided()) << key;
    (test->bootstrapStricter ? bootstrapStricter : ar1Stricter) += 1;
  }
  EXPECT_GT(bootstrapStricter + ar1Stricter, 2);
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


// The mean's t straight from the definition: gamma_0 + 2 sum (1 - j / (M + 1)) gamma_j
// around the mean, term by term, with no window sums.
double definitionMeanT(const std::vector<double>& x, int lags) {
  const auto n = static_cast<double>(x.size());
  const double m = testing::meanOf(x);
  auto gamma = [&](std::size_t j) {
    double sum = 0;
    for (std::size_t t = j; t < x.size(); ++t) sum += (x[t] - m) * (x[t - j] - m);
    return sum / n;
  };
  double v = gamma(0);
  for (int j = 1; j <= lags; ++j) v += 2 * (1 - j / (lags + 1.0)) * gamma(static_cast<std::size_t>(j));
  return m / std::sqrt(v / n);
}

// An AR(1) made from given innovations: x_0 = start e_0, x_t = rho x_{t-1} + e_t.
std::vector<double> ar1From(const float* e, int length, double rho, double start) {
  std::vector<double> x(static_cast<std::size_t>(length));
  x[0] = start * static_cast<double>(e[0]);
  for (std::size_t t = 1; t < x.size(); ++t) x[t] = rho * x[t - 1] + static_cast<double>(e[t]);
  return x;
}

// Every bandwidth from none to T - 1, on series of an even and an odd length started
// away from their innovations: the one-series t, the batch of eight (both its ways of
// summing the windows) and the definition agree.
TEST(LongRunVariance, EveryBandwidthOfAStartedSeriesFollowsTheDefinition) {
  NormalDraws draws(11);
  for (const int length : {50, 37}) {
    std::vector<std::vector<float>> rows(kBatch);
    const float* pointers[kBatch];
    for (int l = 0; l < kBatch; ++l) {
      for (int t = 0; t < length; ++t) rows[l].push_back(static_cast<float>(draws.next() + 0.3));
      pointers[l] = rows[l].data();
    }
    for (const double rho : {0.9, -0.5}) {
      const double start = 1 / std::sqrt(1 - rho * rho);
      for (int lags = 0; lags < length; ++lags) {
        double stats[kBatch];
        std::vector<double> scratch;
        ar1BatchMeanT(pointers, length, rho, start, lags, stats, scratch);
        for (int l = 0; l < kBatch; ++l) {
          SCOPED_TRACE(::testing::Message() << "T " << length << " rho " << rho << " lags " << lags << " series " << l);
          const std::vector<double> x = ar1From(rows[l].data(), length, rho, start);
          const double expected = definitionMeanT(x, lags);
          EXPECT_TRUE(closeTo(expected, bartlettMeanT(x.data(), length, lags, scratch), 1e-9));
          EXPECT_TRUE(closeTo(expected, stats[l], 1e-9));
        }
      }
    }
  }
}

// The simulated nulls behind the critical values and the measured sizes: series r is
// the AR(1) of row r of the seed's normal draws (NormalDraws(seed + r)), started from
// its stationary distribution, x_0 = e_0 / sqrt(1 - rho^2), so that the first month is
// as spread as every other; a count that is no multiple of the batch loses no series.
TEST(SimulatedNull, SeriesStartFromTheirStationaryDistribution) {
  constexpr std::uint64_t kSeed = 777001;
  constexpr int kCount = 13;
  constexpr int kLength = 40;
  for (const double rho : {0.0, 0.6, 0.95}) {
    for (const int lags : {0, 3, 30}) {
      SCOPED_TRACE(::testing::Message() << "rho " << rho << " lags " << lags);
      std::vector<double> simulated;
      forEachSimulatedT(oxby::testing::simulations(), kSeed, kCount, kLength, rho, lags, [&](double t) { simulated.push_back(t); });
      ASSERT_EQ(simulated.size(), static_cast<std::size_t>(kCount));
      for (int r = 0; r < kCount; ++r) {
        NormalDraws row(kSeed + static_cast<std::uint64_t>(r));
        std::vector<float> e;
        for (int t = 0; t < kLength; ++t) e.push_back(static_cast<float>(row.next()));
        const std::vector<double> x = ar1From(e.data(), kLength, rho, 1 / std::sqrt(1 - rho * rho));
        EXPECT_TRUE(closeTo(definitionMeanT(x, lags), simulated[static_cast<std::size_t>(r)], 1e-9)) << "series " << r;
      }
    }
  }
}

}  // namespace
}  // namespace oxby::stats
