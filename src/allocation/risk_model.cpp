#include "allocation/risk_model.h"

#include <cmath>

namespace oxby {

std::string_view assetName(AssetId i) {
  switch (i) {
    case kStocks:
      return "S&P 500 STOCKS";
    case kBonds:
      return "30 YEAR TREASURY BONDS";
    default:
      return "3 MONTH TREASURY BILLS";
  }
}

// The variance is built term by term and stored in single precision after each
// term; the searches compare these stored values, so the order and the roundings
// decide which portfolio they pick.
float portfolioSigma(const PortfolioWeights& w, const AllocationInputs& inputs) {
  const double w1 = w[kStocks], w2 = w[kBonds], w3 = w[kBills];
  const double s1 = inputs.s(kStocks), s2 = inputs.s(kBonds), s3 = inputs.s(kBills);
  const double r12 = kStocksBondsCorrelation, r13 = kStocksBillsCorrelation, r23 = kBondsBillsCorrelation;
  float v = static_cast<float>(w1 * w1 * s1 * s1);
  v = static_cast<float>(w2 * w2 * s2 * s2 + v);
  v = static_cast<float>(w3 * w3 * s3 * s3 + v);
  v = static_cast<float>(w1 * 2.0 * w2 * s1 * s2 * r12 + v);
  v = static_cast<float>(w1 * 2.0 * w3 * s1 * s3 * r13 + v);
  v = static_cast<float>(w2 * 2.0 * w3 * s2 * s3 * r23 + v);
  return static_cast<float>(std::sqrt(static_cast<double>(v)));
}

AssetRanking rankAssets(const AllocationInputs& inputs) {
  // A return that is not a number compares false everywhere, so it never displaces
  // a best or a worst; the two choices below stay distinct all the same.
  AssetRanking ranking;
  AssetId best = kStocks;
  if (inputs.r(best) < inputs.r(kBonds)) best = kBonds;
  if (inputs.r(best) < inputs.r(kBills)) best = kBills;
  AssetId worst = kBills;
  if (inputs.r(worst) > inputs.r(kStocks)) worst = kStocks;
  if (inputs.r(worst) > inputs.r(kBonds)) worst = kBonds;
  ranking.best = best;
  ranking.worst = worst;
  ranking.middle = 6 - best - worst;
  return ranking;
}

AllocationOutcome chooseOutcome(const AllocationInputs& inputs, const AssetRanking& ranking) {
  if (inputs.r(ranking.best) <= 0.0f) return AllocationOutcome::AllCash;
  if (inputs.r(ranking.middle) <= 0.0f) return AllocationOutcome::SingleAsset;
  if (inputs.r(ranking.worst) <= 0.0f) return AllocationOutcome::TwoAsset;
  return AllocationOutcome::ThreeAsset;
}

}  // namespace oxby
