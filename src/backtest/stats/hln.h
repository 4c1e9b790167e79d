#pragma once

#include <optional>
#include <span>

#include "backtest/stats/primary_test.h"

// The plain Diebold-Mariano statistic with the small-sample correction of Harvey,
// Leybourne and Newbold (1997): Newey-West with h - 1 lags, the statistic times
// sqrt((T + 1 - 2h + h(h - 1)/T) / T), read against Student t with T - 1 degrees of
// freedom. It stays in the files beside the primary test because it is the figure
// the forecasting literature reports; its size is not what the verdicts stand on.
namespace oxby::stats {

double hlnFactor(int T, int horizon);

// Empty for fewer than two values, a value that is not finite, no spread, or a
// correction factor that is not positive (T too small for h).
std::optional<MeanTest> hlnDieboldMariano(std::span<const double> d, int horizon);

}  // namespace oxby::stats
