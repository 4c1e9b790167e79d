#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "backtest/backtest_run.h"
#include "backtest/portfolio_returns.h"

namespace oxby::backtest {
namespace {

// A made-up data set from January 1983: the forecasts start in January 1989 (the
// 73rd month), so twelve of them fall in the fitted period and the rest after it.
MonthlyHistory madeUpHistory(int length, const std::function<double(SeriesId, int)>& value) {
  MonthlyHistory h;
  h.firstYear = 1983;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int n = seriesInfo(s).lagMonths > 0 ? length - 2 : length;
    for (int k = 0; k < n; ++k) h.of(s).push_back(static_cast<float>(value(s, k)));
  }
  return h;
}

// The S&P 500 alternates 100 and 110, so over 3 months it rises from even months and
// falls from odd ones, and over 6 and 12 months it stays flat. The bill rate steps
// from 4 to 5 in month 80; consumer prices rise by one point a month.
double pattern(SeriesId s, int k) {
  switch (s) {
    case kSP500: return k % 2 == 0 ? 100 : 110;
    case kTBill: return k < 80 ? 4 : 5;
    case kCPI: return 100 + k;
    default: return 8;
  }
}

ModelHooks fixedForecast(float up, std::vector<int>* evaluationMonths = nullptr) {
  ModelHooks hooks;
  hooks.forecast = [=](const ObservationTable& table, int n) {
    if (evaluationMonths) evaluationMonths->push_back(n);
    EXPECT_EQ(table.count(kSP500), n);
    ForecastVector y;
    for (int m = 1; m <= kModelCount; ++m) y.y(m) = up;
    y.y(9) = 0.95f;  // the bill rate called down
    return y;
  };
  return hooks;
}

TEST(BacktestScoring, RealisedRatiosAndHitRatesOfAMadeUpHistory) {
  const MonthlyHistory h = madeUpHistory(110, pattern);
  std::vector<int> evaluated;
  const BacktestResult r = runBacktest(h, fixedForecast(1.05f, &evaluated));
  // From the 73rd month to the last whose 3-month outcome is known (month 107 of 110),
  // each evaluated as the historical run does: N is the month's own index.
  ASSERT_EQ(r.months.size(), 35u);
  EXPECT_EQ(evaluated.front(), 73);
  EXPECT_EQ(evaluated.back(), 107);

  // Inflation: latest consumer prices of month k - 2 against months k + 1, k + 4, k + 10.
  const MonthResult& first = r.months.front();
  EXPECT_DOUBLE_EQ(first.realised[9], 173.0 / 170.0);
  EXPECT_DOUBLE_EQ(first.realised[10], 176.0 / 170.0);
  EXPECT_DOUBLE_EQ(first.realised[11], 182.0 / 170.0);
  EXPECT_DOUBLE_EQ(first.realised[8], 5.0 / 4.0);  // bill rate, month 72 to 84
  // The last month knows only its 3-month outcomes.
  const MonthResult& last = r.months.back();
  EXPECT_TRUE(last.known[0] && last.known[3] && last.known[6] && last.known[9]);
  EXPECT_FALSE(last.known[1] || last.known[2] || last.known[10] || last.known[11]);

  const auto fitted = scoreModels(h, r, Period::Fitted);
  struct Expected {
    int model;
    int months;
    double meanAbsError;
    double hitRate;
    double noChangeError;
    double upRate;
  };
  const double fall = 100.0 / 110.0;
  const double up = static_cast<double>(1.05f);  // the predictions are stored floats
  const double down = static_cast<double>(0.95f);
  const Expected cases[] = {
      // Up in the six even months (+10 %), down in the six odd ones.
      {1, 12, (6 * (1.1 - up) + 6 * (up - fall)) / 12, 0.5, (6 * 0.1 + 6 * (1 - fall)) / 12, 0.5},
      // Flat outcomes: neither the call up nor the no-change forecast has the direction.
      {2, 12, up - 1, 0.0, 0.0, 0.0},
      {3, 12, up - 1, 0.0, 0.0, 0.0},
      // Bill rate 12 months: up from months 72 to 79 (ratio 1.25), flat from 80 to 83;
      // the model called it down every month.
      {9, 12, (8 * (1.25 - down) + 4 * (1 - down)) / 12, 0.0, (8 * 0.25) / 12, 8.0 / 12},
      {10, 12, 0, 1.0, 0, 1.0},  // errors checked below
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.model);
    const ModelScore& s = fitted[static_cast<std::size_t>(e.model - 1)];
    EXPECT_EQ(s.months, e.months);
    if (e.model != 10) {
      EXPECT_NEAR(s.meanAbsError(), e.meanAbsError, 1e-12);
      EXPECT_NEAR(s.noChangeMeanAbsError(), e.noChangeError, 1e-12);
    }
    EXPECT_DOUBLE_EQ(s.hitRate(), e.hitRate);
    EXPECT_DOUBLE_EQ(s.upRate(), e.upRate);
  }
  const auto after = scoreModels(h, r, Period::OutOfSample);
  EXPECT_EQ(after[0].months, 23);  // months 84 to 106
  EXPECT_EQ(after[0].hits, 12);    // the even ones
  EXPECT_EQ(after[2].months, 14);  // months 84 to 97
  EXPECT_EQ(after[11].months, 14);
}

TEST(BacktestScoring, TooShortHistoryIsRefusedWithItsLength) {
  EXPECT_EQ(tooShortReason(madeUpHistory(85, pattern)), "");
  EXPECT_EQ(tooShortReason(madeUpHistory(84, pattern)),
            "the data hold 84 months; a backtest needs at least 85 (six years before the first forecast and a year "
            "after it)");
}

TEST(BacktestScoring, AssetReturnsOverAYear) {
  // Month 83 (December 1989) to month 95: index 100 to 110 with a 3 % dividend yield,
  // bond rate 8 to 10, bill discount rate 4.
  const MonthlyHistory h = madeUpHistory(110, [](SeriesId s, int k) {
    switch (s) {
      case kSP500: return k <= 83 ? 100.0 : 110.0;
      case kSPDivM: return 3.0;
      case kTBond: return k <= 83 ? 8.0 : 10.0;
      case kTBill: return 4.0;
      default: return 8.0;
    }
  });
  // Each asset's monthly returns compounded over January to December 1990.
  const double bill = 4.0 * 365 / (360 - 0.9 * 4) / 1200;
  const double firstBondMonth = parBondPrice(0.08, 0.10, 30 - 1.0 / 12) - 1 + 0.08 / 12;
  const double stocks = (1.1 + 0.0025) * std::pow(1.0025, 11) - 1;
  const double bonds = (1 + firstBondMonth) * std::pow(1 + 0.10 / 12, 11) - 1;
  const AssetReturns r = yearReturns(h, 83);
  EXPECT_NEAR(r.stocks, stocks, 1e-14);
  EXPECT_NEAR(r.bonds, bonds, 1e-14);
  EXPECT_NEAR(r.bills, std::pow(1 + bill, 12) - 1, 1e-14);

  ModelHooks hooks = fixedForecast(1.0f);
  hooks.allocate = [](const ForecastVector&, const ObservationTable&, int) {
    Suggestion s;
    s.conservative.weight[kBills] = 1;
    s.aggressive.weight[kStocks] = 0.5;
    s.aggressive.weight[kBonds] = 0.25;  // a quarter in cash
    return s;
  };
  const BacktestResult result = runBacktest(h, hooks);
  // December 1989 and December 1990 have a known year after them; December 1991 not.
  ASSERT_EQ(result.years.size(), 2u);
  EXPECT_EQ(result.years[0].k, 83);
  EXPECT_EQ(result.years[1].k, 95);
  EXPECT_NEAR(result.years[0].aggressive, 0.5 * stocks + 0.25 * bonds, 1e-14);
  EXPECT_NEAR(result.years[0].conservative, r.bills, 1e-15);
  // The second year: index and bond rate stay put.
  const double secondStocks = std::pow(1.0025, 12) - 1;
  const double secondBonds = std::pow(1 + 0.10 / 12, 12) - 1;
  EXPECT_NEAR(result.years[1].aggressive, 0.5 * secondStocks + 0.25 * secondBonds, 1e-14);
}

}  // namespace
}  // namespace oxby::backtest
