#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "backtest/stats/primary_test.h"

// How often a test says "significant at 5 %" when nothing is there, measured on
// simulated series that share the real series' length and dependence.
//
// Null series are AR(1) with the sample's first-order autocorrelation, mean 0 and
// standard normal innovations, started from their stationary distribution (so the
// first value is not special). Replication r takes row r of the normal pool of
// (seed, replications) (random_draws.h), the same rows for every series, so a run
// repeats exactly.
namespace oxby::stats {

inline constexpr double kSizeLow = 0.02;
inline constexpr double kSizeHigh = 0.09;
inline constexpr std::uint64_t kSizeSeed = 19940315;
inline constexpr int kSizeReplications = 1000;

// First-order autocorrelation gamma_1 / gamma_0 of a series, held within
// [-0.99, 0.99] so an AR(1) with it is stationary; 0 for a series with no spread.
double firstOrderAutocorrelation(std::span<const double> x);

// The primary test's false-alarm rate at 5 % (two-sided) on AR(1) nulls with d's
// first-order autocorrelation, each as long as d. NaN for fewer than 8 values.
double measuredSize(SimulationCache& cache, std::span<const double> d, int horizon,
                    int replications = kSizeReplications, std::uint64_t seed = kSizeSeed);

// True when a measured size lies within [kSizeLow, kSizeHigh]: the verdict stands.
bool sizeHolds(double size);

// The coefficient tests' false-alarm rate for one model: the share of
// (replication, term) pairs, over the terms (not the intercept), whose |t| passes
// its 5 % critical value, on outcomes drawn independently of the terms as an AR(1)
// with the residuals' first-order autocorrelation. The primary coefficient test is
// calibrated on that same model of the outcome (from its own seed), so this rate
// checks the calibration and its simulation error; a placebo with overlapping
// outcomes in the tests checks it against a dependence it was not calibrated on.
// The Newey-West version reads h - 1 lags against +-1.96. Empty when the regression
// cannot be fitted or has no terms.
std::optional<double> measuredCoefficientSize(SimulationCache& cache, const Regression& regression, int horizon,
                                              int replications = kSizeReplications, std::uint64_t seed = kSizeSeed);
std::optional<double> measuredCoefficientSizeNeweyWest(SimulationCache& cache, const Regression& regression,
                                                       int horizon,
                                                       int replications = kSizeReplications,
                                                       std::uint64_t seed = kSizeSeed);

}  // namespace oxby::stats
