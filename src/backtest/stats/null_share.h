#pragma once

#include <vector>

// A test read against a simulated null: the |t| of the null draws, sorted.
namespace oxby::stats {

// The share of the null's |t| at least |stat|: the two-sided p-value.
double nullShare(const std::vector<double>& sortedAbs, double stat);
// The smallest |t| above which that share is below 5 %: the 5 % critical value.
double nullCritical(const std::vector<double>& sortedAbs);

}  // namespace oxby::stats
