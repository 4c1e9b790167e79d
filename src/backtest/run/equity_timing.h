#pragma once

#include <optional>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/monthly_history.h"

namespace oxby::backtest {

// A mean-variance investor who holds stocks and bills and each month sets the share in
// stocks from a forecast of the S&P 500: the certainty-equivalent return he would take
// for sure is how the forecasting literature puts a price on a forecast (Campbell and
// Thompson, 2008).

inline constexpr double kRiskAversion = 3;
// The variance of stock returns is that of the last five years known at the time.
inline constexpr int kVarianceMonths = 60;

// The stock return a forecast of the S&P 500 ratio `ratio` over `horizon` months
// expects for the next month, as a fraction: the ratio as a monthly rate plus a month of
// the dividend yield of month k.
double expectedStockReturn(const MonthlyHistory& history, double ratio, int horizon, int k);

// The investor's return in the month after each forecast month, parallel to the
// backtest's months (fractions): bills plus the equity weight times the stocks' return
// above bills, the weight expected excess / (3 x variance) held within 0 and 1.5. Not a
// number where the forecast is missing, the next month is not in the history, or five
// years of returns do not yet lie before it.
std::vector<double> timedReturns(const MonthlyHistory& history, const BacktestResult& result,
                                 const std::vector<double>& ratio, int horizon);

// The certainty-equivalent gain in percent a year of the first series of returns over
// the second, on the months both have whose return month lies in period p.
std::optional<double> certaintyEquivalentGain(const MonthlyHistory& history, const BacktestResult& result,
                                              const std::vector<double>& returns, const std::vector<double>& baseline,
                                              Period p);

}  // namespace oxby::backtest
