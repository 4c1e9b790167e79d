/*
 * Looks up models by number, throwing for one outside the table, and by target, where table order
 * decides which comes first.
 */
#include "backtest/catalogue/models.h"

#include <stdexcept>

namespace oxby::backtest {

const Model& modelInfo(int m) {
  if (m < 1 || m > kModelCount) throw std::out_of_range("model number out of range");
  return kModels[static_cast<std::size_t>(m - 1)];
}

int firstModelOf(Target t) {
  for (const Model& m : kModels)
    if (m.target == t) return m.number;
  return 1;
}

}  // namespace oxby::backtest
