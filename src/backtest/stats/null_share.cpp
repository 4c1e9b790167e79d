/*
 * Reads a p-value or a critical value by position from absolute statistics, which must be
 * non-empty and in ascending order.
 */
#include "backtest/stats/null_share.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace oxby::stats {

double nullShare(const std::vector<double>& sortedAbs, double stat) {
  const auto first = std::lower_bound(sortedAbs.begin(), sortedAbs.end(), std::fabs(stat));
  return static_cast<double>(sortedAbs.end() - first) / static_cast<double>(sortedAbs.size());
}

double nullCritical(const std::vector<double>& sortedAbs) {
  // For 50 draws, 2.5 rounds up to 3, which selects sortedAbs[47].
  const auto tail = static_cast<std::size_t>(std::ceil(0.05 * static_cast<double>(sortedAbs.size())));
  return sortedAbs[sortedAbs.size() - tail];
}

}  // namespace oxby::stats
