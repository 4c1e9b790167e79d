// The refitted coefficients' tests: sandwich standard errors against an independent
// regression library's HAC covariance, and their measured false-alarm rates.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/reference_figures.h"
#include "backtest/stats/test_size.h"
#include "support/simulations.h"

namespace oxby::stats {
namespace {

using testing::closeTo;
using testing::ReferenceFigures;

Regression referenceRegression(const ReferenceFigures& ref) {
  Regression r;
  r.y = ref.values("y");
  r.columns = {std::vector<double>(r.y.size(), 1.0), ref.values("x1"), ref.values("x2")};
  return r;
}

TEST(CoefficientTests, MatchAnIndependentHacRegression) {
  const ReferenceFigures ref("regression");
  const Regression r = referenceRegression(ref);
  const int h = static_cast<int>(ref.value("h"));
  const std::optional<std::vector<CoefficientTest>> tests = primaryCoefficientTests(oxby::testing::simulations(), r, h);
  ASSERT_TRUE(tests);
  ASSERT_EQ(tests->size(), 3u);
  const std::vector<double>& beta = ref.values("primary.beta");
  const std::vector<double>& se = ref.values("primary.se");
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_TRUE(closeTo(beta[j], (*tests)[j].estimate)) << j;
    EXPECT_TRUE(closeTo(se[j], (*tests)[j].se, 1e-8)) << j;
    EXPECT_EQ((*tests)[j].bandwidth, primaryBandwidth(80, h));
    EXPECT_DOUBLE_EQ((*tests)[j].stat, (*tests)[j].estimate / (*tests)[j].se);
  }
  // Read against the design's own null, which is wider than the fixed-b null of a
  // mean: the p-values are larger.
  for (std::size_t j = 0; j < 3; ++j)
    EXPECT_GT((*tests)[j].pTwoSided, fixedBPValues(oxby::testing::simulations(), (*tests)[j].stat, 80, (*tests)[j].bandwidth).pTwoSided) << j;
}

TEST(CoefficientTests, EmptyForADesignThatCannotBeFitted) {
  const ReferenceFigures ref("regression");
  Regression twin = referenceRegression(ref);
  twin.columns.push_back(twin.columns[1]);  // the same term twice
  EXPECT_FALSE(primaryCoefficientTests(oxby::testing::simulations(), twin, 3));
  EXPECT_FALSE(measuredCoefficientSize(oxby::testing::simulations(), twin, 3));

  Regression gap = referenceRegression(ref);
  gap.y[7] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(primaryCoefficientTests(oxby::testing::simulations(), gap, 3));

  Regression ragged = referenceRegression(ref);
  ragged.columns[2].pop_back();
  EXPECT_FALSE(primaryCoefficientTests(oxby::testing::simulations(), ragged, 3));

  Regression tiny;
  tiny.y = {1, 2, 3, 4, 5, 6, 7};
  tiny.columns = {std::vector<double>(7, 1.0)};
  EXPECT_FALSE(primaryCoefficientTests(oxby::testing::simulations(), tiny, 3));
}

// A placebo as the refit's windows meet it: a persistent term (autocorrelation
// 0.98) and a 12-month outcome made of overlapping sums of independent shocks, as a
// random-walk index gives, unrelated to the term. The Newey-West h - 1 t passes
// 1.96 far too often (MeasuredSizesPerModel), and the fixed-b null of a mean is still too narrow; the primary
// test, read against the design's own null, holds its size, though that null is an
// AR(1) and these outcomes are not.
struct Placebo {
  Regression regression;
  explicit Placebo(std::uint64_t seed, int n = 240, int h = 12) {
    NormalDraws draws(seed);
    regression.columns.assign(2, std::vector<double>(static_cast<std::size_t>(n), 1.0));
    regression.y.assign(static_cast<std::size_t>(n), 0.0);
    std::vector<double> e(static_cast<std::size_t>(n + h));
    for (double& v : e) v = draws.next();
    double term = 0;
    for (int burn = 0; burn < 200; ++burn) term = 0.98 * term + draws.next();
    for (std::size_t t = 0; t < regression.y.size(); ++t) {
      term = 0.98 * term + draws.next();
      regression.columns[1][t] = term;
      for (int k = 0; k < h; ++k) regression.y[t] += e[t + static_cast<std::size_t>(k)];
    }
  }
};

TEST(CoefficientTests, HoldTheirSizeOnAPlaceboOfOverlappingOutcomes) {
  const int placebos = 200;
  int primary = 0, fixedB = 0;
  for (int i = 0; i < placebos; ++i) {
    const Placebo p(1000 + static_cast<std::uint64_t>(i));
    const std::optional<std::vector<CoefficientTest>> tests = primaryCoefficientTests(oxby::testing::simulations(), p.regression, 12);
    ASSERT_TRUE(tests);
    const CoefficientTest& slope = (*tests)[1];
    if (slope.pTwoSided < 0.05) ++primary;
    if (fixedBPValues(oxby::testing::simulations(), slope.stat, 240, slope.bandwidth).pTwoSided < 0.05) ++fixedB;
  }
  const double primaryRate = primary / static_cast<double>(placebos);
  EXPECT_LE(primaryRate, kSizeHigh) << primaryRate;
  EXPECT_GT(fixedB / static_cast<double>(placebos), kSizeHigh);
}

TEST(CoefficientTests, MeasuredSizesPerModel) {
  const Placebo p(7);
  const std::optional<double> primary = measuredCoefficientSize(oxby::testing::simulations(), p.regression, 12);
  const std::optional<double> old = measuredCoefficientSizeNeweyWest(oxby::testing::simulations(), p.regression, 12);
  ASSERT_TRUE(primary && old);
  EXPECT_TRUE(sizeHolds(*primary)) << *primary;
  EXPECT_GT(*old, 2 * kSizeHigh) << *old;
  EXPECT_EQ(measuredCoefficientSize(oxby::testing::simulations(), p.regression, 12), primary);  // from its seed
  Regression intercept = p.regression;
  intercept.columns.pop_back();
  EXPECT_FALSE(measuredCoefficientSize(oxby::testing::simulations(), intercept, 12));  // no term to test
}

}  // namespace
}  // namespace oxby::stats
