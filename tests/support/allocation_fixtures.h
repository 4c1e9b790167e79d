#pragma once

#include "allocation/risk_model.h"
#include "model/allocation_inputs.h"

namespace oxby::testing {

// Expected returns with the standard deviations every forecast run hands over (bills
// for a 6 % bill rate).
inline AllocationInputs referenceInputs(float stocks, float bonds, float bills) {
  AllocationInputs in;
  in.r(kStocks) = stocks;
  in.r(kBonds) = bonds;
  in.r(kBills) = bills;
  in.s(kStocks) = static_cast<float>(9.3937);
  in.s(kBonds) = static_cast<float>(7.95939);
  in.s(kBills) = static_cast<float>(0.993707418);
  return in;
}

inline PortfolioWeights weights(float stocks, float bonds, float bills) {
  return PortfolioWeights{{0.0f, stocks, bonds, bills}};
}

}  // namespace oxby::testing
