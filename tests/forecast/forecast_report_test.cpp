/*
 * Runs the whole forecast report on reference data and checks its screen text, its file copy and
 * the numbers it leaves in the state. Each test fills the table through prepare(), scripts the
 * Enter keys in advance, calls runForecast() and then compares. The number of scripted keys has to
 * match the number of pauses, which allKeysUsed() confirms where it is checked. Further tests
 * change single values or month counts to reach falls, refusals and overflows.
 */
#include "forecast/forecast_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/reference_data.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::fillReferenceData;
using testing::ReferenceData;
using testing::TempDir;
using testing::TestSession;

const std::string kAllocationHeading = "                   ASSET ALLOCATION";

// The end follows every line, the last one too, so blocks can be chained directly; an empty list
// gives an empty text. The screen uses "\n" and the file "\r\n".
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// One set of expected lines serves both the screen and the file, which differ in line ends, pauses
// and page breaks.
struct ReportCase {
  const char* name;
  ReferenceData set;
  std::vector<std::string> stocks, bonds, bills, inflation;
  // These are the unrounded values behind the printed lines. In the constant set 3.29595804 prints
  // as 3 % Higher, and 300.00 raised by it gives the 309.89 shown for 3 months.
  std::array<float, 3> percentages;  // Y(1) to Y(3) after the report
  std::array<float, 3> returns;      // R(1) to R(3)
};

std::vector<ReportCase> reportCases() {
  return {
      {"constant data set",
       ReferenceData::kConstant,
       {"      S&P 500 FORECASTS", "The S&P 500 index now is   300.00",
        "Predicted in 3 months:     309.89      3 % Higher", "Predicted in 6 months:     322.32      7 % Higher",
        "Predicted in 1 year:       365.99     22 % Higher"},
       {"      TREASURY BOND RATE FORECASTS", "The current T bond rate is     8.00 %",
        "Predicted rate in 3 months is  7.81 %", "Predicted rate in 6 months is  7.73 %",
        "Predicted rate in 1 year is    7.34 %"},
       {"      TREASURY BILL DISCOUNT RATE FORECASTS", "The current T bill rate is     6.00 %",
        "Predicted rate in 3 months is  5.73 %", "Predicted rate in 6 months is  5.48 %",
        "Predicted rate in 1 year is    5.52 %"},
       {"      INFLATION FORECASTS", "Consumer price inflation rate now is          0.00 %",
        "Predicted CPI inflation rate in 3 months is   0.28 %", "Predicted CPI inflation rate in 6 months is   0.44 %",
        "Predicted CPI inflation rate in 1 year is     1.13 %"},
       {3.29595804f, 7.4395299f, 21.9960575f},
       {20.6863174f, 16.9615269f, 5.84211588f}},
      {"trend data set",
       ReferenceData::kTrend,
       {"      S&P 500 FORECASTS", "The S&P 500 index now is   300.00",
        "Predicted in 3 months:     306.42      2 % Higher", "Predicted in 6 months:     303.44      1 % Higher",
        "Predicted in 1 year:       310.13      3 % Higher"},
       {"      TREASURY BOND RATE FORECASTS", "The current T bond rate is     8.00 %",
        "Predicted rate in 3 months is  7.95 %", "Predicted rate in 6 months is  7.92 %",
        "Predicted rate in 1 year is    7.56 %"},
       {"      TREASURY BILL DISCOUNT RATE FORECASTS", "The current T bill rate is     6.00 %",
        "Predicted rate in 3 months is  6.18 %", "Predicted rate in 6 months is  6.66 %",
        "Predicted rate in 1 year is    6.10 %"},
       {"      INFLATION FORECASTS", "Consumer price inflation rate now is          5.31 %",
        "Predicted CPI inflation rate in 3 months is   5.32 %", "Predicted CPI inflation rate in 6 months is   5.53 %",
        "Predicted CPI inflation rate in 1 year is     5.50 %"},
       {2.13904381f, 1.1457324f, 3.37537527f},
       {8.74100494f, 11.395854f, 6.4234066f}},
  };
}

// A data set ending in December 1989, its first month January 1963.
void prepare(TestSession& s, ReferenceData set) {
  s.state.calendar.startYear = 1963;
  // 324 months are 27 full years from January 1963, so index 324 is December 1989, the month in
  // the report's title.
  fillReferenceData(s.state.table, set, 324);
}

// The floats are compared exactly, without a tolerance, so a change in the order or precision of
// the arithmetic can fail here. The accessors count from 1 and the arrays from 0, hence the
// subtraction.
void expectResults(const AppState& state, const ReportCase& c) {
  for (int m = 1; m <= 3; ++m) EXPECT_EQ(state.forecast.y(m), c.percentages[static_cast<std::size_t>(m - 1)]) << m;
  for (AssetId i = kStocks; i <= kBills; ++i) EXPECT_EQ(state.allocation.r(i), c.returns[static_cast<std::size_t>(i - 1)]) << i;
  // The s values are the same for both data sets, so they stand here and not in ReportCase.
  EXPECT_EQ(state.allocation.s(kStocks), 9.3937f);
  EXPECT_EQ(state.allocation.s(kBonds), 7.95939f);
  EXPECT_EQ(state.allocation.s(kBills), 0.993707418f);
}

TEST(ForecastReport, ScreenOnlyPausesAfterTheRatesAndAfterInflation) {
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    // One Enter for the pause after the rates, one after inflation and one for the return to the
    // menu.
    TestSession s("\r\r\r");
    prepare(s, c.set);
    runForecast(s.state);
    const std::string forecast = "\f\nDec 1989           ECONOMETRIC MODELS\n \n" + joined(c.stocks, "\n") + " \n" +
                                 joined(c.bonds, "\n") + " \n" + joined(c.bills, "\n") + " \n" +
                                 "Press Enter to continue.\n \n" + joined(c.inflation, "\n") + " \n" +
                                 "Press Enter to continue.\n";
    const std::string& screen = s.screen();
    // Stops the test on a mismatch, because the next line's substr would throw if the screen were
    // shorter than this text. The 2 added there is for the form feed and line feed before the
    // heading.
    ASSERT_EQ(screen.substr(0, forecast.size()), forecast);
    EXPECT_EQ(screen.substr(forecast.size(), kAllocationHeading.size() + 2), "\f\n" + kAllocationHeading);
    EXPECT_TRUE(screen.ends_with("Press Enter to return to menu.\n"));
    EXPECT_TRUE(s.terminal.allKeysUsed());
    expectResults(s.state, c);
  }
}

TEST(ForecastReport, CopyGetsElevenBlanksBeforeTheTitleThreeBlankLinesAndAFormFeed) {
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // No keys are scripted: with the copy on, the report runs through without a pause.
    TestSession s;
    prepare(s, c.set);
    // The channel has to be open before the run writes its copy, and it is closed again before the
    // file is read back.
    s.channels.openChannel(ChannelTable::kReportChannel, "report.txt", ChannelMode::Output);
    s.state.output.copyOn = true;
    runForecast(s.state);
    s.channels.closeChannel(ChannelTable::kReportChannel);

    const std::string screen = "\f\nDec 1989           ECONOMETRIC MODELS\n \n" + joined(c.stocks, "\n") + " \n" +
                               joined(c.bonds, "\n") + " \n" + joined(c.bills, "\n") + " \n" +
                               joined(c.inflation, "\n") + " \n" + "\f\n" + kAllocationHeading + "\n";
    EXPECT_EQ(s.screen().substr(0, screen.size()), screen);
    EXPECT_EQ(s.screen().find("Press Enter"), std::string::npos);

    // The copy has one more blank before the title than the screen, and no form feed at the start.
    // Between inflation and the allocation it has two further blank lines where the screen has its
    // form feed.
    const std::string copy = "Dec 1989            ECONOMETRIC MODELS\r\n \r\n" + joined(c.stocks, "\r\n") + " \r\n" +
                             joined(c.bonds, "\r\n") + " \r\n" + joined(c.bills, "\r\n") + " \r\n" +
                             joined(c.inflation, "\r\n") + " \r\n \r\n \r\n" + kAllocationHeading + "\r\n";
    const std::string file = dir.read("report.txt");
    EXPECT_EQ(file.substr(0, copy.size()), copy);
    EXPECT_TRUE(file.ends_with("\f\r\n"));
    // The first form feed found is the one in the closing three characters, so there is no other
    // in the file.
    EXPECT_EQ(file.find('\f'), file.size() - 3);
    expectResults(s.state, c);
  }
}

// A fall is printed as its size with "Lower": -0.3 % shows as 0 in the two-place field.
TEST(ForecastReport, APredictedFallPrintsLower) {
  struct Case {
    double index;
    std::string line;
  };
  // From 367.00 to 365.90 is a fall of about 0.3 %, from 450.00 to 435.06 one of about 3.3 %. The
  // first shows that the word follows the sign of the unrounded value, since the printed 0 has
  // none.
  const Case cases[] = {
      {367.0, "Predicted in 3 months:     365.90      0 % Lower"},
      {450.0, "Predicted in 3 months:     435.06      3 % Lower"},
  };
  for (const Case& c : cases) {
    TestSession s("\r\r\r");
    prepare(s, ReferenceData::kTrend);
    // Replaces the latest month alone; the earlier months keep the trend data, so the index now
    // stands above what the models predict.
    s.state.table.setValue(kSP500, 324, c.index);
    runForecast(s.state);
    // The line feeds on both sides make this a match of the whole line, not of a part of a longer
    // one.
    EXPECT_NE(s.screen().find("\n" + c.line + "\n"), std::string::npos) << c.index;
    EXPECT_LT(s.state.forecast.y(1), 0.0f);
  }
}

TEST(ForecastReport, RunsThatCannotBeEvaluatedAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    void (*change)(ObservationTable&);
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {"five years and a month of data",
       [](ObservationTable& t) {
         // Each series is cut by its own lag, so that all of them end as they normally would for
         // month 61: a lag of 2 months leaves 59 values. The shortage of months is then the sole
         // reason listed.
         for (SeriesId s = 1; s <= kSeriesCount; ++s) t.setCount(s, 61 - seriesInfo(s).lagMonths);
       },
       {"the models need 62 months of data, and the S&P 500 file holds 61 months."}},
      {"a month added to the S&P 500 alone",
       [](ObservationTable& t) {
         // Month 325 is January 1990, which becomes the month to forecast from. The other series
         // still end with December 1989 data, so each is named with the month it lacks; consumer
         // prices and unemployment are needed just up to November.
         t.setCount(kSP500, 325);
         t.setValue(kSP500, 325, 301.0);
       },
       {"PRIME RATE has no value for Jan 1990.", "90 DAY TREASURY BILL RATE has no value for Jan 1990.",
        "30 YEAR TREASURY BOND RATE has no value for Jan 1990.", "CONSUMER PRICE INDEX has no value for Nov 1989.",
        "PERCENT UNEMPLOYMENT has no value for Nov 1989.", "S&P 500 DIVIDEND % has no value for Jan 1990.",
        "S&P 500 P/E RATIO has no value for Jan 1990."}},
      {"consumer prices a month short", [](ObservationTable& t) { t.setCount(kCPI, 321); },
       {"CONSUMER PRICE INDEX has no value for Oct 1989."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A refusal has a single pause, and it keeps that pause even with the copy on, unlike a full
    // report.
    TestSession s("\r");
    prepare(s, ReferenceData::kConstant);
    c.change(s.state.table);
    s.channels.openChannel(ChannelTable::kReportChannel, "report.txt", ChannelMode::Output);
    s.state.output.copyOn = true;
    runForecast(s.state);
    s.channels.closeChannel(ChannelTable::kReportChannel);
    EXPECT_EQ(s.screen(), "\f\nNo forecast can be made:\n" + joined(c.reasons, "\n") + " \nPress Enter to return to menu.\n");
    // The refusal goes to the screen alone; the report file is created but stays empty.
    EXPECT_EQ(dir.read("report.txt"), "");
    EXPECT_EQ(s.state.forecast.y(1), 0.0f);
  }
}

// Values that make a divisor zero or a result overflow still give a whole report,
// the numbers shown in the overflow form of their fields.
TEST(ForecastReport, ZeroDivisorsAndOverflowsCompleteTheRun) {
  struct Case {
    SeriesId series;
    double value;
    std::string line;
  };
  // 1e-37 is not zero, but 35 divided by it already passes the largest float, about 3.4e38. The
  // infinite fall keeps its sign in the index field, while the percentage shows its size followed
  // by "Lower".
  const Case cases[] = {
      {kTBond, 0.0, "Predicted CPI inflation rate in 6 months is %INF  %"},
      {kSPPEM, 1e-37, "Predicted in 3 months:   %-INF      %INF  % Lower"},
  };
  for (const Case& c : cases) {
    // All three pauses are still expected: an infinite value must not cut the report short or skip
    // a prompt.
    TestSession s("\r\r\r");
    prepare(s, ReferenceData::kTrend);
    s.state.table.setValue(c.series, 324, c.value);
    runForecast(s.state);
    EXPECT_NE(s.screen().find("\n" + c.line + "\n"), std::string::npos) << s.screen();
    EXPECT_TRUE(s.screen().ends_with("Press Enter to return to menu.\n"));
    EXPECT_TRUE(s.terminal.allKeysUsed());
  }
}

}  // namespace
}  // namespace oxby
