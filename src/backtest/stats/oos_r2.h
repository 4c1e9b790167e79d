#pragma once

#include <span>

// Out-of-sample R squared (Campbell and Thompson, 2008): 1 - sum e_m^2 / sum e_b^2
// over the same months. Above 0 the model's squared error is the smaller.
namespace oxby::stats {

// NaN when the lengths differ, a series is empty, or the baseline never erred.
double outOfSampleR2(std::span<const double> modelErrors, std::span<const double> baselineErrors);

}  // namespace oxby::stats
