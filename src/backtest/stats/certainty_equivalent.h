#pragma once

#include <span>

// What a mean-variance investor with relative risk aversion gamma would take for
// sure instead of a portfolio's returns.
namespace oxby::stats {

// (mean - gamma/2 var) x 12 of monthly returns given as fractions (0.01 = 1 %), the
// variance with divisor T; returned in percent a year. NaN for no returns.
double certaintyEquivalentReturn(std::span<const double> monthlyReturns, double riskAversion = 3);

// The equity weight expectedExcess / (gamma variance), held within [low, high]; both
// inputs in the same unit (fractions of a month). 0 when the variance is not positive
// or an input is not finite.
double meanVarianceEquityWeight(double expectedExcess, double variance, double riskAversion = 3, double low = 0,
                                double high = 1.5);

}  // namespace oxby::stats
