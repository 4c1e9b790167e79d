#pragma once

#include <span>
#include <vector>

// When a forecast had an edge over a baseline, month by month: the running sum of the
// squared errors it saved (Goyal and Welch, 2008), and the out-of-sample R squared and
// certainty-equivalent gain over a moving window of the latest months.
namespace oxby::stats {

// The cumulative difference of squared errors, baseline less forecast: element t is
// the sum over s <= t of e_b(s)^2 - e_f(s)^2. A line that rises is a forecast gaining.
// Empty when the lengths differ.
std::vector<double> cumulativeSquaredErrorGain(std::span<const double> errors, std::span<const double> baselineErrors);

// Element t: outOfSampleR2 of the `window` errors ending at t; NaN for the first
// window - 1 elements, or where the baseline never erred in the window. Empty when the
// lengths differ or the window is not positive.
std::vector<double> rollingOutOfSampleR2(std::span<const double> errors, std::span<const double> baselineErrors,
                                         int window);

// Element t: the certainty-equivalent return (percent a year) of the `window` monthly
// returns ending at t less that of the baseline's returns over the same months; NaN for
// the first window - 1 elements. Empty when the lengths differ or the window is not positive.
std::vector<double> rollingCertaintyEquivalentGain(std::span<const double> returns,
                                                   std::span<const double> baselineReturns, int window,
                                                   double riskAversion = 3);

}  // namespace oxby::stats
