#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "backtest/write/portfolio_report.h"
#include "backtest/run/portfolio_returns.h"

namespace oxby::backtest {
namespace {

MonthlyHistory flatHistory(int firstYear, int length, const std::function<double(SeriesId, int)>& value) {
  MonthlyHistory h;
  h.firstYear = firstYear;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int n = seriesInfo(s).lagMonths > 0 ? length - 2 : length;
    for (int k = 0; k < n; ++k) h.of(s).push_back(static_cast<float>(value(s, k)));
  }
  return h;
}

// The bond rate is 8 % up to month 10 and then 10 %; the bill rate is 5 % for six
// months from month 10 and 7 % after; the index steps from 100 to 110 at month 11
// with a 3 % dividend yield.
double steps(SeriesId s, int k) {
  switch (s) {
    case kSP500: return k <= 10 ? 100 : 110;
    case kSPDivM: return 3;
    case kTBond: return k <= 10 ? 8 : 10;
    case kTBill: return k < 16 ? 5 : 7;
    case kCPI: return 100 + k;
    default: return 6;
  }
}

TEST(PortfolioReturns, MonthReturnsAsAnInvestorEarnsThem) {
  // Figures worked out by hand from the price of a par bond with a half-yearly coupon.
  struct Case {
    int firstYear;
    int maturity;
    double bondReturn;  // 8 % coupon priced at a 10 % yield a month later
  };
  const Case cases[] = {
      {1976, 20, -0.16469224064761406},  // month 11 is December 1976
      {1977, 30, -0.18253880672209494},  // November 1977
  };
  for (const Case& c : cases) {
    const MonthlyHistory h = flatHistory(c.firstYear, 40, steps);
    EXPECT_EQ(bondYearsToMaturity(h, 11), c.maturity);
    const MonthReturns r = monthReturns(h, 11);
    EXPECT_NEAR(r.bonds, c.bondReturn, 1e-13) << c.firstYear;
    EXPECT_NEAR(r.stocks, 0.1 + 3.0 / 1200, 1e-15);
    EXPECT_NEAR(r.bills, 365.0 * 5 / (360 - 0.9 * 5) / 1200, 1e-15);
  }
  // A bond bought and sold at its own coupon rate earns just the coupon.
  const MonthlyHistory h = flatHistory(1980, 40, steps);
  EXPECT_NEAR(monthReturns(h, 20).bonds, 0.10 / 12, 1e-15);
  EXPECT_NEAR(monthReturns(h, 30).stocks, 3.0 / 1200, 1e-15);
  // The index ends month t at its price then, so a stock held through month t is paid
  // the dividend yield quoted at the start, that of month t - 1.
  const MonthlyHistory rising = flatHistory(1980, 40, [](SeriesId s, int k) { return s == kSPDivM ? 2.0 + k : steps(s, k); });
  EXPECT_NEAR(monthReturns(rising, 11).stocks, 0.1 + 12.0 / 1200, 1e-15);
  EXPECT_NEAR(monthReturns(rising, 30).stocks, 31.0 / 1200, 1e-15);
  // A falling yield: 12 % coupon priced at 8 %.
  EXPECT_NEAR(parBondPrice(0.12, 0.08, 30 - 1.0 / 12) - 1 + 0.01, 0.46215808707416617, 1e-13);
}

TEST(PortfolioReturns, SplicedBondSeriesChangesMaturityInFebruary1977) {
  const MonthlyHistory h = flatHistory(1976, 30, steps);
  EXPECT_EQ(bondYearsToMaturity(h, 12), 20);  // January 1977
  EXPECT_EQ(bondYearsToMaturity(h, 13), 30);  // February 1977
}

TEST(PortfolioReturns, BillsRollEveryMonthAndHoldingsDriftUntraded) {
  const MonthlyHistory h = flatHistory(1980, 40, steps);
  // Bought in month 10: the bills earn 5 % for six months, then 7 %.
  Holdings bills;
  bills.weight[kBills] = 1;
  EXPECT_NEAR(holdYear(h, 10, bills).yearReturn(), 0.06356154941514802, 1e-14);

  // Half stocks, half cash: the stocks' gain in the first month stays in stocks and
  // earns the dividend yield the rest of the year; nothing is sold back to 50/50.
  Holdings half;
  half.weight[kStocks] = 0.5;
  const HeldYear year = holdYear(h, 10, half);
  const double stocks = (1.1 + 0.0025) * std::pow(1.0025, 11);
  EXPECT_NEAR(year.value[0], 0.5 + 0.5 * 1.1025, 1e-15);
  EXPECT_NEAR(year.yearReturn(), 0.5 * (stocks - 1), 1e-14);
}

// A track of one portfolio over made-up years, each given as its twelve month-end values.
PortfolioTrack madeUpTrack(PortfolioKind kind, int firstDecember, const std::vector<std::array<double, 12>>& values) {
  PortfolioTrack t;
  t.kind = kind;
  int december = firstDecember;
  for (const auto& v : values) {
    HeldYear y;
    y.december = december;
    y.value = v;
    t.years.push_back(y);
    december += 12;
  }
  return t;
}

std::array<double, 12> straightTo(double start, double end) {
  std::array<double, 12> v{};
  for (int i = 0; i < 12; ++i) v[static_cast<std::size_t>(i)] = start + (end - start) * (i + 1) / 12.0;
  return v;
}

TEST(PortfolioReturns, DrawdownOfAChainedPathSpansTheYearEnd) {
  // From 1 the value climbs to 1.2 in June, falls to 0.9 by December; the next year it
  // falls on to 0.8 of that before it recovers.
  std::array<double, 12> first{1.05, 1.1, 1.15, 1.2, 1.2, 1.2, 1.1, 1.0, 1.0, 0.95, 0.9, 0.9};
  std::array<double, 12> second{0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.3, 1.3, 1.3, 1.3, 1.3, 1.3};
  const MonthlyHistory h = flatHistory(1980, 60, steps);
  const PortfolioTrack track = madeUpTrack(PortfolioKind::Stocks, 11, {first, second});
  const std::vector<ValuePoint> path = valuePath(h, track, Period::All);
  ASSERT_EQ(path.size(), 25u);
  EXPECT_EQ(path.front().k, 11);
  EXPECT_DOUBLE_EQ(path[13].value, 0.9 * 0.8);
  EXPECT_DOUBLE_EQ(path[13].drawdown, 0.9 * 0.8 / 1.2 - 1);
  EXPECT_DOUBLE_EQ(path.back().value, 0.9 * 1.3);
  EXPECT_DOUBLE_EQ(path.back().drawdown, 0.9 * 1.3 / 1.2 - 1);
}

TEST(PortfolioReturns, GrowthChainsThroughEveryYearHeld) {
  // Each year starts where the one before ended: 1.1, then 0.8 of that, then 1.25 of
  // that again, so the third year starts at 0.88, not at the second year's 0.8.
  const MonthlyHistory h = flatHistory(1980, 60, steps);
  const PortfolioTrack track =
      madeUpTrack(PortfolioKind::Stocks, 11, {straightTo(1, 1.1), straightTo(1, 0.8), straightTo(1, 1.25)});
  const std::vector<ValuePoint> path = valuePath(h, track, Period::All);
  ASSERT_EQ(path.size(), 37u);
  EXPECT_DOUBLE_EQ(path[12].value, 1.1);
  EXPECT_DOUBLE_EQ(path[24].value, 1.1 * 0.8);
  EXPECT_DOUBLE_EQ(path[25].value, 1.1 * 0.8 * straightTo(1, 1.25)[0]);
  EXPECT_DOUBLE_EQ(path.back().value, 1.1 * 0.8 * 1.25);
  EXPECT_DOUBLE_EQ(path.back().drawdown, 0);  // 1.1 again, the highest so far
}

TEST(PortfolioReturns, FiguresOfAPeriodFromTheYearsHeld) {
  // Four Decembers, 1987 to 1990: two held within the fitted period, two after it.
  // Consumer prices end two months before the other series, so the last year's are
  // not yet published.
  const int dec1987 = 11 + 12 * 7;
  const MonthlyHistory h = flatHistory(1980, dec1987 + 48 + 1, steps);
  const std::vector<std::array<double, 12>> conservative{straightTo(1, 1.1), straightTo(1, 0.8), straightTo(1, 1.2),
                                                         straightTo(1, 1.05)};
  PortfolioTracks tracks;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    tracks[i] = madeUpTrack(kPortfolioKinds[i], dec1987, conservative);
  }
  // Bills earn 4 % a year, month by month.
  auto& bills = tracks[static_cast<std::size_t>(PortfolioKind::Bills)];
  for (HeldYear& y : bills.years) {
    for (int i = 0; i < 12; ++i) y.value[static_cast<std::size_t>(i)] = std::pow(1.04, (i + 1) / 12.0);
  }
  // Conservative weights stocks/bonds/bills: 50/50/0, 30/30/30 (10 cash), 30/30/30, 100/0/0.
  auto& weights = tracks[0].years;
  weights[0].weights.weight = {0, 0.5, 0.5, 0};
  weights[1].weights.weight = {0, 0.3, 0.3, 0.3};
  weights[2].weights.weight = {0, 0.3, 0.3, 0.3};
  weights[3].weights.weight = {0, 1, 0, 0};

  const std::vector<PortfolioStats> stats = portfolioStats(h, tracks);
  ASSERT_EQ(stats.size(), 18u);
  const PortfolioStats& fitted = stats[0];
  const PortfolioStats& after = stats[6];
  const PortfolioStats& all = stats[12];
  EXPECT_EQ(fitted.period, Period::Fitted);
  EXPECT_EQ(after.period, Period::OutOfSample);
  EXPECT_EQ(all.period, Period::All);
  EXPECT_EQ(fitted.years, 2);
  EXPECT_EQ(all.years, 4);
  EXPECT_DOUBLE_EQ(fitted.growth, 100 * 1.1 * 0.8);
  EXPECT_DOUBLE_EQ(fitted.annualReturn, std::sqrt(1.1 * 0.8) - 1);
  EXPECT_DOUBLE_EQ(all.growth, 100 * 1.1 * 0.8 * 1.2 * 1.05);
  EXPECT_DOUBLE_EQ(all.worstYear, 0.8 - 1);
  EXPECT_DOUBLE_EQ(fitted.maxDrawdown, 1.1 * 0.8 / 1.1 - 1);
  EXPECT_DOUBLE_EQ(after.maxDrawdown, 0);  // it only rises

  // Volatility: the sample standard deviation of the 24 monthly returns, times sqrt 12.
  std::vector<double> monthly;
  for (int y = 0; y < 2; ++y) {
    double before = 1;
    for (double v : conservative[static_cast<std::size_t>(y)]) {
      monthly.push_back(v / before - 1);
      before = v;
    }
  }
  double mean = 0;
  for (double r : monthly) mean += r / 24;
  double squares = 0;
  for (double r : monthly) squares += (r - mean) * (r - mean);
  const double volatility = std::sqrt(squares / 23 * 12);
  EXPECT_NEAR(fitted.volatility, volatility, 1e-15);
  ASSERT_TRUE(fitted.sharpe.has_value());
  EXPECT_NEAR(*fitted.sharpe, (std::sqrt(1.1 * 0.8) - 1.04) / volatility, 1e-13);
  EXPECT_NEAR(*stats[2].sharpe, 0, 1e-15);  // bills against themselves

  // Consumer prices rise a point a month: 100 + k.
  ASSERT_TRUE(fitted.realReturn.has_value());
  const double prices = (100.0 + dec1987 + 24) / (100.0 + dec1987);
  EXPECT_NEAR(*fitted.realReturn, std::sqrt(1.1 * 0.8 / prices) - 1, 1e-15);
  EXPECT_FALSE(after.realReturn.has_value());
  EXPECT_FALSE(all.realReturn.has_value());

  // Turnover: December 1988 moves 20 out of stocks and 20 out of bonds into 30 of
  // bills and 10 of cash, half of 0.8; December 1989 changes nothing; December 1990
  // moves everything to stocks, half of 0.7 + 0.3 + 0.3 + 0.1.
  EXPECT_DOUBLE_EQ(weightChange(weights[0].weights, weights[1].weights), 0.4);
  ASSERT_TRUE(fitted.turnover.has_value());
  EXPECT_DOUBLE_EQ(*fitted.turnover, 0.4);
  EXPECT_DOUBLE_EQ(*after.turnover, 0.35);  // the changes of December 1989 and 1990
  EXPECT_NEAR(*all.turnover, (0.4 + 0 + 0.7) / 3, 1e-15);
  EXPECT_FALSE(stats[4].turnover.has_value());  // a benchmark is never traded
}

TEST(PortfolioReturns, StatsFileLeavesFiguresThatCannotBeHadEmpty) {
  PortfolioStats s;
  s.portfolio = PortfolioKind::StocksBonds6040;
  s.period = Period::OutOfSample;
  s.years = 2;
  s.growth = 121;
  s.annualReturn = 0.1;
  s.volatility = 0.125;
  s.worstYear = -0.25;
  s.maxDrawdown = -0.5;
  s.sharpe = 0.4;
  EXPECT_EQ(portfolioStatsCsv({s}),
            "portfolio,period,years,growth,annual_return,volatility,worst_year,max_drawdown,sharpe,real_return,"
            "turnover\n"
            "stocks_bonds_60_40,out_of_sample,2,121,0.1,0.125,-0.25,-0.5,0.4,,\n");
}

}  // namespace
}  // namespace oxby::backtest
