/*
 * Turns forecast ratios into the monthly returns of an investor who follows them, then prices one
 * such series against another. The two steps are linked by row: timedReturns leaves NaN where no
 * return can be formed, and certaintyEquivalentGain drops a row when either series has NaN there.
 */
#include "backtest/run/equity_timing.h"

#include <cmath>
#include <limits>

#include "backtest/run/portfolio_returns.h"
#include "backtest/stats/certainty_equivalent.h"

namespace oxby::backtest {

double expectedStockReturn(const MonthlyHistory& h, double ratio, int horizon, int k) {
  // A ratio of 1.06 over 12 months is about 0.0049 a month; a yield of 2.4 percent a year adds
  // 0.002.
  return std::pow(ratio, 1.0 / horizon) - 1.0 + h.at(kSPDivM, k) / 1200.0;
}

std::vector<double> timedReturns(const MonthlyHistory& h, const BacktestResult& r, const std::vector<double>& ratio,
                                 int horizon) {
  std::vector<double> out(r.months.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const int k = r.months[row].k;
    // The window of 60 returns may not reach month 0, so k = 60 is the first month accepted.
    if (!std::isfinite(ratio[row]) || k + 1 >= h.length() || k - kVarianceMonths + 1 < 1) continue;
    double sum = 0;
    double squares = 0;
    for (int t = k - kVarianceMonths + 1; t <= k; ++t) {
      const double s = monthReturns(h, t).stocks;
      sum += s;
      squares += s * s;
    }
    const double mean = sum / kVarianceMonths;
    const double variance = (squares - kVarianceMonths * mean * mean) / (kVarianceMonths - 1);
    const MonthReturns next = monthReturns(h, k + 1);  // its bill return is set by the rate at k
    const double excess = expectedStockReturn(h, ratio[row], horizon, k) - next.bills;
    const double w = stats::meanVarianceEquityWeight(excess, variance, kRiskAversion);
    out[row] = next.bills + w * (next.stocks - next.bills);
  }
  return out;
}

std::optional<double> certaintyEquivalentGain(const MonthlyHistory& h, const BacktestResult& r,
                                              const std::vector<double>& returns, const std::vector<double>& baseline,
                                              Period p) {
  std::vector<double> a;
  std::vector<double> b;
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    // The return from a forecast at k is earned in k + 1, so the period is tested against that
    // month.
    if (!std::isfinite(returns[row]) || !std::isfinite(baseline[row]) || !inPeriod(h, r.months[row].k + 1, p)) continue;
    a.push_back(returns[row]);
    b.push_back(baseline[row]);
  }
  if (a.empty()) return std::nullopt;
  return stats::certaintyEquivalentReturn(a, kRiskAversion) - stats::certaintyEquivalentReturn(b, kRiskAversion);
}

}  // namespace oxby::backtest
