#include "backtest/stats/band_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backtest/stats/primary_test.h"

namespace {

using oxby::stats::BandHit;
using oxby::stats::pitUniformityTest;

// PITs spread by the golden ratio, every third one pushed towards 1, the sixth set to
// 0.3 exactly (it falls in the third tenth, as numpy's histogram puts it). The F and
// p are scripts/size-power-study's pit_uniformity on the same series (numpy, scipy).
std::vector<double> leaningPits(int length) {
  std::vector<double> u;
  for (int t = 1; t <= length; ++t) {
    const double v = std::fmod(t * 0.6180339887498949, 1.0);
    u.push_back((t - 1) % 3 == 0 ? std::sqrt(v) : v);
  }
  u[5] = 0.3;
  return u;
}

TEST(BandTests, PitUniformityMatchesTheStudysFigures) {
  struct Case {
    int length;
    int horizon;
    int cosines;
    double f;
    double p;
    std::array<int, 10> tenths;
  };
  const Case cases[] = {
      {60, 3, 6, 1.8158408210488806, 0.39207774775903953, {4, 5, 6, 6, 4, 7, 8, 6, 5, 9}},
      {200, 12, 7, 27.98252080109071, 0.010132179856079719, {12, 17, 17, 19, 17, 21, 24, 24, 23, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const auto test = pitUniformityTest(leaningPits(c.length), c.horizon);
    ASSERT_TRUE(test);
    EXPECT_EQ(test->cosines, c.cosines);
    EXPECT_NEAR(test->f, c.f, 1e-9 * c.f);
    EXPECT_NEAR(test->p, c.p, 1e-9);
    EXPECT_EQ(test->tenths, c.tenths);
  }
  // Too short for five points' covariance (4 cosines), a PIT that is not a number, and
  // every PIT on one side of every point: no test.
  EXPECT_FALSE(pitUniformityTest(leaningPits(20), 3));
  std::vector<double> broken = leaningPits(60);
  broken[3] = std::nan("");
  EXPECT_FALSE(pitUniformityTest(broken, 3));
  EXPECT_FALSE(pitUniformityTest(std::vector<double>(60, 0.95), 3));
}

// The hit rate is the primary test's on 1{inside} - c; a band that held every outcome
// has no spread to test.
TEST(BandTests, HitRateIsThePrimaryTestOfTheHitsLessTheirShare) {
  oxby::stats::SimulationCache cache;
  std::vector<BandHit> hits;
  std::vector<double> z;
  for (int t = 0; t < 120; ++t) {
    const bool in = (t / 6) % 4 != 0;  // runs of six misses, 75 % inside
    hits.push_back({in, true, 0.5});
    z.push_back((in ? 1.0 : 0.0) - 0.8);
  }
  const oxby::stats::BandTests tests = oxby::stats::bandTests(cache, hits, 6);
  ASSERT_TRUE(tests.hitP80);
  EXPECT_DOUBLE_EQ(*tests.hitP80, oxby::stats::primaryMeanTest(cache, z, 6)->pTwoSided);
  EXPECT_FALSE(tests.hitP95);
  EXPECT_FALSE(tests.pit);  // every PIT 0.5

  // Misses in runs of 30 months over 120: the bootstrap has fewer than 8 blocks, the
  // hits are too dependent to judge and the band gets no p.
  std::vector<BandHit> runs;
  std::vector<double> slow;
  for (int t = 0; t < 120; ++t) {
    const bool in = (t / 30) % 4 != 0;
    runs.push_back({in, true, 0.5});
    slow.push_back((in ? 1.0 : 0.0) - 0.8);
  }
  ASSERT_TRUE(oxby::stats::primaryMeanTest(cache, slow, 6)->tooDependent);
  EXPECT_FALSE(oxby::stats::bandTests(cache, runs, 6).hitP80);
}

}  // namespace
