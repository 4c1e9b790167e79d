#pragma once

#include <cstdint>
#include <vector>

// The model confidence set of Hansen, Lunde and Nason (2011) with the T-max
// statistic: the forecasts that cannot be told apart from the best at level alpha.
// The time indices are resampled by the stationary bootstrap (Politis and Romano,
// 1994), the same resample for every forecast, with mean block length
// confidenceSetBlockLength(losses, h).
namespace oxby::stats {

inline constexpr std::uint64_t kMcsSeed = 20110301;

// The mean block length for series whose first-order autocorrelation is rho:
// ceil((alpha T)^(1/3)), alpha = 4 rho^2 / ((1 - rho)^2 (1 + rho)^2), the block length
// that Politis and White (2004) find best for the mean of an AR(1) (the same alpha
// as Andrews' (1991) plug-in bandwidth); at least h, at most ceil(T / 4), rho held
// within [-0.99, 0.99].
int stationaryBlockLength(int length, int horizon, double rho);

// The block length of one confidence set: that rule at the largest first-order
// autocorrelation of the candidates' losses less their mean loss, L_i,t - mean_j L_j,t.
int confidenceSetBlockLength(const std::vector<std::vector<double>>& losses, int horizon);

struct McsMember {
  bool inSet = false;
  double pValue = 0;  // the MCS p-value
};

// losses[forecast][t], all of one length. Empty result when there are no forecasts,
// the lengths differ, fewer than 8 months, or a loss that is not finite.
std::vector<McsMember> modelConfidenceSet(const std::vector<std::vector<double>>& losses, int horizon,
                                          double alpha = 0.10, int resamples = 1000, std::uint64_t seed = kMcsSeed);

// Stationary bootstrap resamples of the indices 0..length-1, mean block length
// `block`: each index starts a new block with probability 1/block, else follows the
// one before, wrapping round at the end. Drawn block by block: a start drawn
// uniformly (uniformIndex), then a length 1 + floor(ln(1 - u) / ln(1 - 1/block)) from
// one uniform u (uniform01), the last block cut at the end. [resample][t].
std::vector<std::vector<int>> stationaryResamples(int length, int block, int resamples, std::uint64_t seed);

// The same set from given resamples of the time indices ([resample][t]); empty, as
// above, or when a resample's length or an index does not fit the losses.
std::vector<McsMember> modelConfidenceSetFromResamples(const std::vector<std::vector<double>>& losses,
                                                       const std::vector<std::vector<int>>& resamples,
                                                       double alpha = 0.10);

}  // namespace oxby::stats
