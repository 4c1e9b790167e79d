#pragma once

#include <array>

namespace oxby {

using AssetId = int;
inline constexpr AssetId kStocks = 1;
inline constexpr AssetId kBonds = 2;
inline constexpr AssetId kBills = 3;

// Expected return and standard deviation of each asset, percent per year, single
// precision, indexed by AssetId 1 to 3 (slot 0 unused).
struct AllocationInputs {
  std::array<float, 4> expectedReturn{};
  std::array<float, 4> sigma{};
  float& r(AssetId i) { return expectedReturn[static_cast<std::size_t>(i)]; }
  float r(AssetId i) const { return expectedReturn[static_cast<std::size_t>(i)]; }
  float& s(AssetId i) { return sigma[static_cast<std::size_t>(i)]; }
  float s(AssetId i) const { return sigma[static_cast<std::size_t>(i)]; }
};

}  // namespace oxby
