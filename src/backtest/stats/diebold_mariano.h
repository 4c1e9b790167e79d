#pragma once

#include <optional>
#include <span>

#include "backtest/stats/primary_test.h"

// The Diebold-Mariano comparison of two forecasts on their loss differences
// d = loss(first) - loss(second): t = mean(d) / sqrt(V / T), V the Bartlett long-run
// variance with h - 1 lags for forecasts h months ahead. A negative t says the first
// forecast lost less. Read against the normal it is the plain figure, kept in the files
// for the record; the verdicts do not rest on it.
namespace oxby::stats {

struct ForecastComparison {
  double meanDifference = 0;
  double t = 0;
  double p = 1;  // two-sided, against the normal
};
// Empty for fewer than two values, a value that is not finite, or no spread (one
// forecast lost the same amount more than the other every time): nothing can then be
// said.
std::optional<ForecastComparison> dieboldMariano(std::span<const double> d, int horizon);

// The same statistic with the small-sample correction of Harvey, Leybourne and
// Newbold (1997): times sqrt((T + 1 - 2h + h(h - 1)/T) / T), read against Student t
// with T - 1 degrees of freedom. It stays in the files beside the primary test because
// it is the figure the forecasting literature reports; its size is not what the
// verdicts stand on.
double hlnFactor(int T, int horizon);
// Empty where dieboldMariano is, or where the correction factor is not positive (T too
// small for h).
std::optional<MeanTest> hlnDieboldMariano(std::span<const double> d, int horizon);

}  // namespace oxby::stats
