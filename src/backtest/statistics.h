#pragma once

#include <optional>
#include <span>

// Statistics for judging forecasts whose errors overlap in time: a 12-month forecast
// made every month shares eleven months with the next one, so its errors are far
// from independent and a plain standard error would overstate how sure we can be.
namespace oxby::stats {

// Bartlett weight of autocovariance `lag` in a long-run variance with `lags` lags:
// 1 - lag / (lags + 1), and 0 beyond `lags`. Weights that fall off this way keep a
// long-run variance (or covariance matrix) from ever turning negative.
double bartlettWeight(int lag, int lags);

// Mean of the series (0 for an empty one).
double mean(std::span<const double> x);

// Autocovariance at `lag` around the series mean, divided by the full length T:
// (1/T) sum over t > lag of (x[t] - mean)(x[t - lag] - mean).
double autocovariance(std::span<const double> x, int lag);

// Newey-West long-run variance of a series: the autocovariance at lag 0 plus twice
// the Bartlett-weighted autocovariances at lags 1 to `lags`. Forecasts h months ahead
// take h - 1 lags. Empty for a series with no values.
std::optional<double> neweyWestVariance(std::span<const double> x, int lags);

// Two-sided p-value of a statistic that is standard normal under the hypothesis.
double twoSidedNormalP(double z);

// The Diebold-Mariano comparison of two forecasts on loss differences
// d = loss(first) - loss(second): t = mean(d) / sqrt(V / T), V the Newey-West
// long-run variance with `lags` lags. A negative t says the first forecast lost less.
struct ForecastComparison {
  double meanDifference = 0;
  double t = 0;
  double p = 1;
};
// Empty when the differences have no spread (one forecast lost the same amount more
// than the other every time), when there are fewer than two of them, or when one is
// not a finite number: nothing can then be said.
std::optional<ForecastComparison> dieboldMariano(std::span<const double> lossDifferences, int lags);

}  // namespace oxby::stats
