// The EWC long-run variance and t, and its p-values under the AR(1) and the
// bootstrap nulls: hand-worked cases, figures computed apart from the program
// (tests/reference/ewc_reference.py) and the run's threads.
#include "backtest/stats/calibrated_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "backtest/stats/ewc.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/reference_figures.h"

namespace oxby::stats {
namespace {

using testing::closeTo;
using testing::ReferenceFigures;

// A resample of the time indices ([t]) as its stretches of consecutive months, as the
// run's shared resamples are made; empty when it is not `length` long or holds an
// index outside 0..length-1.
std::vector<ResampleStretch> resampleStretches(const std::vector<int>& indices, int length) {
  std::vector<ResampleStretch> stretches;
  if (indices.size() != static_cast<std::size_t>(std::max(length, 0))) return stretches;
  for (int at = 0; at < length;) {
    const int from = indices[static_cast<std::size_t>(at)];
    int run = 1;
    while (at + run < length && indices[static_cast<std::size_t>(at + run)] == from + run) ++run;
    if (from < 0 || from + run > length) return {};
    stretches.push_back({at, from, run});
    at += run;
  }
  return stretches;
}

TEST(Ewc, HandWorkedSeries) {
  // T = 2, one cosine: sqrt(2/2) cos(pi/4) = 1/sqrt 2 and -1/sqrt 2, so
  // Lambda = (1 - 3) / sqrt 2, Omega = 2 and t = 2 / sqrt(2 / 2) = 2.
  const std::vector<double> pair = {1, 3};
  EXPECT_TRUE(closeTo(2.0, ewcLongRunVariance(pair, 1), 1e-14));
  EXPECT_TRUE(closeTo(2.0, ewcMeanT(pair, 1), 1e-14));
  // T = 4, one cosine, a single 1 first: Lambda = sqrt(1/2) cos(pi/8), so
  // Omega = cos^2(pi/8) / 2 = (1 + cos(pi/4)) / 4, and t = (1/4) / sqrt(Omega / 4).
  const std::vector<double> pulse = {1, 0, 0, 0};
  const double omega = (1 + std::cos(std::numbers::pi / 4)) / 4;
  EXPECT_TRUE(closeTo(omega, ewcLongRunVariance(pulse, 1), 1e-14));
  EXPECT_TRUE(closeTo(0.25 / std::sqrt(omega / 4), ewcMeanT(pulse, 1), 1e-14));
  // The cosines sum to zero: a constant added moves the mean, not the variance.
  const std::vector<double> shifted = {6, 5, 5, 5};
  EXPECT_TRUE(closeTo(omega, ewcLongRunVariance(shifted, 1), 1e-13));
  // No spread in the projections, or more cosines than the series can carry: no t.
  EXPECT_TRUE(std::isnan(ewcMeanT(std::vector<double>{2, 2, 2, 2}, 2)));
  EXPECT_TRUE(std::isnan(ewcMeanT(pulse, 4)));
  EXPECT_TRUE(std::isnan(ewcLongRunVariance(std::vector<double>{1}, 1)));
}

TEST(Ewc, CosinesByHorizon) {
  struct Case {
    int length, horizon, cosines;
  };
  // round(0.4 T^(2/3)) at 3 and 6 months, round(0.2 T^(2/3)) at 12; T = 431 gives
  // 22.8 and 11.4.
  for (const Case c : {Case{431, 3, 23}, Case{431, 6, 23}, Case{431, 12, 11}, Case{120, 3, 10}, Case{60, 12, 3},
                       Case{2, 3, 1}, Case{8, 12, 1}}) {
    EXPECT_EQ(ewcCosineCount(c.length, c.horizon), c.cosines) << c.length << " months at " << c.horizon;
  }
}

// The statistic agrees to rounding; the p-values, simulated here and there from
// different draws (2,000 here, 20,000 and 40,000 there), within their simulation error.
TEST(CalibratedTest, AgreesWithIndependentFigures) {
  const ReferenceFigures ref("ewc");
  SimulationCache cache(2);
  for (int k = 0; ref.has("case" + std::to_string(k) + ".x"); ++k) {
    const std::string key = "case" + std::to_string(k) + ".";
    const std::vector<double>& x = ref.values(key + "x");
    const int horizon = static_cast<int>(ref.value(key + "h"));
    const int cosines = static_cast<int>(ref.value(key + "nu"));
    EXPECT_TRUE(closeTo(ref.value(key + "omega"), ewcLongRunVariance(x, cosines))) << key;
    const std::optional<CalibratedTest> test = calibratedMeanTest(cache, x, horizon);
    ASSERT_TRUE(test) << key;
    EXPECT_EQ(test->cosines, cosines) << key;
    EXPECT_TRUE(closeTo(ref.value(key + "t"), test->stat)) << key;
    EXPECT_TRUE(closeTo(ref.value(key + "rho"), test->rho)) << key;
    EXPECT_EQ(test->block, static_cast<int>(ref.value(key + "block"))) << key;
    EXPECT_NEAR(test->ar1.twoSided, ref.value(key + "p_ar1"), 0.03) << key;
    EXPECT_NEAR(test->bootstrap.twoSided, ref.value(key + "p_bootstrap"), 0.03) << key;
    EXPECT_EQ(test->tooDependent, x.size() < 8u * static_cast<std::size_t>(test->block)) << key;
  }
}

// The bootstrap's t by stretches equals the direct projection of each resampled
// series, across block lengths from one month (every month a stretch) to long ones.
TEST(CalibratedTest, ResampledTsByStretchesEqualTheDirectProjection) {
  const ReferenceFigures ref("ewc");
  const std::vector<double>& x = ref.values("case1.x");
  const int length = static_cast<int>(x.size());
  for (const int block : {1, 3, 20, 108}) {
    const std::vector<std::vector<int>> resamples = stationaryResamples(length, block, 50, 7);
    std::vector<std::vector<ResampleStretch>> stretches;
    for (const std::vector<int>& r : resamples) stretches.push_back(resampleStretches(r, length));
    const std::vector<double> fast = resampledEwcTs(x, stretches, 23, ewcShiftTable(length, 23));
    ASSERT_EQ(fast.size(), resamples.size());
    std::vector<double> resampled(x.size());
    for (std::size_t r = 0; r < resamples.size(); ++r) {
      for (std::size_t t = 0; t < x.size(); ++t) resampled[t] = x[static_cast<std::size_t>(resamples[r][t])];
      EXPECT_TRUE(closeTo(ewcMeanT(resampled, 23), fast[r], 1e-9)) << "block " << block << ", resample " << r;
    }
  }
  // Stretches that wrap round the end are cut there; a resample that does not fit
  // the series has none, and gives no t.
  const std::vector<ResampleStretch> wrapped = resampleStretches({2, 3, 0, 1}, 4);
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[1].at, 2);
  EXPECT_EQ(wrapped[1].from, 0);
  EXPECT_EQ(wrapped[1].length, 2);
  EXPECT_TRUE(resampleStretches(std::vector<int>(x.size(), length), length).empty());
  EXPECT_TRUE(resampleStretches({0, 1, 2}, 4).empty());
  EXPECT_TRUE(std::isnan(resampledEwcTs(x, {{}}, 23, ewcShiftTable(length, 23)).front()));
}

// The bootstrap's p-values are those of its first 400 resamples where the smaller
// one-sided p is above 10 % there, and those of all 2,000 otherwise: counted here from
// the shared resamples, on one series shifted to t of about 0, 1, 2.5 and 4.
TEST(CalibratedTest, BootstrapStopsEarlyOnlyFarAboveFivePercent) {
  const ReferenceFigures ref("ewc");
  const std::vector<double>& x = ref.values("case1.x");
  const int horizon = static_cast<int>(ref.value("case1.h"));
  const int length = static_cast<int>(x.size());
  const int cosines = ewcCosineCount(length, horizon);
  double mean = 0;
  for (double v : x) mean += v / length;
  const double se = std::sqrt(ewcLongRunVariance(x, cosines) / length);
  int early = 0;
  int full = 0;
  for (const double k : {0.0, 1.0, 2.5, 4.0}) {
    SCOPED_TRACE(k);
    std::vector<double> shifted = x;
    for (double& v : shifted) v += k * se - mean;
    SimulationCache cache;
    const CalibratedTest test = *calibratedMeanTest(cache, shifted, horizon);
    std::vector<std::vector<ResampleStretch>> resamples;
    for (int r = 0; r < kCalibratedDraws; ++r) resamples.push_back(sharedStationaryResample(length, test.block, r));
    std::vector<double> centred = shifted;
    for (double& v : centred) v -= test.mean;
    const std::vector<double> draws = resampledEwcTs(centred, resamples, cosines, ewcShiftTable(length, cosines));
    const auto shares = [&](int n) {
      NullPValues p{0, 0, 0};
      for (int r = 0; r < n; ++r) {
        const double t = std::isfinite(draws[static_cast<std::size_t>(r)]) ? draws[static_cast<std::size_t>(r)] : 0.0;
        p.twoSided += std::fabs(t) >= std::fabs(test.stat) ? 1 : 0;
        p.above += t >= test.stat ? 1 : 0;
        p.below += t <= test.stat ? 1 : 0;
      }
      return NullPValues{p.twoSided / n, p.above / n, p.below / n};
    };
    const NullPValues first = shares(kBootstrapFirstRound);
    const bool stops = std::min(first.above, first.below) > kBootstrapStopBeyond;
    const NullPValues expected = stops ? first : shares(kCalibratedDraws);
    EXPECT_NEAR(test.bootstrap.twoSided, expected.twoSided, 1e-12);
    EXPECT_NEAR(test.bootstrap.above, expected.above, 1e-12);
    EXPECT_NEAR(test.bootstrap.below, expected.below, 1e-12);
    (stops ? early : full) += 1;
  }
  EXPECT_GT(early, 0);
  EXPECT_GT(full, 0);
}

// At the 5 % critical value simulated apart, on a grid point and between two, the
// program's AR(1) null gives p near 5 % (its simulation error is 0.5 points).
// The bootstrap's resamples fill every month once from months of the series, in
// blocks of the asked mean length, and a longer series starts from the same draws.
TEST(CalibratedTest, SharedResamplesAreStationaryBlocksOfTheSeries) {
  for (const auto& [length, block] : {std::pair{9, 1}, {240, 4}, {431, 20}, {50, 108}}) {
    int stretches = 0;
    for (int r = 0; r < 200; ++r) {
      const std::vector<ResampleStretch> resample = sharedStationaryResample(length, block, r);
      int at = 0;
      for (const ResampleStretch& s : resample) {
        ASSERT_EQ(s.at, at) << length << "/" << block;
        ASSERT_GE(s.length, 1);
        ASSERT_GE(s.from, 0);
        ASSERT_LE(s.from + s.length, length);
        at += s.length;
      }
      ASSERT_EQ(at, length);
      stretches += static_cast<int>(resample.size());
    }
    // Blocks cut at the end of the series or of the resample only shorten them.
    const double meanStretch = 200.0 * length / stretches;
    if (block == 1) {
      EXPECT_EQ(meanStretch, 1.0);
    } else if (block * 4 < length) {
      EXPECT_NEAR(meanStretch, block, 0.25 * block) << length << "/" << block;
    }
  }
  for (int r = 0; r < 20; ++r) {
    const double shorter = sharedStationaryResample(240, 4, r).front().from / 240.0;
    const double longer = sharedStationaryResample(431, 4, r).front().from / 431.0;
    EXPECT_NEAR(shorter, longer, 1.0 / 240) << r;
  }
}

// The AR(1) null is simulated at lengths rounded to a few, never at fewer months
// than the cosines need.
TEST(CalibratedTest, Ar1NullLengthsAreRounded) {
  EXPECT_EQ(ar1NullLength(30, 5), 30);
  EXPECT_EQ(ar1NullLength(431, 23), 432);
  EXPECT_EQ(ar1NullLength(419, 23), 408);
  EXPECT_EQ(ar1NullLength(420, 23), 432);
}

TEST(CalibratedTest, Ar1NullHoldsItsSizeAtIndependentCriticalValues) {
  const ReferenceFigures ref("ewc");
  SimulationCache cache;
  for (int k = 0; ref.has("null" + std::to_string(k) + ".T"); ++k) {
    const std::string key = "null" + std::to_string(k) + ".";
    const NullPValues p = ar1NullPValues(cache, ref.value(key + "critical"), static_cast<int>(ref.value(key + "T")),
                                         static_cast<int>(ref.value(key + "nu")), ref.value(key + "rho"));
    EXPECT_NEAR(p.twoSided, 0.05, 0.016) << key;
    EXPECT_NEAR(p.above + p.below, 1.0, 0.01) << key;
  }
}

TEST(CalibratedTest, VerdictNeedsBothNullsAndEnoughBlocks) {
  CalibratedTest test;
  test.ar1 = {0.01, 0.005, 0.995};
  test.bootstrap = {0.04, 0.02, 0.98};
  EXPECT_TRUE(test.significantTwoSided());
  EXPECT_TRUE(test.significantAbove());
  EXPECT_FALSE(test.significantBelow());
  EXPECT_EQ(test.stricter(), StricterNull::bootstrap);
  test.bootstrap.twoSided = 0.06;
  EXPECT_FALSE(test.significantTwoSided());
  test.bootstrap.twoSided = 0.01;
  EXPECT_EQ(test.stricter(), StricterNull::ar1);
  test.tooDependent = true;
  EXPECT_FALSE(test.significantTwoSided());
  EXPECT_FALSE(test.significantAbove());
}

TEST(CalibratedTest, NoTestOfSeriesThatCannotBeJudged) {
  SimulationCache cache;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(calibratedMeanTest(cache, std::vector<double>{1, 2, 3, 4, 5, 6, 7}, 3));
  EXPECT_FALSE(calibratedMeanTest(cache, std::vector<double>(20, 1.5), 3));
  std::vector<double> gap(20, 1.0);
  gap[3] = 2;
  gap[7] = nan;
  EXPECT_FALSE(calibratedMeanTest(cache, gap, 3));
}

// Every simulated figure is a function of its inputs alone: the same at any thread
// count, and the same when the cache already holds the nulls.
TEST(CalibratedTest, SameFiguresAtAnyThreadCount) {
  const ReferenceFigures ref("ewc");
  const std::vector<double>& x = ref.values("case2.x");
  SimulationCache one(1), four(4);
  const CalibratedTest a = *calibratedMeanTest(one, x, 12);
  const CalibratedTest b = *calibratedMeanTest(four, x, 12);
  const CalibratedTest again = *calibratedMeanTest(four, x, 12);
  for (const CalibratedTest& other : {b, again}) {
    EXPECT_EQ(a.stat, other.stat);
    EXPECT_EQ(a.ar1.twoSided, other.ar1.twoSided);
    EXPECT_EQ(a.ar1.above, other.ar1.above);
    EXPECT_EQ(a.bootstrap.twoSided, other.bootstrap.twoSided);
    EXPECT_EQ(a.bootstrap.below, other.bootstrap.below);
  }
}

}  // namespace
}  // namespace oxby::stats
