#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace oxby::stats {

// A fall of a portfolio's value from a high to its lowest point and back: what an
// investor lived through, and for how long.
struct DrawdownEpisode {
  std::size_t peak = 0;    // index of the high the fall started from
  std::size_t trough = 0;  // index of the lowest value before the recovery
  std::optional<std::size_t> recovery;  // first index back at the high; empty if not yet
  double depth = 0;  // trough over peak less 1 (below 0)
};

// The `count` deepest falls of a series of values (month-end values of 1 invested),
// deepest first; episodes do not overlap, since each ends where the value regains its
// high. A fall still under way at the end counts, without a recovery.
std::vector<DrawdownEpisode> worstDrawdowns(std::span<const double> values, std::size_t count = 5);

}  // namespace oxby::stats
