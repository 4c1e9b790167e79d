/*
 * Pairs monthly returns with targets by index, stopping at the shorter series, and turns them into
 * yearly risk figures. The functions hold no state. An empty downside, which a series without
 * months gives, can go straight into the ratio, which then comes out empty too.
 */
#include "backtest/stats/downside_risk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxby::stats {

std::optional<double> downsideDeviation(std::span<const double> returns, std::span<const double> targets) {
  const std::size_t n = std::min(returns.size(), targets.size());
  if (n == 0) return std::nullopt;
  double squares = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A return of 0.01 against a target of 0.03 adds 0.0004; one above its target adds 0.
    const double shortfall = std::min(returns[i] - targets[i], 0.0);
    squares += shortfall * shortfall;
  }
  return std::sqrt(squares / static_cast<double>(n)) * std::sqrt(12.0);
}

std::optional<double> sortinoRatio(double annualExcessReturn, std::optional<double> downside) {
  // The negated comparison turns away NaN as well as zero, since NaN > 0 is false.
  if (!downside || !(*downside > 0)) return std::nullopt;
  return annualExcessReturn / *downside;
}

std::optional<double> calmarRatio(double annualReturn, double maxDrawdown) {
  if (!(maxDrawdown < 0)) return std::nullopt;
  return annualReturn / -maxDrawdown;
}

RollingFigures rollingFigures(std::span<const double> returns, std::span<const double> targets, int window) {
  const std::size_t n = std::min(returns.size(), targets.size());
  const double none = std::numeric_limits<double>::quiet_NaN();
  RollingFigures f{std::vector<double>(n, none), std::vector<double>(n, none)};
  // A single month has no sample deviation (w - 1 would be 0), and a negative window would wrap to
  // a huge size.
  if (window < 2) return f;
  const auto w = static_cast<std::size_t>(window);
  for (std::size_t end = w - 1; end < n; ++end) {
    const std::size_t first = end + 1 - w;
    double mean = 0;
    double excess = 0;
    for (std::size_t i = first; i <= end; ++i) {
      mean += returns[i];
      excess += returns[i] - targets[i];
    }
    mean /= static_cast<double>(w);
    excess /= static_cast<double>(w);
    double squares = 0;
    for (std::size_t i = first; i <= end; ++i) squares += (returns[i] - mean) * (returns[i] - mean);
    const double volatility = std::sqrt(squares / static_cast<double>(w - 1)) * std::sqrt(12.0);
    f.volatility[end] = volatility;
    // A flat window reports a volatility of 0 while its Sharpe ratio stays NaN.
    if (volatility > 0) f.sharpe[end] = 12.0 * excess / volatility;
  }
  return f;
}

}  // namespace oxby::stats
