#include "allocation/portfolio_search.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "support/allocation_fixtures.h"

namespace oxby {
namespace {

using testing::referenceInputs;
using testing::weights;

void expectWeights(const PortfolioWeights& got, const PortfolioWeights& expected) {
  for (AssetId i = kStocks; i <= kBills; ++i) EXPECT_EQ(got[i], expected[i]) << "asset " << i;
}

// Expected figures below come from a separate calculation of the same searches,
// rounding every stored value to single precision.
TEST(ConservativeSearch, ReferenceInputsEndNearlyAllInBills) {
  for (const AllocationInputs& in : {referenceInputs(20.6863174f, 16.9615269f, 5.84211588f),
                                     referenceInputs(8.74100494f, 11.395854f, 6.4234066f)}) {
    const ConservativePortfolio c = findConservativePortfolio(in);
    expectWeights(c.weights, weights(0.00999999978f, 0.0299999993f, 0.959999979f));
    EXPECT_EQ(c.sigma, 0.951720655f);
  }
  EXPECT_EQ(findConservativePortfolio(referenceInputs(20.6863174f, 16.9615269f, 5.84211588f)).expectedReturn,
            6.32414007f);
  EXPECT_EQ(findConservativePortfolio(referenceInputs(8.74100494f, 11.395854f, 6.4234066f)).expectedReturn,
            6.59575605f);
}

TEST(ConservativeSearch, RiskFreeBillsOrNoRiskAnywhereStayAllBills) {
  AllocationInputs in = referenceInputs(5, 4, 3);
  in.s(kBills) = 0.0f;
  ConservativePortfolio c = findConservativePortfolio(in);
  expectWeights(c.weights, weights(0, 0, 1));
  EXPECT_EQ(c.sigma, 0.0f);
  EXPECT_EQ(c.expectedReturn, 3.0f);

  // Every point ties with the start; a tie is never taken, so the stage ends.
  in.s(kStocks) = 0.0f;
  in.s(kBonds) = 0.0f;
  c = findConservativePortfolio(in);
  expectWeights(c.weights, weights(0, 0, 1));
}

TEST(ConservativeSearch, StartsAtBillsEvenWhenBillsAreRiskiest) {
  AllocationInputs in = referenceInputs(5, 4, 3);
  in.s(kStocks) = 1.0f;
  in.s(kBonds) = 2.0f;
  in.s(kBills) = 50.0f;

  ConservativeSearch search(in);
  search.best = weights(0, 0, 1);
  search.bestSigma = portfolioSigma(search.best, in);
  EXPECT_EQ(search.bestSigma, 50.0f);
  improveWithStep(search, 0.5f);
  for (AssetId i = kStocks; i <= kBills; ++i) {
    const float w = search.best[i];
    EXPECT_TRUE(w == 0.0f || w == 0.5f || w == 1.0f) << "asset " << i << " weight " << w;
  }

  const ConservativePortfolio c = findConservativePortfolio(in);
  expectWeights(c.weights, weights(0.939999938f, 0.0600000098f, 5.21540642e-08f));
  EXPECT_EQ(c.sigma, 0.994102240f);
  EXPECT_EQ(c.expectedReturn, 4.94000006f);
}

TEST(ConservativeSearch, MovesFromAllBillsAtTheCoarseStep) {
  const AllocationInputs in = referenceInputs(5, 4, 3);
  ConservativeSearch search(in);
  search.best = weights(0, 0, 1);
  const std::vector<PortfolioWeights> trials = {
      weights(0.5f, -0.5f, 1.0f), weights(0.0f, -0.5f, 1.5f), weights(-0.5f, 0.0f, 1.5f),
      weights(-0.5f, 0.5f, 1.0f), weights(0.0f, 0.5f, 0.5f), weights(0.5f, 0.0f, 0.5f),
  };
  for (int m = 1; m <= 6; ++m) {
    applyMove(search, m, 0.5f);
    expectWeights(search.trial, trials[static_cast<std::size_t>(m - 1)]);
    EXPECT_EQ(isFeasible(search.trial), m >= 5) << "move " << m;
  }

  // Bills take whatever the other two leave, computed from their stored weights.
  search.best = weights(0.25f, 0.25f, 0.5f);
  applyMove(search, 2, static_cast<float>(0.1));
  EXPECT_EQ(search.trial[kBonds], static_cast<float>(0.25 - static_cast<float>(0.1)));
  EXPECT_EQ(search.trial[kBills], static_cast<float>(1.0 - 0.25 - search.trial[kBonds]));
}

TEST(IsFeasible, BothBoundsInclusive) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float below = -std::numeric_limits<float>::denorm_min();
  const float above = 1.0f + std::numeric_limits<float>::epsilon();
  EXPECT_TRUE(isFeasible(weights(0, 0, 1)));
  EXPECT_TRUE(isFeasible(weights(1, 0, 0)));
  EXPECT_TRUE(isFeasible(weights(0.5f, 0.5f, 0)));
  EXPECT_FALSE(isFeasible(weights(below, 0, 1)));
  EXPECT_FALSE(isFeasible(weights(0, above, 0)));
  EXPECT_FALSE(isFeasible(weights(0, 0, nan)));
}

TEST(TwoAssetConservative, WalksFromTheMiddleAssetTowardTheBest) {
  const ConservativePortfolio c = findTwoAssetConservative(referenceInputs(3, 2, 0), {kStocks, kBonds, kBills});
  expectWeights(c.weights, weights(0.359999657f, 0.640000343f, 0));
  EXPECT_EQ(c.sigma, 7.15306282f);
  EXPECT_EQ(c.expectedReturn, 2.35999966f);
}

TEST(TwoAssetConservative, RisklessBestAssetRunsTheWalkToItsEnd) {
  AllocationInputs in = referenceInputs(3, 2, 0);
  in.s(kStocks) = 0.0f;
  const ConservativePortfolio c = findTwoAssetConservative(in, {kStocks, kBonds, kBills});
  // A hundred steps of 0.01 leave the bonds slightly above zero, so the hundredth
  // point is tried; the walk steps back to it.
  expectWeights(c.weights, weights(0.999999344f, 6.59599891e-07f, 0));
  EXPECT_EQ(c.sigma, 5.24645475e-06f);
  EXPECT_EQ(c.expectedReturn, 2.99999928f);
}

TEST(TwoAssetConservative, FirstStepUpInRiskKeepsAllInTheMiddleAsset) {
  AllocationInputs in = referenceInputs(3, 2, 0);
  in.s(kBonds) = 0.0f;
  const ConservativePortfolio c = findTwoAssetConservative(in, {kStocks, kBonds, kBills});
  expectWeights(c.weights, weights(0, 1, 0));
  EXPECT_EQ(c.sigma, 0.0f);
  EXPECT_EQ(c.expectedReturn, 2.0f);
}

// At a bill rate of 18.93 % the walk from all bills toward stocks meets two points,
// 12 % and 13 % stocks, with the same stored standard deviation 2.86324501: a step
// that does not lower it stops the walk, so the first of the two is kept.
TEST(TwoAssetConservative, TieBetweenTwoStepsStopsTheWalk) {
  AllocationInputs in = referenceInputs(3, 0, 2);
  in.s(kBills) = static_cast<float>(static_cast<double>(static_cast<float>(18.93)) * 0.1656179);
  ASSERT_EQ(in.s(kBills), 3.13514686f);
  ASSERT_EQ(portfolioSigma(weights(0.119999886f, 0, 0.880000114f), in),
            portfolioSigma(weights(0.129999876f, 0, 0.870000124f), in));
  const ConservativePortfolio c = findTwoAssetConservative(in, {kStocks, kBills, kBonds});
  expectWeights(c.weights, weights(0.119999886f, 0, 0.880000114f));
  EXPECT_EQ(c.sigma, 2.86324501f);
  EXPECT_EQ(c.expectedReturn, 2.11999989f);
}

TEST(AggressiveSearch, ReferenceInputs) {
  const AllocationInputs constant = referenceInputs(20.6863174f, 16.9615269f, 5.84211588f);
  AggressivePortfolio a = findAggressivePortfolio(constant, rankAssets(constant));
  expectWeights(a.weights, weights(0.529962957f, 0.460000038f, 0.0100370301f));
  EXPECT_EQ(a.sigma, 7.26283932f);
  EXPECT_EQ(a.targetReturn, 18.8239212f);

  // Bonds best, stocks middle: the walk runs all fifty steps and stocks end about 0.
  const AllocationInputs trend = referenceInputs(8.74100494f, 11.395854f, 6.4234066f);
  a = findAggressivePortfolio(trend, rankAssets(trend));
  expectWeights(a.weights, weights(1.82762747e-07f, 0.733043969f, 0.266955823f));
  EXPECT_EQ(a.sigma, 5.80072451f);
  EXPECT_EQ(a.targetReturn, 10.0684299f);
}

TEST(AggressiveSearch, EqualReturnsDecideTheWorstAssetStep) {
  struct Case {
    float r1, r2, r3;
    PortfolioWeights expected;
    float sigma, target;
  };
  const std::vector<Case> cases = {
      // Best equals middle: nothing goes to the worst asset; here the first step
      // already raises the risk, so the 50/50 mix stays.
      {6, 6, 2, weights(0.5f, 0.5f, 0), 7.26993799f, 6.0f},
      {2, 6, 6, weights(0, 0.5f, 0.5f), 3.93594193f, 6.0f},
      // Middle equals worst, and all three equal: the best asset keeps its 50 %.
      {6, 2, 2, weights(0.5f, 1.82762747e-07f, 0.499999821f), 4.66838980f, 4.0f},
      {5, 5, 5, weights(0.5f, 1.82762747e-07f, 0.499999821f), 4.66838980f, 5.0f},
  };
  for (const Case& c : cases) {
    const AllocationInputs in = referenceInputs(c.r1, c.r2, c.r3);
    const AggressivePortfolio a = findAggressivePortfolio(in, rankAssets(in));
    SCOPED_TRACE(::testing::Message() << c.r1 << " " << c.r2 << " " << c.r3);
    expectWeights(a.weights, c.expected);
    EXPECT_EQ(a.sigma, c.sigma);
    EXPECT_EQ(a.targetReturn, c.target);
  }
}

// The same rule in the three-asset walk: at a bill rate of 3.99 % (bills' standard
// deviation 0.660815418, expected returns 19.92 % stocks, 13.28 % bonds and the
// bills' 4.0861764 %) the 22nd step keeps the stored standard deviation of the 21st
// and the walk stops there. Worked out apart from the program.
TEST(AggressiveSearch, TieBetweenTwoStepsStopsTheWalk) {
  AllocationInputs in = referenceInputs(19.92f, 13.28f, 4.0861764f);
  in.s(kBills) = static_cast<float>(static_cast<double>(static_cast<float>(3.99)) * 0.1656179);
  ASSERT_EQ(in.s(kBills), 0.660815418f);
  const AggressivePortfolio a = findAggressivePortfolio(in, rankAssets(in));
  expectWeights(a.weights, weights(0.621935189f, 0.2900002f, 0.0880646333f));
  EXPECT_EQ(a.sigma, 7.08071756f);
  EXPECT_EQ(a.targetReturn, 16.6000004f);
}

TEST(ComputeAllocation, ReachesEveryOutcome) {
  struct Case {
    float r1, r2, r3;
    AllocationOutcome outcome;
    bool same;
  };
  const std::vector<Case> cases = {
      {0, -1, -2, AllocationOutcome::AllCash, true},
      {3, 0, -1, AllocationOutcome::SingleAsset, true},
      {3, 2, 0, AllocationOutcome::TwoAsset, false},
      {5, 5, 0, AllocationOutcome::TwoAsset, true},  // T = Rc = 5 exactly
      {-1, 2, 6, AllocationOutcome::TwoAsset, true},
      {20.6863174f, 16.9615269f, 5.84211588f, AllocationOutcome::ThreeAsset, false},
      {5, 5, 5, AllocationOutcome::ThreeAsset, true},  // T = Rc = 5 exactly
      {1, 2, 6, AllocationOutcome::ThreeAsset, true},
  };
  for (const Case& c : cases) {
    const AllocationResult r = computeAllocation(referenceInputs(c.r1, c.r2, c.r3));
    SCOPED_TRACE(::testing::Message() << c.r1 << " " << c.r2 << " " << c.r3);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.aggressiveSameAsConservative, c.same);
  }

  const AllocationResult tie = computeAllocation(referenceInputs(5, 5, 5));
  EXPECT_EQ(tie.aggressive.targetReturn, 5.0f);
  EXPECT_EQ(tie.conservative.expectedReturn, 5.0f);

  const AllocationResult single = computeAllocation(referenceInputs(3, 0, -1));
  expectWeights(single.conservative.weights, weights(1, 0, 0));
  EXPECT_EQ(single.conservative.sigma, static_cast<float>(9.3937));
  EXPECT_EQ(single.conservative.expectedReturn, 3.0f);
}

// A what-if month can give returns or risks that are infinite or not a number; every
// search must still end.
TEST(ComputeAllocation, EndsForNonFiniteAndExtremeInputs) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const std::vector<float> values = {nan, inf, -inf, big, -big, 0.0f, 1e-30f, 5.0f};
  for (float a : values) {
    for (float b : values) {
      for (float c : values) {
        AllocationInputs in = referenceInputs(a, b, c);
        (void)computeAllocation(in);
        in.s(kBills) = c;
        in.s(kStocks) = a;
        (void)computeAllocation(in);
      }
    }
  }
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> any(-1e6f, 1e6f);
  for (int k = 0; k < 2000; ++k) {
    AllocationInputs in;
    for (AssetId i = kStocks; i <= kBills; ++i) {
      in.r(i) = any(random);
      in.s(i) = any(random);
    }
    const AllocationResult r = computeAllocation(in);
    if (r.outcome == AllocationOutcome::ThreeAsset) {
      EXPECT_TRUE(isFeasible(r.conservative.weights));
    }
  }
}

TEST(ComputeAllocation, UnworkableWorstAssetShareKeepsTheWorstAssetOut) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  AllocationResult r = computeAllocation(referenceInputs(5, 4, nan));
  EXPECT_EQ(r.outcome, AllocationOutcome::ThreeAsset);
  EXPECT_EQ(r.aggressive.weights[kBills], 0.0f);
  EXPECT_EQ(r.aggressive.targetReturn, 4.5f);
  EXPECT_TRUE(isFeasible(r.aggressive.weights));
  EXPECT_FALSE(r.aggressiveSameAsConservative);

  r = computeAllocation(referenceInputs(inf, 5, 4));
  EXPECT_EQ(r.outcome, AllocationOutcome::ThreeAsset);
  EXPECT_EQ(r.aggressive.targetReturn, inf);
  EXPECT_EQ(r.aggressive.weights[kBills], 0.0f);
  EXPECT_TRUE(isFeasible(r.aggressive.weights));
}

}  // namespace
}  // namespace oxby
