#include "backtest/stats/random_draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "support/simulations.h"

namespace oxby::stats {
namespace {

// The engine's outputs are fixed by the C++ standard, and the draws are made from its
// bits here, so these values hold on every standard library: a run repeats.
TEST(RandomDraws, RepeatFromTheirSeed) {
  Engine engine;  // the standard's default seed
  engine.discard(9999);
  EXPECT_EQ(engine(), 9981545732273789042ull);  // the standard's check of mt19937_64

  Engine a(7);
  const std::uint64_t first = Engine(7)();
  EXPECT_EQ(uniform01(a), static_cast<double>(first >> 11) * 0x1.0p-53);

  NormalDraws x(42), y(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(x.next(), y.next());
}

TEST(RandomDraws, NormalDrawsHaveTheStandardNormalsMoments) {
  NormalDraws draws(1);
  const int n = 200000;
  double sum = 0, squares = 0, beyond = 0;
  for (int i = 0; i < n; ++i) {
    const double z = draws.next();
    sum += z;
    squares += z * z;
    if (std::fabs(z) > 1.959963984540054) ++beyond;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.01);
  EXPECT_NEAR(beyond / n, 0.05, 0.003);
}

TEST(RandomDraws, UniformIndexStaysInRangeAndCoversIt) {
  Engine engine(3);
  std::vector<int> counts(7, 0);
  for (int i = 0; i < 70000; ++i) {
    const std::uint64_t k = uniformIndex(engine, 7);
    ASSERT_LT(k, 7u);
    ++counts[k];
  }
  for (int c : counts) EXPECT_NEAR(c, 10000, 400);
  EXPECT_EQ(uniformIndex(engine, 1), 0u);
}

// A row's draws are the same however long a series was asked for before, so a
// comparison's figures do not depend on which comparisons ran first.
TEST(RandomDraws, PoolRowsDoNotDependOnTheLengthsAskedFor) {
  const std::vector<float> shortFirst(oxby::testing::simulations().normalRow(99, 16, 5, 10).begin(), oxby::testing::simulations().normalRow(99, 16, 5, 10).end());
  const std::span<const float> longer = oxby::testing::simulations().normalRow(99, 16, 5, 2000);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(shortFirst[t], longer[t]);
  NormalDraws row5(99 + 5);
  for (int t = 0; t < 10; ++t) EXPECT_EQ(longer[t], static_cast<float>(row5.next()));
}

}  // namespace
}  // namespace oxby::stats
