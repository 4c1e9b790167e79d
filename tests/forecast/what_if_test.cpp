/*
 * Drives the what-if routine from a fixed string of keys and checks the screen, the forecast and
 * the observation table afterwards. Each test gives the session its keys first, fills the table
 * with prepare, then calls runWhatIf. The keys must follow the order of the prompts: the month
 * count, eight entries per added month, then the pauses of the forecast. The added months may show
 * in the forecast but must be gone from the table once the routine returns.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "forecast/regression_models.h"
#include "forecast/what_if.h"
#include "support/reference_data.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::fillReferenceData;
using testing::ReferenceData;
using testing::TempDir;
using testing::TestSession;

// Ends right after the question, without a newline, because the tests append the echoed answer to
// it.
const std::string kIntro =
    "\f\n"
    "     This is the WHAT IF routine.  It allows you to\n"
    "test the forecasts with new data or imaginary data.\n"
    "The numbers will not be stored in the database, so\n"
    "you are free to enter bizarre numbers or check the\n"
    "effect of a market crash.  Don't forget to adjust\n"
    "P/E and dividends, not just S&P 500.\n"
    " \n"
    "HOW MANY MONTHS OF DATA DO YOU WANT TO ADD? ";

const std::string kPrompt = "Please enter the next value. ";

// The search resumes one character past each match, so overlapping matches would count separately;
// kPrompt cannot overlap itself.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Keys for the three pauses of a forecast run shown on the screen only.
const std::string kForecastPauses = "\r\r\r";

// With 1963 as the start year, month 324 is the last of 27 full years, hence the Dec 1989 headings
// below.
void prepare(TestSession& s, ReferenceData set, int n) {
  s.state.calendar.startYear = 1963;
  fillReferenceData(s.state.table, set, n);
}

// No keys are supplied for pauses, since these answers end the routine before any listing or
// forecast.
TEST(WhatIf, NoMonthsAskedForReturnsRightAfterThePrompt) {
  for (const std::string answer : {"", "0", "text"}) {
    TestSession s(answer + "\r");
    prepare(s, ReferenceData::kTrend, 324);
    const ObservationTable before = s.state.table;
    runWhatIf(s.state);
    EXPECT_EQ(s.screen(), kIntro + answer + "\n") << answer;
    EXPECT_EQ(s.state.table.count(kSP500), before.count(kSP500));
  }
}

// 0.4 rounds to no added months but is not zero, so unlike "0" it still leads to the listing and a
// forecast at the current month.
TEST(WhatIf, ListsTheLatestValuesOfEverySeriesBeforeAsking) {
  TestSession s("0.4\r" + kForecastPauses);
  prepare(s, ReferenceData::kTrend, 324);
  runWhatIf(s.state);
  // Consumer prices and unemployment show their own latest month, two months older.
  const std::string listing = kIntro + "0.4\n \nHere are the numbers from last month.\n \n" +
                              "S&P 500 CLOSE                 300.00\n"
                              "PRIME RATE                     10.00\n"
                              "90 DAY TREASURY BILL RATE       6.00\n"
                              "30 YEAR TREASURY BOND RATE      8.00\n"
                              "CONSUMER PRICE INDEX          119.00\n"
                              "PERCENT UNEMPLOYMENT            6.06\n"
                              "S&P 500 DIVIDEND %              4.00\n"
                              "S&P 500 P/E RATIO              16.00\n"
                              " \n"
                              "\f\nDec 1989           ECONOMETRIC MODELS\n";
  // Only the start is compared, as the forecast itself follows the heading. A shorter screen fails
  // the comparison, since substr stops at its end.
  EXPECT_EQ(s.screen().substr(0, listing.size()), listing);
}

// The typed count is rounded to the nearest whole number, halves to the even one; each
// added month asks for all eight series, and the forecast is made at the last one.
TEST(WhatIf, AddsTheRoundedNumberOfMonthsAndRestoresTheTable) {
  struct Case {
    std::string answer;
    int months;
    std::string heading;
  };
  // From month 324, 2.5 gives 2 months and ends at Feb 1990, while 3.5 gives 4 and ends at Apr
  // 1990. A negative count adds nothing but still forecasts.
  const Case cases[] = {
      {"0.4", 0, "Dec 1989"}, {"2.5", 2, "Feb 1990"}, {"3.5", 4, "Apr 1990"}, {"-3", 0, "Dec 1989"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string keys = c.answer + "\r";
    // One Enter per series and month: 3.5 needs 32 of them.
    for (int i = 0; i < 8 * c.months; ++i) keys += "\r";
    TestSession s(keys + kForecastPauses);
    prepare(s, ReferenceData::kTrend, 324);
    const ObservationTable before = s.state.table;
    runWhatIf(s.state);
    EXPECT_EQ(occurrences(s.screen(), kPrompt), static_cast<std::size_t>(8 * c.months));
    EXPECT_NE(s.screen().find("\f\n" + c.heading + "           ECONOMETRIC MODELS\n"), std::string::npos);
    EXPECT_TRUE(s.terminal.allKeysUsed());
    for (SeriesId series = 1; series <= kSeriesCount; ++series) {
      EXPECT_EQ(s.state.table.count(series), before.count(series));
      // Equal counts alone would miss a value left in a slot above the count.
      EXPECT_EQ(s.state.table.slots(series), before.slots(series));
    }
  }
}

// Enter alone repeats each series' last value; a typed value is used as typed.
// Nothing reaches the series files.
TEST(WhatIf, EnterRepeatsTheLastMonthAndTypedValuesAreUsed) {
  // Becomes the current folder and outlives both sessions, so a file written by either would show
  // in the final check.
  TempDir dir;
  {
    TestSession s("1\r\r\r\r\r\r\r\r\r" + kForecastPauses);
    prepare(s, ReferenceData::kConstant, 324);
    runWhatIf(s.state);
    EXPECT_NE(s.screen().find("\f\nJan 1990           ECONOMETRIC MODELS\n"), std::string::npos);
    // The first three results are kept as percentage changes, so the model's 1.03295958 appears
    // here as 3.29595804; the other nine are unscaled.
    const float constant[] = {3.29595804f, 7.4395299f,  21.9960575f, 0.975904763f, 0.965781152f, 0.918083966f,
                              0.95436877f, 0.912514567f, 0.919957638f, 1.00278282f, 1.00439644f, 1.01127636f};
    for (int m = 1; m <= kModelCount; ++m) EXPECT_EQ(s.state.forecast.y(m), constant[m - 1]) << m;
  }
  {
    // A crash of the index alone: the forecast is the one for the changed month.
    TestSession s("1\r250\r\r\r\r\r\r\r\r" + kForecastPauses);
    prepare(s, ReferenceData::kConstant, 324);
    runWhatIf(s.state);
    ObservationTable expected;
    fillReferenceData(expected, ReferenceData::kConstant, 325);
    expected.setValue(kSP500, 325, 250.0);
    // Y(4) is stored unscaled, so it can be compared directly with the model's own result.
    EXPECT_EQ(s.state.forecast.y(4), evaluateModels(expected, 325).y(4));
    EXPECT_NE(s.screen().find("The S&P 500 index now is   250.00\n"), std::string::npos);
    // The trial month's slot must be back to 0, not merely hidden by the count.
    EXPECT_EQ(s.state.table.value(kSP500, 325), 0.0f);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// From 395 months, 6 more would make 401, one past the limit of 400.
TEST(WhatIf, MoreMonthsThanTheTableHoldsAreRefused) {
  for (const std::string answer : {"6", "1E9"}) {
    SCOPED_TRACE(answer);
    TestSession s(answer + "\r\r");
    prepare(s, ReferenceData::kConstant, 395);
    runWhatIf(s.state);
    EXPECT_TRUE(s.screen().ends_with(" \nThe data files hold 400 months: only 5 more months fit.\n"
                                     "Press Enter to return to menu.\n"));
    // The refusal comes before any value is asked for.
    EXPECT_EQ(s.screen().find(kPrompt), std::string::npos);
    EXPECT_EQ(s.state.table.count(kSP500), 395);
    EXPECT_EQ(s.state.table.count(kCPI), 393);
  }
  // Exactly the room left is accepted.
  TestSession s("5\r" + std::string(40, '\r') + kForecastPauses);
  // The 40 Enters are 5 months of eight series, which reach month 400, the last one the models can
  // evaluate.
  prepare(s, ReferenceData::kConstant, 395);
  runWhatIf(s.state);
  EXPECT_NE(s.screen().find("ECONOMETRIC MODELS"), std::string::npos);
  EXPECT_EQ(s.state.table.count(kSP500), 395);
}

}  // namespace
}  // namespace oxby
