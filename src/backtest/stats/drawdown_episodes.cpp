/*
 * One pass over the values tracks the running high and the fall open below it, then the falls are
 * ranked by depth.
 */
#include "backtest/stats/drawdown_episodes.h"

#include <algorithm>

namespace oxby::stats {

std::vector<DrawdownEpisode> worstDrawdowns(std::span<const double> values, std::size_t count) {
  std::vector<DrawdownEpisode> episodes;
  std::size_t peak = 0;
  std::optional<DrawdownEpisode> open;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Equalling the high ends a fall and moves the peak forward: 1.0, 1.2, 0.9, 1.2 gives peak 1,
    // trough 2, recovery 3, depth -0.25.
    if (values[i] >= values[peak]) {
      if (open) {
        open->recovery = i;
        episodes.push_back(*open);
        open.reset();
      }
      peak = i;
      continue;
    }
    const double depth = values[i] / values[peak] - 1.0;
    if (!open) open = DrawdownEpisode{peak, i, std::nullopt, depth};
    if (depth < open->depth) {
      open->trough = i;
      open->depth = depth;
    }
  }
  if (open) episodes.push_back(*open);
  // Stable, so equally deep falls stay in time order.
  std::stable_sort(episodes.begin(), episodes.end(),
                   [](const DrawdownEpisode& a, const DrawdownEpisode& b) { return a.depth < b.depth; });
  if (episodes.size() > count) episodes.resize(count);
  return episodes;
}

}  // namespace oxby::stats
