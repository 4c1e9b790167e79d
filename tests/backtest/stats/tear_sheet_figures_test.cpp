#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "backtest/stats/downside_risk.h"
#include "backtest/stats/drawdown_episodes.h"

namespace {

using oxby::stats::worstDrawdowns;

TEST(WorstDrawdowns, FindsEachFallFromItsHighToItsRecovery) {
  // Index: 0    1    2    3    4    5    6    7    8    9
  const std::vector<double> v{1.0, 1.2, 0.9, 1.0, 1.3, 1.3, 1.17, 1.4, 0.7, 0.8};
  // Falls: from 1.2 (1) to 0.9 (2), back at 1.3 (4): -25 %; from 1.3 (5) to 1.17 (6),
  // back at 1.4 (7): -10 %; from 1.4 (7) to 0.7 (8), not yet back: -50 %. A level
  // repeated (4, 5) is no fall; the later month is the high a fall starts from.
  const auto worst = worstDrawdowns(v);
  ASSERT_EQ(worst.size(), 3u);
  EXPECT_EQ(worst[0].peak, 7u);
  EXPECT_EQ(worst[0].trough, 8u);
  EXPECT_FALSE(worst[0].recovery);
  EXPECT_DOUBLE_EQ(worst[0].depth, 0.7 / 1.4 - 1.0);
  EXPECT_EQ(worst[1].peak, 1u);
  EXPECT_EQ(worst[1].trough, 2u);
  EXPECT_EQ(worst[1].recovery, 4u);
  EXPECT_DOUBLE_EQ(worst[1].depth, 0.9 / 1.2 - 1.0);
  EXPECT_EQ(worst[2].peak, 5u);
  EXPECT_EQ(worst[2].recovery, 7u);

  EXPECT_EQ(worstDrawdowns(v, 1).size(), 1u);
  EXPECT_TRUE(worstDrawdowns(std::vector<double>{1, 1.1, 1.2}).empty());
  EXPECT_TRUE(worstDrawdowns({}).empty());
}

TEST(DownsideRisk, SortinoAndCalmarFromWorkedFigures) {
  // Shortfalls below the targets: 0, -0.03, 0, -0.04: root mean square
  // sqrt((0.0009 + 0.0016) / 4) = 0.025 a month, 0.025 sqrt 12 a year.
  const std::vector<double> r{0.02, -0.02, 0.05, -0.03};
  const std::vector<double> t{0.01, 0.01, 0.01, 0.01};
  const auto downside = oxby::stats::downsideDeviation(r, t);
  ASSERT_TRUE(downside);
  EXPECT_DOUBLE_EQ(*downside, 0.025 * std::sqrt(12.0));
  EXPECT_DOUBLE_EQ(*oxby::stats::sortinoRatio(0.05, downside), 0.05 / (0.025 * std::sqrt(12.0)));
  EXPECT_FALSE(oxby::stats::sortinoRatio(0.05, oxby::stats::downsideDeviation(t, t)));
  EXPECT_FALSE(oxby::stats::downsideDeviation({}, {}));

  EXPECT_DOUBLE_EQ(*oxby::stats::calmarRatio(0.06, -0.25), 0.24);
  EXPECT_FALSE(oxby::stats::calmarRatio(0.06, 0.0));
}

TEST(DownsideRisk, RollingFiguresCoverEachFullWindow) {
  // Windows of 3: months 0-2 have returns 0.01, 0.03, 0.02: mean 0.02, sample
  // variance (0.0001 + 0.0001 + 0) / 2 = 0.0001, volatility 0.01 sqrt 12; excess
  // over 0.005 a month is 0.015, Sharpe 12 x 0.015 / (0.01 sqrt 12) = 18 / sqrt 12.
  // The window of months 3 to 5 is flat: volatility 0 and no Sharpe ratio.
  const std::vector<double> r{0.01, 0.03, 0.02, 0.02, 0.02, 0.02};
  const std::vector<double> t(r.size(), 0.005);
  const auto f = oxby::stats::rollingFigures(r, t, 3);
  ASSERT_EQ(f.volatility.size(), r.size());
  EXPECT_TRUE(std::isnan(f.volatility[1]));
  EXPECT_DOUBLE_EQ(f.volatility[2], 0.01 * std::sqrt(12.0));
  EXPECT_NEAR(f.sharpe[2], 18.0 / std::sqrt(12.0), 1e-12);
  EXPECT_DOUBLE_EQ(f.volatility[5], 0.0);
  EXPECT_TRUE(std::isnan(f.sharpe[5]));
}

}  // namespace
