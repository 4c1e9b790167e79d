// The outlook's figures on a small made-up history, each against what a user works
// out by hand: the band from every error known today, the confidence set it reports,
// the change of a rate, the held shares in their columns and today's inflation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/forecast_family.h"
#include "backtest/judge/outlook.h"
#include "backtest/write/report_text.h"
#include "backtest/write/outlook_files.h"

namespace oxby::backtest {
namespace {

// 99 months from January 1983: the forecasts run from month 72 to month 95, the last
// whose 3-month outcome is known at the last month, 98. The bond rate stays at 8 and
// the bill rate at 5; consumer prices (two months behind) rise by about a point a month.
MonthlyHistory shortHistory() {
  MonthlyHistory h;
  h.firstYear = 1983;
  constexpr int kLength = 99;
  for (int k = 0; k < kLength; ++k) {
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      if (seriesInfo(s).lagMonths > 0 && k >= kLength - 2) continue;
      const double v = s == kSP500  ? 100 * std::exp(0.01 * k + 0.05 * std::sin(k * 1.3))
                       : s == kTBill ? 5.0
                       : s == kCPI   ? 100 + k + 0.3 * std::sin(k * 0.9)
                                     : 8.0;
      h.of(s).push_back(static_cast<float>(v));
    }
  }
  return h;
}

// The S&P 500 called up by 1 to 3 %, the bond rate up by 5 %, the bill rate down by
// 5 %, consumer prices up by 1 %.
ModelHooks calledForecast() {
  ModelHooks hooks;
  hooks.forecast = [](const ObservationTable&, int n) {
    ForecastVector y;
    for (int m = 1; m <= 3; ++m) y.y(m) = static_cast<float>(1.02 + 0.01 * std::sin(n));
    for (int m = 4; m <= 6; ++m) y.y(m) = 1.05f;
    for (int m = 7; m <= 9; ++m) y.y(m) = 0.95f;
    for (int m = 10; m <= 12; ++m) y.y(m) = 1.01f;
    return y;
  };
  return hooks;
}

struct ShortRun {
  MonthlyHistory history;
  BacktestResult result;
  std::array<ModelFamily, kModelCount> families;
};

const ShortRun& shortRun() {
  static const ShortRun run = [] {
    ShortRun r;
    r.history = shortHistory();
    r.result = runBacktest(r.history, calledForecast());
    r.families = forecastFamilies(r.history, r.result, nullptr);
    return r;
  }();
  return run;
}

Outlook outlookOf(const std::vector<ConfidenceMember>* confidence = nullptr) {
  const ShortRun& run = shortRun();
  return makeOutlook(run.history, run.result, calledForecast(), run.families, nullptr, confidence);
}

const OutlookRow& rowOf(const Outlook& outlook, int m, SourceId source) {
  for (const OutlookRow& row : outlook.rows)
    if (row.model == m && row.source == source) return row;
  ADD_FAILURE() << "no outlook row for model " << m;
  static const OutlookRow none;
  return none;
}

// At the last month, 98, the 3-month models know 24 errors, the fewest a band is drawn
// from, the last of them (the forecast of month 95) known this very month; the 6-month
// and 1-year models know fewer and have none.
TEST(OutlookFigures, TheBandCountsTheErrorKnownThisMonth) {
  const Outlook outlook = outlookOf();
  ASSERT_EQ(outlook.asOf, 98);
  ASSERT_EQ(shortRun().result.months.back().k, 95);
  for (int m = 1; m <= kModelCount; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(rowOf(outlook, m, SourceId::Model).band.has_value(), modelInfo(m).horizon == 3);
  }
  // 24 errors are far fewer than the 60 a band of 3-month outcomes needs: marked.
  EXPECT_EQ(rowOf(outlook, 1, SourceId::Model).bandErrors, 24);
  EXPECT_TRUE(rowOf(outlook, 1, SourceId::Model).fewErrors);
  // The bill rate called down 5 % every month when it stayed at 5: every error is
  // +0.25 points, so the band is today's call of 4.75 moved by a quarter point.
  const OutlookRow& bills = rowOf(outlook, 7, SourceId::Model);
  ASSERT_TRUE(bills.band);
  EXPECT_NEAR(bills.band->low80, 5.0, 1e-6);
  EXPECT_NEAR(bills.band->high95, 5.0, 1e-6);
}

// The change from today's figure: the index in percent, a rate or inflation in points,
// a fall below zero.
TEST(OutlookFigures, ChangesRunFromTodaysFigure) {
  const Outlook outlook = outlookOf();
  struct Case {
    int model;
    SourceId source;
    double value;
    double change;
  };
  const Case cases[] = {
      {7, SourceId::Model, 4.75, -0.25},   // the bill rate, 5 % down from 5
      {9, SourceId::Model, 4.75, -0.25},
      {4, SourceId::Model, 8.4, 0.4},      // the bond rate, 5 % up from 8
      {7, SourceId::NoChange, 5.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const OutlookRow& row = rowOf(outlook, c.model, c.source);
    EXPECT_NEAR(row.value, c.value, 1e-6);
    EXPECT_NEAR(row.change, c.change, 1e-6);
  }
  for (const OutlookRow& row : outlook.rows) {
    if (row.model <= 3) continue;
    SCOPED_TRACE(std::to_string(row.model) + " " + std::string(sourceInfo(row.source).key));
    EXPECT_DOUBLE_EQ(row.change, row.value - outlook.now[static_cast<std::size_t>(row.model - 1)]);
  }
}

// The outlook marks each forecast by the set of the months after 1989 on squared
// errors, whatever the sets of the other periods and of absolute errors say.
TEST(OutlookFigures, MarksTheSetAfter1989OnSquaredErrors) {
  std::vector<ConfidenceMember> sets;
  auto add = [&](SourceId forecast, Period p, Loss loss, bool inSet) {
    ConfidenceMember c;
    c.model = 1;
    c.period = p;
    c.loss = loss;
    c.source = forecast;
    c.inSet = inSet;
    sets.push_back(c);
  };
  for (const auto& [forecast, kept] : {std::pair<SourceId, bool>{SourceId::Model, true}, {SourceId::NoChange, false}}) {
    add(forecast, Period::Fitted, Loss::Squared, !kept);
    add(forecast, Period::OutOfSample, Loss::Squared, kept);
    add(forecast, Period::OutOfSample, Loss::Absolute, !kept);
    add(forecast, Period::All, Loss::Squared, !kept);
  }
  const Outlook outlook = outlookOf(&sets);
  EXPECT_EQ(rowOf(outlook, 1, SourceId::Model).inConfidenceSet, std::optional<bool>(true));
  EXPECT_EQ(rowOf(outlook, 1, SourceId::NoChange).inConfidenceSet, std::optional<bool>(false));
  EXPECT_FALSE(rowOf(outlook, 1, SourceId::Drift).inConfidenceSet);
  EXPECT_FALSE(rowOf(outlook, 2, SourceId::Model).inConfidenceSet);
}

// The terminal's held column: the 80 % band's share, then the 95 % band's.
TEST(OutlookFigures, HeldShowsTheEightyPercentBandFirst) {
  Outlook outlook = outlookOf();
  for (OutlookRow& row : outlook.rows) {
    row.coverage.reset();
    row.plausible = true;  // a marked row is looked at in the plausibility tests
    if (row.model == 1 && row.source == SourceId::Model) row.coverage = stats::BandCoverage{300, 0.61, 0.93};
  }
  const std::string table = outlookTable(shortRun().history, outlook);
  const std::size_t line = table.find("3m  model");
  ASSERT_NE(line, std::string::npos) << table;
  const std::string first = table.substr(line, table.find('\n', line) - line);
  EXPECT_NE(first.find("  61/93  "), std::string::npos) << first;
}

// The last point of a path "d" attribute of the SVG path drawn in `stroke`, or its
// first point: "x y".
std::string pathPoint(const std::string& svg, const std::string& stroke, bool last) {
  const std::size_t style = svg.find("fill=\"none\" stroke=\"" + stroke + "\"");
  if (style == std::string::npos) return "";
  const std::size_t d = svg.rfind(" d=\"", style);
  const std::string path = svg.substr(d + 4, svg.find('"', d + 4) - d - 4);
  const std::size_t move = last ? std::max(path.rfind(" L"), path.rfind(" M")) : path.find('M');
  const std::string point = path.substr(move + (last ? 2 : 1));
  return point.substr(0, point.find(" L"));
}

// Today's inflation is the rise of consumer prices over the twelve months to the
// latest published month, two months back: the terminal names that month, and the fan
// chart's past ends on today's figure there, where every forecast line starts.
TEST(OutlookFigures, TodaysInflationIsTheYearToTheLatestPublishedMonth) {
  const ShortRun& run = shortRun();
  const MonthlyHistory& h = run.history;
  const Outlook outlook = outlookOf();
  const double inflation = (h.at(kCPI, 96) / h.at(kCPI, 84)) * 100 - 100;
  for (int m = 10; m <= 12; ++m) EXPECT_DOUBLE_EQ(outlook.now[static_cast<std::size_t>(m - 1)], inflation);
  const std::string table = outlookTable(h, outlook);
  EXPECT_NE(table.find("Inflation over the year to " + h.longLabel(96) + ": " + formatted("%.2f", inflation) + " %\n"),
            std::string::npos)
      << table;
  for (const DrawnChart& fan : outlookCharts(h, outlook)) {
    SCOPED_TRACE(fan.id);
    const std::string past = pathPoint(fan.svg, "#56b4e9", true);
    ASSERT_FALSE(past.empty());
    EXPECT_EQ(pathPoint(fan.svg, "#d55e00", false), past);  // the model's line
    EXPECT_EQ(pathPoint(fan.svg, "#000000", false), past);  // no change
  }
}

}  // namespace
}  // namespace oxby::backtest
