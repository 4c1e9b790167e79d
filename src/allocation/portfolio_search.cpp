#include "allocation/portfolio_search.h"

#include <cmath>

namespace oxby {

namespace {

// The stage steps as stored: 0.1 and 0.01 are slightly off their decimal values,
// and the moves use these stored values.
constexpr float kCoarseStep = static_cast<float>(0.5);
constexpr float kMediumStep = static_cast<float>(0.1);
constexpr float kFineStep = static_cast<float>(0.01);

// The walks move 0.01 of the money per step, taken at full precision.
constexpr double kWalkStep = 0.01;

}  // namespace

bool isFeasible(const PortfolioWeights& w) {
  // Written so that a weight that is not a number is infeasible.
  for (AssetId i = kStocks; i <= kBills; ++i) {
    if (!(w[i] >= 0.0f && w[i] <= 1.0f)) return false;
  }
  return true;
}

void applyMove(ConservativeSearch& search, int m, float h) {
  const PortfolioWeights& b = search.best;
  PortfolioWeights& w = search.trial;
  const double step = h;
  const double b1 = b[kStocks], b2 = b[kBonds];
  double w1 = b1, w2 = b2;
  switch (m) {
    case 1: w1 = step + b1; w2 = b2 - step; break;
    case 2: w2 = b2 - step; break;
    case 3: w1 = b1 - step; break;
    case 4: w1 = b1 - step; w2 = step + b2; break;
    case 5: w2 = step + b2; break;
    default: w1 = step + b1; break;
  }
  w[kStocks] = static_cast<float>(w1);
  w[kBonds] = static_cast<float>(w2);
  w[kBills] = static_cast<float>(1.0 - w[kStocks] - w[kBonds]);
}

// Every taken move lowers the stored Sc strictly, and a stored single-precision value
// can only fall so many times, so the stage ends for any inputs; a standard deviation
// that is not a number lowers nothing.
void improveWithStep(ConservativeSearch& search, float h) {
  bool improved = true;
  while (improved) {
    improved = false;
    for (int m = 1; m <= 6; ++m) {
      applyMove(search, m, h);
      if (!isFeasible(search.trial)) continue;
      const float s = portfolioSigma(search.trial, search.inputs);
      if (search.bestSigma > s) {
        improved = true;
        search.bestSigma = s;
        search.best = search.trial;
      }
    }
  }
}

ConservativePortfolio findConservativePortfolio(const AllocationInputs& inputs) {
  ConservativeSearch search(inputs);
  search.trial = PortfolioWeights{{0.0f, 0.0f, 0.0f, 1.0f}};
  search.best = search.trial;
  search.bestSigma = portfolioSigma(search.trial, inputs);
  improveWithStep(search, kCoarseStep);
  improveWithStep(search, kMediumStep);
  improveWithStep(search, kFineStep);

  ConservativePortfolio result;
  result.weights = search.best;
  result.sigma = search.bestSigma;
  const PortfolioWeights& b = search.best;
  result.expectedReturn = static_cast<float>(static_cast<double>(inputs.r(kStocks)) * b[kStocks] +
                                             static_cast<double>(inputs.r(kBonds)) * b[kBonds] +
                                             static_cast<double>(inputs.r(kBills)) * b[kBills]);
  return result;
}

// At most 101 steps: the middle weight only falls, by 0.01 a step, until it is
// below zero, whatever the returns and standard deviations are.
ConservativePortfolio findTwoAssetConservative(const AllocationInputs& inputs, const AssetRanking& ranking) {
  const AssetId b = ranking.best, m = ranking.middle, x = ranking.worst;
  PortfolioWeights w;
  w[x] = 0.0f;
  w[m] = 1.0f;
  w[b] = 0.0f;
  float s = portfolioSigma(w, inputs);
  float sc = s;
  for (;;) {
    w[m] = static_cast<float>(w[m] - kWalkStep);
    if (w[m] < 0.0f) break;
    w[b] = static_cast<float>(1.0 - w[m]);
    s = portfolioSigma(w, inputs);
    if (sc <= s) break;
    sc = s;
  }
  w[m] = static_cast<float>(kWalkStep + w[m]);
  w[b] = static_cast<float>(1.0 - w[m]);

  ConservativePortfolio result;
  result.weights = w;
  result.sigma = sc;
  result.expectedReturn =
      static_cast<float>(static_cast<double>(inputs.r(m)) * w[m] + static_cast<double>(inputs.r(b)) * w[b]);
  return result;
}

AggressivePortfolio twoAssetAggressive(const AllocationInputs& inputs, const AssetRanking& ranking) {
  AggressivePortfolio result;
  result.targetReturn = static_cast<float>(
      (static_cast<double>(inputs.r(ranking.middle)) + static_cast<double>(inputs.r(ranking.best))) / 2.0);
  result.weights[ranking.worst] = 0.0f;
  result.weights[ranking.best] = static_cast<float>(0.5);
  result.weights[ranking.middle] = static_cast<float>(0.5);
  result.sigma = portfolioSigma(result.weights, inputs);
  return result;
}

// At most 51 steps, for the same reason as the two-asset walk.
AggressivePortfolio findAggressivePortfolio(const AllocationInputs& inputs, const AssetRanking& ranking) {
  const AssetId b = ranking.best, m = ranking.middle, x = ranking.worst;
  const double rb = inputs.r(b), rm = inputs.r(m), rx = inputs.r(x);
  AggressivePortfolio result;
  result.targetReturn = static_cast<float>(0.5 * rb + 0.5 * rm);
  const double t = result.targetReturn;

  // The worst asset's share of each step that keeps the mix's return at T. Divides
  // only when the best return is strictly above the worst. When the share cannot be
  // worked out (a return that is not a number, or an infinite best return) the worst
  // asset is kept out of the walk, so the weights stay numbers.
  float d = 0.0f;
  if (rx == rb) {
    d = static_cast<float>(kWalkStep);
  } else if (rx < rb) {
    d = static_cast<float>(((rb - t) / (rb - rx)) / 50.0);
    if (std::isnan(d)) d = 0.0f;
  }

  PortfolioWeights w;
  w[x] = 0.0f;
  w[m] = static_cast<float>(0.5);
  w[b] = static_cast<float>(0.5);
  float s = portfolioSigma(w, inputs);
  float sa = s;
  for (;;) {
    w[m] = static_cast<float>(w[m] - kWalkStep);
    w[x] = static_cast<float>(static_cast<double>(d) + w[x]);
    if (w[m] < 0.0f) break;
    w[b] = static_cast<float>(1.0 - w[m] - w[x]);
    s = portfolioSigma(w, inputs);
    if (sa <= s) break;
    sa = s;
  }
  w[m] = static_cast<float>(kWalkStep + w[m]);
  w[x] = static_cast<float>(static_cast<double>(w[x]) - d);
  w[b] = static_cast<float>(1.0 - w[m] - w[x]);

  result.weights = w;
  result.sigma = sa;
  return result;
}

AllocationResult computeAllocation(const AllocationInputs& inputs) {
  AllocationResult result;
  result.ranking = rankAssets(inputs);
  result.outcome = chooseOutcome(inputs, result.ranking);
  const AssetId b = result.ranking.best;
  switch (result.outcome) {
    case AllocationOutcome::AllCash:
      result.aggressiveSameAsConservative = true;
      break;
    case AllocationOutcome::SingleAsset: {
      ConservativePortfolio single;
      single.weights[b] = 1.0f;
      single.sigma = inputs.s(b);
      single.expectedReturn = inputs.r(b);
      result.conservative = single;
      result.aggressive = AggressivePortfolio{single.weights, single.sigma, single.expectedReturn};
      result.aggressiveSameAsConservative = true;
      break;
    }
    case AllocationOutcome::TwoAsset:
      result.aggressive = twoAssetAggressive(inputs, result.ranking);
      result.conservative = findTwoAssetConservative(inputs, result.ranking);
      result.aggressiveSameAsConservative = result.aggressive.targetReturn <= result.conservative.expectedReturn;
      break;
    case AllocationOutcome::ThreeAsset:
      result.aggressive = findAggressivePortfolio(inputs, result.ranking);
      result.conservative = findConservativePortfolio(inputs);
      result.aggressiveSameAsConservative = result.aggressive.targetReturn <= result.conservative.expectedReturn;
      break;
  }
  return result;
}

}  // namespace oxby
