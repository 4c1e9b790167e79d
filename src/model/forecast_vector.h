#pragma once

#include <array>

namespace oxby {

// The twelve model results Y(1) to Y(12), each a predicted ratio of a future value
// to a present one: 1-3 the stock index, 4-6 the bond rate, 7-9 the bill discount
// rate, 10-12 consumer prices, each 3, 6 and 12 months ahead.
struct ForecastVector {
  std::array<float, 12> values{};
  float& y(int m) { return values[static_cast<std::size_t>(m - 1)]; }
  float y(int m) const { return values[static_cast<std::size_t>(m - 1)]; }
};

}  // namespace oxby
