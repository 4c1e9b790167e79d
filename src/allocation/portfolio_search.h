#pragma once

#include "allocation/risk_model.h"
#include "model/allocation_inputs.h"

namespace oxby {

// The least risky mix found: its weights, standard deviation and expected return
// (percent per year).
struct ConservativePortfolio {
  PortfolioWeights weights;
  float sigma = 0.0f;
  float expectedReturn = 0.0f;
};

// The higher-return mix: its weights and standard deviation, and the target return
// T it is reported with (halfway between the two highest expected returns).
struct AggressivePortfolio {
  PortfolioWeights weights;
  float sigma = 0.0f;
  float targetReturn = 0.0f;
};

// The working state of the three-asset conservative search: the best point B with
// its standard deviation Sc, and the trial point W.
struct ConservativeSearch {
  explicit ConservativeSearch(const AllocationInputs& in) : inputs(in) {}
  const AllocationInputs& inputs;
  PortfolioWeights best;
  PortfolioWeights trial;
  float bestSigma = 0.0f;
};

// The three-asset search: from 100 % bills, stages at steps 0.5, 0.1 and 0.01.
ConservativePortfolio findConservativePortfolio(const AllocationInputs& inputs);
// One improvement stage at step h: passes over the six moves until a pass takes none.
void improveWithStep(ConservativeSearch& search, float h);
// Sets the trial point from the best point by move m (1 to 6); bills take the rest.
void applyMove(ConservativeSearch& search, int m, float h);
// Every weight within [0, 1], both ends included.
bool isFeasible(const PortfolioWeights& w);

// The two-asset walk from 100 % middle asset toward the best asset; the worst asset
// is left out.
ConservativePortfolio findTwoAssetConservative(const AllocationInputs& inputs, const AssetRanking& ranking);
// Half best, half middle asset.
AggressivePortfolio twoAssetAggressive(const AllocationInputs& inputs, const AssetRanking& ranking);
// The three-asset walk from the 50/50 mix of the best two assets that keeps the
// expected return at the target.
AggressivePortfolio findAggressivePortfolio(const AllocationInputs& inputs, const AssetRanking& ranking);

// Everything the allocation report shows, worked out from the inputs alone.
// AllCash: both portfolios hold nothing (zero weights, sigma 0, return 0).
// SingleAsset: both hold 100 % of the best asset, with its own sigma and return.
// TwoAsset and ThreeAsset: the results of the searches. aggressiveSameAsConservative
// is true when the target return does not exceed the conservative return (then the
// report shows one portfolio), and always in the other two outcomes.
struct AllocationResult {
  AllocationOutcome outcome = AllocationOutcome::AllCash;
  AssetRanking ranking;
  ConservativePortfolio conservative;
  AggressivePortfolio aggressive;
  bool aggressiveSameAsConservative = false;
};
AllocationResult computeAllocation(const AllocationInputs& inputs);

}  // namespace oxby
