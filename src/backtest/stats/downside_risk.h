#pragma once

#include <optional>
#include <span>
#include <vector>

// Figures of a portfolio's risk that weigh its losses rather than all its swings.
namespace oxby::stats {

// The downside deviation per year: the root mean square of the monthly returns'
// shortfalls below the month's target (min(r - target, 0), every month counted, those
// above the target as 0), times sqrt 12. Returns and targets are fractions, month by
// month; empty with no month.
std::optional<double> downsideDeviation(std::span<const double> returns, std::span<const double> targets);

// The Sortino ratio: the return per year above the target's over the downside
// deviation; empty when the returns never fell short.
std::optional<double> sortinoRatio(double annualExcessReturn, std::optional<double> downside);

// The Calmar ratio: the return per year over the depth of the deepest drawdown
// (maxDrawdown 0 or less); empty when the value never fell.
std::optional<double> calmarRatio(double annualReturn, double maxDrawdown);

// Over each `window` months (the first ending at month window - 1), the volatility
// per year (sample standard deviation times sqrt 12) and the Sharpe ratio (mean
// monthly excess over the target times 12, over that volatility); element i is the
// window that ends at month i, not a number before the first full window or where
// the returns did not vary.
struct RollingFigures {
  std::vector<double> volatility;
  std::vector<double> sharpe;
};
inline constexpr int kRollingMonths = 36;
RollingFigures rollingFigures(std::span<const double> returns, std::span<const double> targets,
                              int window = kRollingMonths);

}  // namespace oxby::stats
