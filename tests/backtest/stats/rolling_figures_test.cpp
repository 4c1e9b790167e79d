#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backtest/stats/rolling_figures.h"

namespace {

using oxby::stats::cumulativeSquaredErrorGain;
using oxby::stats::rollingCertaintyEquivalentGain;
using oxby::stats::rollingOutOfSampleR2;

// Errors worked by hand: squared, the forecast's are 1, 4, 0, 1 and the baseline's 4,
// 1, 9, 1.
const std::vector<double> kErrors{1, -2, 0, 1};
const std::vector<double> kBaselineErrors{-2, 1, 3, 1};

TEST(CumulativeSquaredErrorGain, SumsWhatTheBaselineLostMoreMonthByMonth) {
  // 4 - 1 = 3; then 1 - 4 = -3 brings it back to 0; 9 - 0 lifts it to 9; 1 - 1 keeps it.
  EXPECT_EQ(cumulativeSquaredErrorGain(kErrors, kBaselineErrors), (std::vector<double>{3, 0, 9, 9}));
  EXPECT_TRUE(cumulativeSquaredErrorGain({}, {}).empty());
  EXPECT_TRUE(cumulativeSquaredErrorGain(kErrors, std::vector<double>{1, 2}).empty());
}

TEST(RollingOutOfSampleR2, IsTheR2OfEachWindowAtItsLastMonth) {
  struct Case {
    int window;
    std::vector<double> expected;  // NaN: not yet a whole window
  };
  const double none = std::nan("");
  const Case cases[]{
      // 1 - (1 + 4) / (4 + 1) = 0; 1 - (4 + 0) / (1 + 9) = 0.6; 1 - (0 + 1) / (9 + 1) = 0.9.
      {2, {none, 0.0, 0.6, 0.9}},
      // 1 - 5 / 14 = 9 / 14; 1 - 5 / 11 = 6 / 11.
      {3, {none, none, 9.0 / 14, 6.0 / 11}},
      {1, {1 - 1.0 / 4, 1 - 4.0, 1.0, 0.0}},
      {5, {none, none, none, none}},
  };
  for (const Case& c : cases) {
    const std::vector<double> r2 = rollingOutOfSampleR2(kErrors, kBaselineErrors, c.window);
    ASSERT_EQ(r2.size(), c.expected.size()) << "window " << c.window;
    for (std::size_t t = 0; t < r2.size(); ++t) {
      if (std::isnan(c.expected[t])) EXPECT_TRUE(std::isnan(r2[t])) << "window " << c.window << ", month " << t;
      else EXPECT_NEAR(r2[t], c.expected[t], 1e-15) << "window " << c.window << ", month " << t;
    }
  }
  // A window in which the baseline never erred has no R squared.
  const std::vector<double> r2 = rollingOutOfSampleR2(std::vector<double>{1, 1, 1}, std::vector<double>{0, 0, 2}, 2);
  EXPECT_TRUE(std::isnan(r2[1]));
  EXPECT_NEAR(r2[2], 1 - 2.0 / 4, 1e-15);
  EXPECT_TRUE(rollingOutOfSampleR2(kErrors, kBaselineErrors, 0).empty());
  EXPECT_TRUE(rollingOutOfSampleR2(kErrors, std::vector<double>{1}, 2).empty());
}

TEST(RollingCertaintyEquivalentGain, IsTheGainOfEachWindowInPercentAYear) {
  // Risk aversion 2, so the CER is (mean - variance) x 1200 in percent a year, the
  // variance with divisor T.
  const std::vector<double> timed{0.01, 0.03, 0.02};
  const std::vector<double> baseline{0.0, 0.0, 0.01};
  const std::vector<double> gain = rollingCertaintyEquivalentGain(timed, baseline, 2, 2);
  ASSERT_EQ(gain.size(), 3u);
  EXPECT_TRUE(std::isnan(gain[0]));
  // (0.02 - 0.0001) x 1200 against 0.
  EXPECT_NEAR(gain[1], 23.88, 1e-12);
  // (0.025 - 0.000025) x 1200 against (0.005 - 0.000025) x 1200.
  EXPECT_NEAR(gain[2], 29.97 - 5.97, 1e-12);
  EXPECT_TRUE(rollingCertaintyEquivalentGain(timed, baseline, 0).empty());
}

}  // namespace
