#pragma once

#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/primary_test.h"

// Clark and West (2007), for a baseline nested in the model (its prevailing mean, or
// no change): f_t = e_b^2 - (e_m^2 - (yhat_b - yhat_m)^2). A larger model's extra
// estimated terms add noise to its forecasts even when they belong there; the
// adjustment takes that noise back out, so the test is not biased towards the smaller
// model. The mean of f is tested with the primary test, one-sided: evidence for the
// model is pOneSidedAbove.
namespace oxby::stats {

// The adjusted loss differences f_t; empty when the lengths differ.
std::vector<double> clarkWestSeries(std::span<const double> modelErrors, std::span<const double> baselineErrors,
                                    std::span<const double> modelForecasts, std::span<const double> baselineForecasts);

// Errors are outcome - forecast. Empty when the lengths differ or the primary test
// of f is empty.
std::optional<MeanTest> clarkWest(SimulationCache& cache, std::span<const double> modelErrors, std::span<const double> baselineErrors,
                                  std::span<const double> modelForecasts, std::span<const double> baselineForecasts,
                                  int horizon);

}  // namespace oxby::stats
