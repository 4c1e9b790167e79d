#pragma once

#include <array>
#include <string_view>

#include "model/allocation_inputs.h"

namespace oxby {

// How an investor's money is split over stocks, bonds and bills: fractions of the
// whole (1 is 100 %), single precision, indexed by AssetId 1 to 3 (slot 0 unused).
struct PortfolioWeights {
  std::array<float, 4> weight{};
  float& operator[](AssetId i) { return weight[static_cast<std::size_t>(i)]; }
  float operator[](AssetId i) const { return weight[static_cast<std::size_t>(i)]; }
  bool operator==(const PortfolioWeights&) const = default;
};

// The assets ordered by expected return. The three numbers are always distinct.
struct AssetRanking {
  AssetId best = kStocks;
  AssetId middle = kBonds;
  AssetId worst = kBills;
  bool operator==(const AssetRanking&) const = default;
};

// Which assets are worth holding: none, only the best one, the best two, or all three.
enum class AllocationOutcome { AllCash, SingleAsset, TwoAsset, ThreeAsset };

// The asset names of the report, indexed by AssetId.
std::string_view assetName(AssetId i);

// The fixed correlations between the assets' returns, held in single precision.
inline constexpr float kStocksBondsCorrelation = static_cast<float>(0.4);
inline constexpr float kStocksBillsCorrelation = static_cast<float>(-0.11);
inline constexpr float kBondsBillsCorrelation = static_cast<float>(-0.15);

// The standard deviation of a mix of the three assets, percent per year.
float portfolioSigma(const PortfolioWeights& w, const AllocationInputs& inputs);

// Best, middle and worst asset by expected return. Ties: best goes to the lower asset
// number; worst goes to bills, then stocks, then bonds.
AssetRanking rankAssets(const AllocationInputs& inputs);

// An expected return of zero or less is not worth holding.
AllocationOutcome chooseOutcome(const AllocationInputs& inputs, const AssetRanking& ranking);

}  // namespace oxby
