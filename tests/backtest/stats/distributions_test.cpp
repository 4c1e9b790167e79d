#include "backtest/stats/distributions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace oxby::stats {
namespace {

// Table values (Abramowitz and Stegun; any t table), to the digits the tables give.
TEST(Distributions, AgreeWithTables) {
  EXPECT_NEAR(normalCdf(1.959963984540054), 0.975, 1e-15);
  EXPECT_NEAR(normalCdf(-1.0), 0.15865525393145705, 1e-15);
  EXPECT_NEAR(normalQuantile(0.95), 1.6448536269514722, 1e-14);
  EXPECT_DOUBLE_EQ(twoSidedNormalP(0), 1.0);
  EXPECT_NEAR(twoSidedNormalP(-1.959963984540054), 0.05, 1e-12);
  EXPECT_NEAR(studentTCdf(2.228139, 10), 0.975, 1e-7);
  EXPECT_NEAR(studentTCdf(6.313751514675043, 1), 0.95, 1e-14);
  EXPECT_NEAR(studentTCdf(-6.313751514675043, 1), 0.05, 1e-14);
  // Many degrees of freedom: the normal.
  EXPECT_NEAR(studentTCdf(1.959963984540054, 1e7), 0.975, 1e-7);
}

TEST(Distributions, ArgumentsOutsideTheirRangeGiveNaNNotAnException) {
  EXPECT_TRUE(std::isnan(normalQuantile(1.5)));
  EXPECT_TRUE(std::isnan(studentTCdf(1.0, -2)));
  EXPECT_TRUE(std::isnan(studentTCdf(0.5, 0)));
  EXPECT_TRUE(std::isinf(normalQuantile(1.0)));
}

}  // namespace
}  // namespace oxby::stats
