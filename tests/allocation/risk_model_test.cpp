/*
 * Checks the small functions that the portfolio searches rest on: ranking the assets by return,
 * choosing the kind of portfolio from that ranking, and computing a mix's standard deviation.
 * Ranking comes first, since its result is passed on to the choice of outcome. Figures are
 * compared exactly, because the searches compare stored single-precision values and a last-digit
 * change can move where they stop.
 */
#include "allocation/risk_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "support/allocation_fixtures.h"

namespace oxby {
namespace {

using testing::referenceInputs;
using testing::weights;

// Ties mostly go to the lower asset number, but not when bills are best: 2, 2, 6 puts bonds in the
// middle and stocks last.
TEST(RankAssets, OrdersByReturnWithTheTieRules) {
  struct Case {
    float r1, r2, r3;
    AssetRanking expected;
  };
  const std::vector<Case> cases = {
      {5, 5, 5, {kStocks, kBonds, kBills}},  {6, 6, 2, {kStocks, kBonds, kBills}},
      {2, 6, 6, {kBonds, kBills, kStocks}},  {6, 2, 2, {kStocks, kBonds, kBills}},
      {2, 2, 6, {kBills, kBonds, kStocks}},  {1, 3, 2, {kBonds, kBills, kStocks}},
      {-1, -3, -2, {kStocks, kBills, kBonds}},
  };
  for (const Case& c : cases) {
    const AssetRanking got = rankAssets(referenceInputs(c.r1, c.r2, c.r3));
    EXPECT_EQ(got, c.expected) << c.r1 << " " << c.r2 << " " << c.r3 << ": " << got.best << got.middle << got.worst;
  }
}

// Comparisons with NaN are false, so an ordering built on them could name one asset twice and lose
// another.
TEST(RankAssets, StaysAPermutationForNonFiniteReturns) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values = {nan, -inf, -1.0f, 0.0f, 1.0f, inf};
  for (float a : values) {
    for (float b : values) {
      for (float c : values) {
        const AssetRanking got = rankAssets(referenceInputs(a, b, c));
        // A set drops duplicates, so a repeated asset leaves fewer than three members.
        const std::set<AssetId> ids = {got.best, got.middle, got.worst};
        // The parentheses keep the commas in the braces from splitting the macro's arguments.
        EXPECT_EQ(ids, (std::set<AssetId>{1, 2, 3})) << a << " " << b << " " << c;
      }
    }
  }
}

// The outcome follows the number of returns strictly above zero: 3, 2, 0 has two, hence TwoAsset.
TEST(ChooseOutcome, ZeroOrLessIsNotWorthHolding) {
  struct Case {
    float r1, r2, r3;
    AllocationOutcome expected;
  };
  const std::vector<Case> cases = {
      {0, -1, -1, AllocationOutcome::AllCash},   {0, 0, 0, AllocationOutcome::AllCash},
      {-5, -1, -2, AllocationOutcome::AllCash},  {3, 0, -1, AllocationOutcome::SingleAsset},
      {-1, -2, 4, AllocationOutcome::SingleAsset}, {3, 2, 0, AllocationOutcome::TwoAsset},
      {-3, 2, 1, AllocationOutcome::TwoAsset},   {5, 5, 5, AllocationOutcome::ThreeAsset},
      {0.001f, 0.002f, 0.003f, AllocationOutcome::ThreeAsset},
  };
  for (const Case& c : cases) {
    const AllocationInputs in = referenceInputs(c.r1, c.r2, c.r3);
    EXPECT_EQ(chooseOutcome(in, rankAssets(in)), c.expected) << c.r1 << " " << c.r2 << " " << c.r3;
  }
}

TEST(PortfolioSigma, WholePortfolioInOneAssetGivesItsOwnRisk) {
  AllocationInputs in = referenceInputs(1, 1, 1);
  EXPECT_EQ(portfolioSigma(weights(1, 0, 0), in), static_cast<float>(9.3937));
  EXPECT_EQ(portfolioSigma(weights(0, 1, 0), in), static_cast<float>(7.95939));
  EXPECT_EQ(portfolioSigma(weights(0, 0, 1), in), static_cast<float>(0.993707418));
  // Deviations enter squared, so the sign is lost: the root of 6.25 is 2.5.
  in.s(kBills) = -2.5f;
  in.s(kStocks) = -3.25f;
  EXPECT_EQ(portfolioSigma(weights(0, 0, 1), in), 2.5f);
  EXPECT_EQ(portfolioSigma(weights(1, 0, 0), in), 3.25f);
  in.s(kBills) = 0.0f;
  EXPECT_EQ(portfolioSigma(weights(0, 0, 1), in), 0.0f);
}

// Values worked out separately, rounding the variance to single precision after each
// of its six terms and holding the correlations in single precision. For the first
// mix, one rounding at the end or correlations at double precision give 5.63842440.
TEST(PortfolioSigma, RoundsTheVarianceAfterEachTerm) {
  const AllocationInputs in = referenceInputs(1, 1, 1);
  const float bills = static_cast<float>(1.0 - static_cast<float>(0.14) - static_cast<float>(0.63));
  // The two figures named above are neighbouring floats, so EXPECT_FLOAT_EQ, which allows four
  // steps, would accept either.
  EXPECT_EQ(portfolioSigma(weights(static_cast<float>(0.14), static_cast<float>(0.63), bills), in), 5.63842487f);
  EXPECT_EQ(portfolioSigma(weights(0.5f, 0.5f, 0.0f), in), 7.26993799f);
  EXPECT_EQ(portfolioSigma(weights(0.5f, 0.0f, 0.5f), in), 4.66838932f);
}

// The report tests spell out the same names, so a change of wording must be made there too.
TEST(AssetName, NamesTheThreeAssets) {
  EXPECT_EQ(assetName(kStocks), "S&P 500 STOCKS");
  EXPECT_EQ(assetName(kBonds), "30 YEAR TREASURY BONDS");
  EXPECT_EQ(assetName(kBills), "3 MONTH TREASURY BILLS");
}

}  // namespace
}  // namespace oxby
