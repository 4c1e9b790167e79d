#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/monthly_history.h"

namespace oxby::backtest {

// What an investor earned in month t, from the end of month t - 1 to the end of month t,
// as fractions, in double precision from the stored values:
// - stocks: the index change plus a month of the dividend yield at t - 1;
// - bonds: a par bond bought at t - 1 (coupon the bond rate then, paid twice a year)
//   and sold at t at the bond rate of t, a month closer to its maturity;
// - bills: a month of the bond-equivalent yield of the discount rate at t - 1.
struct MonthReturns {
  int k = 0;  // month offset t in the history
  double stocks = 0;
  double bonds = 0;
  double bills = 0;
};

// The table's bond rate is that of a 20-year bond up to January 1977 and of a 30-year
// bond from February 1977; a data folder's months are dated from its start year.
int bondYearsToMaturity(const MonthlyHistory& history, int t);
// Price, per unit of face value, of a bond paying `coupon` a year in two halves with
// `years` left, at the yield `yield` (both as fractions).
double parBondPrice(double coupon, double yield, double years);
// Returns of month t (1 <= t < history.length()).
MonthReturns monthReturns(const MonthlyHistory& history, int t);
// Every month of the history with a month before it: t = 1 to length - 1.
std::vector<MonthReturns> monthlyReturns(const MonthlyHistory& history);

// The money in each asset, 1 at the start, left to grow on its own month by month.
struct AssetGrowth {
  double stocks = 1;
  double bonds = 1;
  double bills = 1;
};
// Its value at each month end of the twelve months after month k: January to the
// next December for a December.
std::array<AssetGrowth, 12> yearOfGrowth(const MonthlyHistory& history, int k);

// The two suggested portfolios and the four benchmarks a reader compares them with,
// each bought in December and held untraded for twelve months.
enum class PortfolioKind { Conservative, Aggressive, Bills, Bonds, Stocks, StocksBonds6040 };
inline constexpr int kPortfolioCount = 6;
inline constexpr std::array<PortfolioKind, kPortfolioCount> kPortfolioKinds{
    PortfolioKind::Conservative, PortfolioKind::Aggressive, PortfolioKind::Bills,
    PortfolioKind::Bonds,        PortfolioKind::Stocks,     PortfolioKind::StocksBonds6040};
// "conservative", "aggressive", "bills", "bonds", "stocks", "stocks_bonds_60_40"
std::string portfolioKey(PortfolioKind kind);
// "Conservative", ..., "100% bills", "60/40 stocks/bonds"
std::string portfolioTitle(PortfolioKind kind);
bool isSuggested(PortfolioKind kind);
// The fixed weights of a benchmark.
Holdings benchmarkHoldings(PortfolioKind kind);

// One year of a portfolio: bought at its weights at the end of December and left alone.
struct HeldYear {
  int december = 0;  // month offset of the December it was bought
  Holdings weights;
  // Month-end values of 1 invested at the December: January to the next December.
  std::array<double, 12> value{};
  double yearReturn() const { return value[11] - 1.0; }
};
HeldYear holdYear(const MonthlyHistory& history, int december, const Holdings& weights);

struct PortfolioTrack {
  PortfolioKind kind = PortfolioKind::Conservative;
  std::vector<HeldYear> years;  // one per December of the backtest, in order
};
using PortfolioTracks = std::array<PortfolioTrack, kPortfolioCount>;
// The six portfolios over the Decembers of the backtest, in the order of kPortfolioKinds.
PortfolioTracks portfolioTracks(const MonthlyHistory& history, const BacktestResult& result);

// A year belongs to the period its months fall in: the years bought in Decembers up to
// 1988 were held within the fitted period, those from December 1989 on after it.
bool heldInPeriod(const MonthlyHistory& history, int december, Period p);

// A month-end point of a portfolio's value, chained over the years of a period from 1
// at the first December, with the fall from the highest value before it (0 or less).
struct ValuePoint {
  int k = 0;  // month offset of the month end
  double value = 1;
  double drawdown = 0;
};
// The first point is the first December itself (value 1).
std::vector<ValuePoint> valuePath(const MonthlyHistory& history, const PortfolioTrack& track, Period p);

// The figures of one portfolio over one period. Returns are fractions; a figure that
// cannot be had (no volatility, consumer prices not yet published, a benchmark's
// turnover) is empty.
struct PortfolioStats {
  PortfolioKind portfolio = PortfolioKind::Conservative;
  Period period = Period::All;
  int years = 0;
  double growth = 100;        // what 100 grew to
  double annualReturn = 0;    // geometric mean over the years
  double volatility = 0;      // sample standard deviation of the monthly returns x sqrt 12
  double worstYear = 0;       // lowest December-to-December return
  double maxDrawdown = 0;     // deepest fall of the chained month-end value (0 or less)
  std::optional<double> sharpe;      // (annual return - that of bills) / volatility
  std::optional<double> realReturn;  // annualised, after consumer prices
  std::optional<double> turnover;    // mean over years of half the weight changes
};
// Every portfolio for the fitted period, the period after it and all years, in the
// order of kPortfolioKinds within each period; periods without years are left out.
std::vector<PortfolioStats> portfolioStats(const MonthlyHistory& history, const PortfolioTracks& tracks);
// Whether the figures hold years on both sides of December 1989; otherwise all years
// are the years of the one period, and the tables show that period alone.
bool bothPeriodsHeld(const std::vector<PortfolioStats>& stats);

// The turnover of a suggested portfolio between two Decembers: half the sum of the
// absolute weight changes, cash included.
double weightChange(const Holdings& before, const Holdings& after);

}  // namespace oxby::backtest
