#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "backtest/run/backtest_run.h"
#include "backtest/write/backtest_charts.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/write/portfolio_report.h"
#include "backtest/run/portfolio_returns.h"
#include "support/simulations.h"
#include "backtest/write/score_files.h"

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

// The same forecasts, with 100 % bills as the conservative portfolio and 100 % stocks
// as the aggressive one every December.
ModelHooks billsAndStocks(ModelHooks hooks) {
  hooks.allocate = [](const ForecastVector&, const ObservationTable&, int) {
    Suggestion s;
    s.conservative.weight[kBills] = 1;
    s.aggressive.weight[kStocks] = 1;
    return s;
  };
  return hooks;
}

TEST(BacktestScoring, RealisedRatiosOfAMadeUpHistory) {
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
}

const ScoreRow* findRow(const std::vector<ScoreRow>& rows, int m, Period p, SourceId b) {
  for (const ScoreRow& row : rows)
    if (row.model == m && row.period == p && row.baseline == b) return &row;
  return nullptr;
}

// Scores in the forecast's own unit, periods by the month of the outcome: the
// fitted period ends with December 1989, month 83 of this history.
TEST(BacktestScoring, ScoresOfAMadeUpHistory) {
  const MonthlyHistory h = madeUpHistory(110, pattern);
  const BacktestResult r = runBacktest(h, fixedForecast(1.05f));
  const std::vector<ScoreRow> rows = rowsOf(scoreRows(oxby::testing::runResources(), h, r, forecastFamilies(h, r, nullptr)), SourceId::Model);
  const double fall = 100.0 / 110.0;
  const double up = static_cast<double>(1.05f);  // the predictions are stored floats
  const double down = static_cast<double>(0.95f);
  struct Expected {
    int model;
    Period period;
    int months;
    double mae;
    double hitRate;
    double shareUp;
    double noChangeMae;
  };
  const Expected cases[] = {
      // Forecasts of months 72 to 80: up from the five even months (+10 %), down from
      // the four odd ones; errors in percent.
      {1, Period::Fitted, 9, 100 * (5 * (1.1 - up) + 4 * (up - fall)) / 9, 5.0 / 9, 5.0 / 9,
       100 * (5 * 0.1 + 4 * (1 - fall)) / 9},
      // Flat outcomes: a call up misses, and so would a flat call.
      {2, Period::Fitted, 6, 100 * (up - 1), 0.0, 0.0, 0.0},
      // The bill rate, 4 until month 79 and 5 from month 80, called down every month:
      // up (ratio 1.25) from months 72 to 79, flat from 80 to 97; errors in points of
      // the rate at the forecast month.
      {9, Period::All, 26, (8 * (1.25 - down) * 4 + 18 * (1 - down) * 5) / 26, 0.0, 8.0 / 26, 8 * 0.25 * 4 / 26},
      {9, Period::OutOfSample, 26, (8 * (1.25 - down) * 4 + 18 * (1 - down) * 5) / 26, 0.0, 8.0 / 26,
       8 * 0.25 * 4 / 26},
      // Consumer prices of months k + 1 against k - 2: outcomes up to month 83.
      {10, Period::Fitted, 11, -1, 1.0, 1.0, 0},  // errors not checked here
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(std::string(modelInfo(e.model).key) + " " + periodKey(e.period));
    const ScoreRow* row = findRow(rows, e.model, e.period, SourceId::NoChange);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->months, e.months);
    if (e.mae >= 0) {
      EXPECT_NEAR(row->mae, e.mae, 1e-12);
      EXPECT_NEAR(row->baselineMae, e.noChangeMae, 1e-12);
    }
    EXPECT_DOUBLE_EQ(row->hitRate, e.hitRate);
    EXPECT_DOUBLE_EQ(row->shareUp, e.shareUp);
  }
  // No 1-year S&P 500 outcome falls in 1989, so the fitted period has no row for it;
  // the consumer prices a year after month k - 2 are those of month k + 10, and two
  // of them (months 82 and 83) do.
  EXPECT_EQ(findRow(rows, 3, Period::Fitted, SourceId::NoChange), nullptr);
  ASSERT_NE(findRow(rows, 12, Period::Fitted, SourceId::RecentInflation), nullptr);
  EXPECT_EQ(findRow(rows, 12, Period::Fitted, SourceId::RecentInflation)->months, 2);
  // Only the S&P 500 has a drift and only consumer prices last year's inflation.
  EXPECT_EQ(findRow(rows, 4, Period::All, SourceId::Drift), nullptr);
  EXPECT_NE(findRow(rows, 1, Period::All, SourceId::Drift), nullptr);
  EXPECT_EQ(findRow(rows, 1, Period::All, SourceId::RecentInflation), nullptr);

  // The Diebold-Mariano statistic compares absolute errors with h - 1 = 2 lags.
  const ScoreRow* first = findRow(rows, 1, Period::Fitted, SourceId::NoChange);
  std::vector<double> d;
  for (int k = 72; k <= 80; ++k) {
    const double realised = k % 2 == 0 ? 1.1 : fall;
    d.push_back(100 * std::fabs(up - realised) - 100 * std::fabs(1 - realised));
  }
  ASSERT_TRUE(first->comparison.has_value());
  EXPECT_NEAR(first->comparison->t, stats::dieboldMariano(d, 3)->t, 1e-9);
  // A model that is always the same amount worse than the baseline leaves nothing to
  // test: the CSV shows no statistic for it.
  const ScoreRow* flat = findRow(rows, 2, Period::Fitted, SourceId::NoChange);
  EXPECT_FALSE(flat->comparison.has_value());
  const std::string csv = scoresCsv(rows);
  const std::size_t line = csv.find("\nsp500_6m,fitted,no_change,6,");
  ASSERT_NE(line, std::string::npos);
  const std::string flatLine = csv.substr(line + 1, csv.find('\n', line + 1) - line - 1);
  // No statistic, a hit rate and a share up of 0, and six months too few to judge by.
  EXPECT_NE(flatLine.find(",0,0,,,0,0,,,,,,,,,too few to judge,"), std::string::npos) << flatLine;

  // Nine fitted months are too few to judge by: said so, and no side is called better.
  const std::string table = scoreTables(h, r, rows);
  const std::size_t fitted = table.find("S&P 500, 3 months");
  ASSERT_NE(fitted, std::string::npos);
  const std::string fittedLines = table.substr(fitted, table.find("S&P 500, 6 months") - fitted);
  EXPECT_NE(fittedLines.find("too few to judge"), std::string::npos) << fittedLines;
  EXPECT_EQ(fittedLines.find("model"), std::string::npos) << fittedLines;
  EXPECT_EQ(fittedLines.find("baseline"), std::string::npos) << fittedLines;
}

// Two Decembers of portfolios are too few to judge by, and the table says so.
TEST(BacktestScoring, FewDecembersAreMarked) {
  const MonthlyHistory h = madeUpHistory(110, pattern);
  const ModelHooks hooks = billsAndStocks(fixedForecast(1.05f));
  const BacktestResult r = runBacktest(h, hooks);
  const PortfolioTracks tracks = portfolioTracks(h, r);
  const std::string table = portfolioStatsTable(h, tracks, portfolioStats(h, tracks));
  // Both Decembers, 1989 and 1990, are held after the fitted period: the table shows
  // that period alone (all years would repeat it), marked.
  std::size_t marks = 0;
  for (std::size_t at = table.find("Too few years"); at != std::string::npos; at = table.find("Too few years", at + 1))
    ++marks;
  EXPECT_EQ(marks, 1u) << table;
  EXPECT_EQ(table.find("all years"), std::string::npos) << table;
}

// The growth of 100 out of sample starts afresh at December 1989, for the six
// portfolios and for the refitted models' two, whatever the years before it made.
TEST(BacktestCharts, GrowthOutOfSampleStartsAt100InDecember1989) {
  MonthlyHistory h = madeUpHistory(140, pattern);
  h.firstYear = 1982;  // the first December held, 1988, falls in the fitted period
  const ModelHooks hooks = billsAndStocks(fixedForecast(1.05f));
  const PortfolioTracks tracks = portfolioTracks(h, runBacktest(h, hooks));
  const Chart all = growthChart(h, {tracks, nullptr, Period::All});
  const Chart outside = growthChart(h, {tracks, &tracks, Period::OutOfSample});
  ASSERT_EQ(all.lines.size(), 6u);
  ASSERT_EQ(outside.lines.size(), 8u);
  EXPECT_EQ(outside.lines[7].name, "Aggressive, refitted");
  for (const ChartLine& line : outside.lines) {
    SCOPED_TRACE(line.name);
    EXPECT_EQ(line.points.front(), std::make_pair(1990.0, 100.0));
  }
  // Over all years the bills had grown past 100 by December 1989.
  const ChartLine& bills = all.lines.front();
  EXPECT_EQ(bills.points.front(), std::make_pair(1989.0, 100.0));
  EXPECT_GT(bills.points[12].second, 100.0);
  EXPECT_EQ(bills.points[12].first, 1990.0);
}

TEST(BacktestScoring, AFlatOutcomeIsAMiss) {
  struct Case {
    double predicted;
    double realised;
    bool hit;
  };
  for (const Case c : {Case{1.05, 1.1, true}, Case{0.95, 0.9, true}, Case{1.05, 0.9, false}, Case{0.95, 1.1, false},
                       Case{1.0, 1.0, false}, Case{1.05, 1.0, false}, Case{1.0, 1.1, false}}) {
    SCOPED_TRACE(std::to_string(c.predicted) + " " + std::to_string(c.realised));
    EXPECT_EQ(directionHit(c.predicted, c.realised), c.hit);
  }
}

// The drift looks back 120 months, or as far as the data go; last year's inflation
// runs from the latest published consumer prices (month k - 2) back twelve months.
TEST(BacktestScoring, BaselinesOfATinyHistory) {
  const MonthlyHistory h = madeUpHistory(140, [](SeriesId s, int k) {
    switch (s) {
      case kSP500: return k <= 20 ? 100 * std::pow(1.01, k) : 100 * std::pow(1.01, 20) * std::pow(1.02, k - 20);
      case kCPI: return 100.0 + k;
      default: return 5.0;
    }
  });
  auto sp = [&](int k) { return h.at(kSP500, k); };
  struct Case {
    SourceId baseline;
    int model;
    int k;
    double ratio;
  };
  const Case cases[] = {
      {SourceId::NoChange, 5, 100, 1.0},
      // Month 80: all 80 months there are; month 130: the 120 from month 10.
      {SourceId::Drift, 1, 80, std::exp(3 * std::log(sp(80) / sp(0)) / 80)},
      {SourceId::Drift, 3, 80, std::exp(12 * std::log(sp(80) / sp(0)) / 80)},
      {SourceId::Drift, 2, 130, std::exp(6 * std::log(sp(130) / sp(10)) / 120)},
      {SourceId::RecentInflation, 10, 100, std::pow(198.0 / 186.0, 0.25)},
      {SourceId::RecentInflation, 11, 100, std::pow(198.0 / 186.0, 0.5)},
      {SourceId::RecentInflation, 12, 100, 198.0 / 186.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sourceInfo(c.baseline).key) + " " + std::string(modelInfo(c.model).key) + " " + std::to_string(c.k));
    EXPECT_NEAR(baselineRatio(h, c.baseline, c.model, c.k), c.ratio, 1e-12);
  }
  // The drift of month 130 mixes ten months of 1 % with 110 of 2 %, in float.
  EXPECT_NEAR(baselineRatio(h, SourceId::Drift, 1, 130), std::pow(1.01, 0.25) * std::pow(1.02, 2.75), 1e-5);
  // Rates are scored in points of the rate at the forecast month: 5 % called to rise
  // by a tenth (5.5) where it stayed is half a point off.
  EXPECT_NEAR(forecastError(h, 4, 100, 1.1, 1.0), 0.5, 1e-12);
  EXPECT_NEAR(forecastError(h, 1, 100, 1.1, 1.0), 10.0, 1e-12);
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

// A prediction is drawn at the month it is for: the bill rate forecast made in month
// 72 for month 84 sits at 1990 with the rate it implies, beside the rate of month 84.
TEST(BacktestCharts, PredictionsSitAtTheMonthTheyAreFor) {
  const MonthlyHistory h = madeUpHistory(110, pattern);
  const BacktestResult r = runBacktest(h, fixedForecast(1.05f));
  const Chart bills = modelChart(h, r, 9);
  ASSERT_EQ(bills.lines.size(), 3u);
  const auto& realised = bills.lines[0].points;
  const auto& predicted = bills.lines[1].points;
  const auto& noChange = bills.lines[2].points;
  ASSERT_FALSE(predicted.empty());
  EXPECT_NEAR(predicted.front().first, 1990 + 0.5 / 12, 1e-12);  // January 1990, month 84
  EXPECT_NEAR(predicted.front().second, static_cast<double>(0.95f) * 4, 1e-12);
  EXPECT_EQ(realised.front(), std::make_pair(predicted.front().first, 5.0));
  // Carried forward unchanged, the rate of month 72 is the forecast for month 84.
  EXPECT_EQ(noChange.front(), std::make_pair(predicted.front().first, h.at(kTBill, 72)));
  EXPECT_TRUE(bills.lines[0].setsScale);
  EXPECT_FALSE(bills.lines[1].setsScale);
  EXPECT_FALSE(bills.lines[2].setsScale);
  // The same forecast as a change of the rate against the change that followed, the
  // first dot of the outcomes out of sample.
  const Chart changes = changeChart(h, r, 9);
  ASSERT_EQ(changes.lines.size(), 3u);
  EXPECT_TRUE(changes.lines[0].points.empty());
  ASSERT_FALSE(changes.lines[1].points.empty());
  EXPECT_NEAR(changes.lines[1].points.front().first, predicted.front().second - h.at(kTBill, 72), 1e-12);
  EXPECT_NEAR(changes.lines[1].points.front().second, 5.0 - h.at(kTBill, 72), 1e-12);
  // The S&P 500 in percent change over the horizon: up 10 % from an even month.
  const Chart stocks = modelChart(h, r, 1);
  EXPECT_NEAR(stocks.lines[0].points.front().second, 10.0, 1e-9);
  EXPECT_NEAR(stocks.lines[1].points.front().second, 100 * (static_cast<double>(1.05f) - 1), 1e-9);
  EXPECT_EQ(stocks.title, "S&P 500, 3 months ahead: predicted and realised change");
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The realised line sets the scale; a wild prediction is held at the edge and marked,
// and the legend says what the marks mean.
TEST(BacktestCharts, PredictionsBeyondTheScaleAreHeldAtTheEdge) {
  Chart c;
  c.id = "test";
  c.lines = {{"realised", "#000001", {{2000, 0}, {2001, 10}, {2002, 5}}, 3, "", true},
             {"predicted", "#000002", {{2000, 2}, {2001, 250}, {2002, -90}}, 1, "4 2", false}};
  const std::string svg = svgFile(svgElement(c));
  // Ticks 0 to 10 only: nothing of the predicted 250 or -90 stretches the axis.
  EXPECT_NE(svg.find(">10</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">250</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">-90</text>"), std::string::npos);
  // Two marks (one up, one down) in the predicted line's colour, and a legend entry.
  const std::size_t marks = svg.find("fill=\"#000002\"");
  ASSERT_NE(marks, std::string::npos);
  EXPECT_EQ(count(svg.substr(svg.rfind("<path d=\"M", marks), marks - svg.rfind("<path d=\"M", marks)), " Z"), 2u);
  EXPECT_NE(svg.find("prediction beyond the scale, held at its edge"), std::string::npos);
  EXPECT_NE(svg.find("stroke-dasharray=\"4 2\""), std::string::npos);
  EXPECT_NE(svg.find("clipPath id=\"plot-test\""), std::string::npos);

  c.lines[1].points = {{2000, 2}, {2001, 8}};
  EXPECT_EQ(svgFile(svgElement(c)).find("held at its edge"), std::string::npos);
}

// A band the scale does not reach runs off the plot's edge, and the legend says so,
// after the note on held predictions when there is one; a band within it adds no note.
TEST(BacktestCharts, BandsBeyondTheScaleAreNamedInTheLegend) {
  Chart c;
  c.id = "test";
  c.lines = {{"realised", "#000001", {{2000, 0}, {2001, 10}}, 3, "", true}};
  c.areas = {{"band", "#000003", 0.3, {{2001, 2, 8}, {2002, -40, 60}}, ""}};
  c.valueRange = std::pair{0.0, 10.0};
  const std::string cut = svgFile(svgElement(c));
  EXPECT_EQ(count(cut, "bands beyond the scale run off its edge"), 1u);
  EXPECT_EQ(cut.find("held at its edge"), std::string::npos);

  c.lines.push_back({"predicted", "#000002", {{2001, 5}, {2002, 99}}, 1, "", false});
  const std::string both = svgFile(svgElement(c));
  EXPECT_LT(both.find("held at its edge"), both.find("bands beyond the scale run off its edge"));

  c.lines.pop_back();
  c.areas[0].points = {{2001, 2, 8}, {2002, 1, 9}};
  EXPECT_EQ(svgFile(svgElement(c)).find("run off its edge"), std::string::npos);
}

// A line along the top of the scale (a portfolio that never fell) is drawn whole
// when the chart leaves room above it, not half hidden by the plot's edge.
TEST(BacktestCharts, RoomAboveKeepsALineAlongTheTopInView) {
  Chart c;
  c.id = "test";
  c.lines = {{"never fell", "#000001", {{2000, 0}, {2001, 0}}, 4, "", true},
             {"fell", "#000002", {{2000, 0}, {2001, -40}}, 1, "", true}};
  auto clipTop = [](const std::string& svg) {
    const std::size_t at = svg.find("y=\"", svg.find("clipPath id=\"plot-test\""));
    return std::stod(svg.substr(at + 3));
  };
  auto flatLineY = [](const std::string& svg) {
    const std::size_t at = svg.find(' ', svg.find("d=\" M", svg.find("clip-path=\"url(#plot-test)\"")) + 4);
    return std::stod(svg.substr(at + 1));
  };
  const std::string plain = svgFile(svgElement(c));
  EXPECT_DOUBLE_EQ(flatLineY(plain), clipTop(plain));
  c.roomAbove = 0.03;
  const std::string roomy = svgFile(svgElement(c));
  EXPECT_GE(flatLineY(roomy) - 2, clipTop(roomy));
  EXPECT_EQ(roomy.find(">10</text>"), std::string::npos);  // no tick above 0
  EXPECT_NE(roomy.find(">0</text>"), std::string::npos);
}

TEST(BacktestCharts, TickLabelsShareOneStyle) {
  struct Case {
    std::vector<double> ticks;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {{0.5, 1, 2, 5}, {"0.5", "1.0", "2.0", "5.0"}},
      {{500, 1000, 2000, 5000, 10000}, {"500", "1,000", "2,000", "5,000", "10,000"}},
      {{-20, -10, 0, 10}, {"-20", "-10", "0", "10"}},
      {{-2000, 0, 2000}, {"-2,000", "0", "2,000"}},
      {{0.25, 0.5, 0.75}, {"0.25", "0.50", "0.75"}},
  };
  for (const Case& c : cases) EXPECT_EQ(tickLabels(c.ticks), c.labels);
}

}  // namespace
}  // namespace oxby::backtest
