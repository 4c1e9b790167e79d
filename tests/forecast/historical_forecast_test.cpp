/*
 * Drives the dialogue that asks for a past year and month and then prints the forecast as it stood
 * at that month. Scripted keys answer the questions, and the echoed screen is compared with the
 * expected dialogue. The tests also check that the S&P 500 month count is the same after the run
 * as before, whether a forecast was made or refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "forecast/forecast_report.h"
#include "forecast/historical_forecast.h"
#include "forecast/regression_models.h"
#include "support/reference_data.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::fillReferenceData;
using testing::ReferenceData;
using testing::TestSession;

// Answers the three pauses of the report that follows the dialogue.
const std::string kForecastPauses = "\r\r\r";

std::string monthList() {
  std::string text = "Which month do you want?\n";
  for (int j = 1; j <= 12; ++j) {
    std::string number = " " + std::to_string(j) + " ";
    // Pads the number to 14 characters so that the names line up: " 1 " gets 11 blanks and " 12 "
    // gets 10. Month names are indexed from 1.
    text += number + std::string(14 - number.size(), ' ') + std::string(kMonthNames[static_cast<std::size_t>(j)]) + "\n";
  }
  return text;
}

// A data set from January 1963 to the given month count.
void prepare(TestSession& s, int count) {
  s.state.calendar.startYear = 1963;
  fillReferenceData(s.state.table, ReferenceData::kTrend, count);
}

TEST(HistoricalForecast, YearsOutsideTheRangeAreAskedAgainThenTheMonthIsForecast) {
  TestSession s("1968\r1990\r1969\r1\r" + kForecastPauses);
  prepare(s, 324);
  runHistoricalForecast(s.state);
  const std::string range = "Forecasts are available for years 1969 to 1989 \nWhich year are you interested in? ";
  const std::string dialogue = "\f\n" + range + "1968\n 1968 is not available.\n" + range + "1990\n 1990 is not available.\n" +
                               range + "1969\n" + monthList() + "Please choose (1 to 12) 1\n" +
                               "\f\nJan 1969           ECONOMETRIC MODELS\n";
  EXPECT_EQ(s.screen().substr(0, dialogue.size()), dialogue);
  EXPECT_TRUE(s.terminal.allKeysUsed());
  EXPECT_EQ(s.state.table.count(kSP500), 324);
  // January 1969 is month 73, six years of 12 months plus one. The comparison starts at 4 because
  // the report turns y(1) to y(3) into percentages.
  const ForecastVector expected = evaluateModels(s.state.table, 73);
  for (int m = 4; m <= kModelCount; ++m) EXPECT_EQ(s.state.forecast.y(m), expected.y(m)) << m;
}

TEST(HistoricalForecast, TheCurrentMonthGivesTheSameForecastAsTheMenuChoice) {
  TestSession direct(kForecastPauses);
  prepare(direct, 324);
  runForecast(direct.state);

  // December 1989 is month 324, the last one in the table, so the screen after the dialogue must
  // equal that of a direct run.
  TestSession s("1989\r12\r" + kForecastPauses);
  prepare(s, 324);
  runHistoricalForecast(s.state);
  EXPECT_EQ(s.state.forecast.values, direct.state.forecast.values);
  EXPECT_TRUE(s.screen().ends_with(direct.screen()));
}

TEST(HistoricalForecast, AMonthAfterTheDataIsNotAvailableAndLeavesTheCount) {
  TestSession s("1990\r4\r0\r");
  // 327 months end in March 1990: the year is offered, but April would be month 328. The final 0
  // at the year question leaves without a report.
  prepare(s, 327);
  runHistoricalForecast(s.state);
  const std::string range = "Forecasts are available for years 1969 to 1990 \nWhich year are you interested in? ";
  EXPECT_EQ(s.screen(), "\f\n" + range + "1990\n" + monthList() + "Please choose (1 to 12) 4\n" +
                            "That month is not available yet.\n" + range + "0\n");
  EXPECT_EQ(s.state.table.count(kSP500), 327);
}

TEST(HistoricalForecast, AMonthOutsideOneToTwelveRepeatsOnlyThePrompt) {
  // At the month prompt 0 is just another refused answer, not a way out as it is for the year, and
  // text that is no number is treated alike.
  TestSession s("1980\r0\r13\rabc\r6\r" + kForecastPauses);
  prepare(s, 324);
  runHistoricalForecast(s.state);
  EXPECT_NE(s.screen().find(monthList() +
                            "Please choose (1 to 12) 0\nPlease choose (1 to 12) 13\n"
                            "Please choose (1 to 12) abc\nPlease choose (1 to 12) 6\n"
                            "\f\nJun 1980           ECONOMETRIC MODELS\n"),
            std::string::npos);
  EXPECT_EQ(s.state.table.count(kSP500), 324);
}

}  // namespace
}  // namespace oxby
