#pragma once

#include <vector>

// Weights of a forecast combination from each forecast's known past errors.
namespace oxby::stats {

// Discounted mean squared prediction error (Stock and Watson, 2004; Rapach, Strauss
// and Zhou, 2010): w_i = (1/phi_i) / sum_j (1/phi_j), phi_i = sum_s theta^(k-s) e_i,s^2
// over the known errors s = 1..k (the last is the most recent). knownErrors is
// [forecast][s], all of one length. Equal weights when no error is known yet; a
// forecast that never erred shares all the weight with any other such one.
std::vector<double> discountedMspeWeights(const std::vector<std::vector<double>>& knownErrors, double theta = 0.9);

}  // namespace oxby::stats
