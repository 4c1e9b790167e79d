/*
 * Drives the monthly data entry dialogue with scripted keys, then checks the echoed screen, the
 * series table and the stored files. A test makes its TempDir, builds a TestSession from the keys,
 * fills two months of data and calls enterMonthlyData, or goes through run when the keys stop
 * midway. The screen is cut into pages at form feeds: page 0 is the title, pages 1 to 8 ask for
 * the series in order, and page 9 shows the new month with the closing menu.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "store/data_entry.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// The latest value of each series in the fixture: two months, both holding it.
constexpr double kLatest[kSeriesCount] = {300, 10, 8, 9, 130, 5, 3.5, 15};

// Replaces series `s` with `values`. Months in the table count from 1, so values[0] becomes month
// 1, and the count set at the end makes the last value the latest month.
void setSeries(AppState& state, SeriesId s, const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) state.table.setValue(s, static_cast<int>(i) + 1, values[i]);
  state.table.setCount(s, static_cast<int>(values.size()));
}

// Two months (Jan and Feb 1990) of every series.
void fillTwoMonths(AppState& state) {
  // Month 1 is January of the start year, so with two months filled the dialogue asks for month 3,
  // Mar 1990.
  state.calendar.startYear = 1990;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) setSeries(state, s, {kLatest[s - 1], kLatest[s - 1]});
}

// The keys that type the latest value again for series `from` to 8 (all plausible).
std::string sameValuesFrom(SeriesId from) {
  // Must stay in step with kLatest: a value equal to the month before lies inside the plausibility
  // window, so no Y or N has to be scripted for it.
  const char* typed[kSeriesCount] = {"300", "10", "8", "9", "130", "5", "3.5", "15"};
  std::string keys;
  // Series ids start at 1 and the array at 0; sameValuesFrom(7) gives "3.5\r15\r".
  for (SeriesId s = from; s <= kSeriesCount; ++s) keys += std::string(typed[s - 1]) + "\r";
  return keys;
}

// Runs the dialogue until it returns, or until the scripted keys run out.
void run(TestSession& s) {
  // Swallowing ProgramExit lets a test look at the screen and the table as they stood when the
  // keys ran out.
  try {
    enterMonthlyData(s.state);
  } catch (const ProgramExit&) {
  }
}

// The text between the n-th screen clear and the next one (n from 0).
std::string screenPage(const std::string& screen, int n) {
  // The screen must hold at least n + 1 clears. For "\fA\fB" and n = 1, start moves to 1, then to
  // 3; no further clear follows, so the rest, "B", is the page.
  std::size_t start = 0;
  for (int i = 0; i <= n; ++i) start = screen.find('\f', start) + 1;
  const std::size_t end = screen.find('\f', start);
  return screen.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool anyDataFile() {
  // The names are relative, so the current folder is searched.
  for (const char* name : {"SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM"}) {
    if (std::filesystem::exists(name)) return true;
  }
  return false;
}

TEST(MonthlyDataEntry, StoresOneMonthOfEverySeries) {
  TempDir dir;
  TestSession s(sameValuesFrom(1) + "1\r");
  fillTwoMonths(s.state);
  enterMonthlyData(s.state);

  // The title has a page of its own, which makes the page number of a series in the first round
  // equal to its id: 1 is the S&P 500, 5 the consumer prices.
  EXPECT_EQ(screenPage(s.screen(), 0), "\n     INPUT MONTHLY DATA AND STORE IT\n");
  // A short series lists from index 0, the month before its first, which reads 0.
  EXPECT_EQ(screenPage(s.screen(), 1),
            "\nDATE   S&P 500 CLOSE             \n"
            " \n"
            "Dec 1989        0.00\n"
            "Jan 1990      300.00\n"
            "Feb 1990      300.00\n"
            "Please input the S&P 500 Close for Mar 1990 \n"
            "? 300\n");
  EXPECT_EQ(screenPage(s.screen(), 5),
            "\nDATE   CONSUMER PRICE INDEX      \n"
            " \n"
            "Dec 1989        0.00\n"
            "Jan 1990      130.00\n"
            "Feb 1990      130.00\n"
            "Please input the Consumer Price Index for Mar 1990 \n"
            "? 130\n");
  EXPECT_EQ(screenPage(s.screen(), 9),
            "\n"
            "S&P 500 CLOSE                  300.00\n"
            "PRIME RATE                      10.00\n"
            "90 DAY TREASURY BILL RATE        8.00\n"
            "30 YEAR TREASURY BOND RATE       9.00\n"
            "CONSUMER PRICE INDEX           130.00\n"
            "PERCENT UNEMPLOYMENT             5.00\n"
            "S&P 500 DIVIDEND %               3.50\n"
            "S&P 500 P/E RATIO               15.00\n"
            " \n"
            "YOU HAVE 4 CHOICES.\n"
            " \n"
            "1) STORE THE NEW DATA AND RETURN TO MENU.\n"
            "2) ADD ANOTHER MONTH OF DATA.\n"
            "3) EXIT TO MENU WITHOUT STORING DATA.\n"
            "4) RE-ENTER DATA TO FIX AN ERROR ABOVE.\n"
            "Please choose 1 to 4? 1\n");
  EXPECT_TRUE(s.terminal.allKeysUsed());

  // The two fixture months and the new one, each right-aligned in nine columns with two decimals
  // and a CR LF end.
  EXPECT_EQ(dir.read("SP500"), "   300.00\r\n   300.00\r\n   300.00\r\n");
  EXPECT_EQ(dir.read("SPDIVM"), "     3.50\r\n     3.50\r\n     3.50\r\n");
  for (SeriesId id = 1; id <= kSeriesCount; ++id) EXPECT_EQ(s.state.table.count(id), 3);
}

TEST(MonthlyDataEntry, ListsThirteenMonthsOfALongSeries) {
  TempDir dir;
  TestSession s("");
  fillTwoMonths(s.state);
  std::vector<double> values;
  // Month i holds 280 + i, so a listed value tells its month: the list runs from month 18 (Jun
  // 1991, 298) to month 30 (Jun 1992, 310).
  for (int i = 1; i <= 30; ++i) values.push_back(280 + i);
  setSeries(s.state, kSP500, values);
  // With no keys scripted, the dialogue stops at its first question, and the page ends in a bare
  // "? ".
  run(s);
  EXPECT_EQ(screenPage(s.screen(), 1),
            "\nDATE   S&P 500 CLOSE             \n"
            " \n"
            "Jun 1991      298.00\n"
            "Jul 1991      299.00\n"
            "Aug 1991      300.00\n"
            "Sep 1991      301.00\n"
            "Oct 1991      302.00\n"
            "Nov 1991      303.00\n"
            "Dec 1991      304.00\n"
            "Jan 1992      305.00\n"
            "Feb 1992      306.00\n"
            "Mar 1992      307.00\n"
            "Apr 1992      308.00\n"
            "May 1992      309.00\n"
            "Jun 1992      310.00\n"
            "Please input the S&P 500 Close for Jul 1992 \n"
            "? ");
}

// Only values strictly inside 0.9 to 1.1 times the month before pass without a
// question; both ends ask.
TEST(MonthlyDataEntry, PlausibilityWindowIsOpenAtBothEnds) {
  struct Case {
    const char* typed;
    bool asks;
  };
  // The month before holds 300, so the window runs from 270 to 330. The cases sit on both ends and
  // 0.01 to either side of them.
  const Case cases[] = {{"270.01", false}, {"320", false}, {"329.99", false}, {"269.99", true},
                        {"330.01", true},  {"270", true},  {"330", true},     {"-5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir dir;
    // Y is scripted just where the question is due; the keys then run out at the second series,
    // which is why run is used.
    TestSession s(std::string(c.typed) + "\r" + (c.asks ? "Y\r" : ""));
    fillTwoMonths(s.state);
    run(s);
    const std::string page = screenPage(s.screen(), 1);
    EXPECT_EQ(page.find("Are you sure") != std::string::npos, c.asks);
    // Stored either way: without a question, or once confirmed.
    EXPECT_EQ(s.state.table.count(kSP500), 3);
    // The expected number is narrowed to float as well, since 270.01 has a different nearest value
    // in double than in single precision.
    EXPECT_EQ(s.state.table.value(kSP500, 3), static_cast<float>(std::stod(c.typed)));
    EXPECT_NE(page.find(std::string("? ") + c.typed + "\n"), std::string::npos);
  }
}

// "yes" and "Y " with a trailing blank repeat the Y or N question alone, while N goes back to the
// value. The refused 269.99 leaves no trace: month 3 ends up as 301.
TEST(MonthlyDataEntry, ConfirmationTakesOnlyTheOneLetterAnswers) {
  TempDir dir;
  TestSession s("269.99\ryes\rY \rN\r301\r");
  fillTwoMonths(s.state);
  run(s);
  EXPECT_TRUE(screenPage(s.screen(), 1)
                  .ends_with("Please input the S&P 500 Close for Mar 1990 \n"
                             "? 269.99\n"
                             "Are you sure    269.99 is correct?\n"
                             "Y OR N? yes\n"
                             "Y OR N? Y \n"
                             "Y OR N? N\n"
                             "Please input the S&P 500 Close for Mar 1990 \n"
                             "? 301\n"));
  EXPECT_EQ(s.state.table.value(kSP500, 3), 301.0f);
}

TEST(MonthlyDataEntry, NothingTypedAtTheFirstValueLeavesWithNothingChanged) {
  for (const char* typed : {"0", "", "abc"}) {
    SCOPED_TRACE(typed);
    TempDir dir;
    TestSession s(std::string(typed) + "\r");
    fillTwoMonths(s.state);
    // Called without run, so the dialogue has to return by itself; a ProgramExit would fail the
    // test.
    enterMonthlyData(s.state);
    // The screen ends at the echo, so neither a confirmation nor the closing menu follows.
    EXPECT_TRUE(s.screen().ends_with(std::string("? ") + typed + "\n"));
    for (SeriesId id = 1; id <= kSeriesCount; ++id) EXPECT_EQ(s.state.table.count(id), 2);
    EXPECT_FALSE(anyDataFile());
  }
}

TEST(MonthlyDataEntry, LaterZeroAndEmptySeriesAskForConfirmation) {
  TempDir dir;
  // Prime rate 0 (confirmed); the bill rate series is empty, so even 8 asks.
  TestSession s("300\r0\rY\r8\ry\r");
  fillTwoMonths(s.state);
  // With no months, the value before is index 0, which reads 0. The window from 0 to 0 holds no
  // number, so even a plausible 8 has to be confirmed.
  s.state.table.setCount(kTBill, 0);
  run(s);
  EXPECT_TRUE(screenPage(s.screen(), 2).ends_with("? 0\nAre you sure      0.00 is correct?\nY OR N? Y\n"));
  EXPECT_EQ(screenPage(s.screen(), 3),
            "\nDATE   90 DAY TREASURY BILL RATE \n"
            " \n"
            "Dec 1989        0.00\n"
            "Please input the 90 Day Treasury Bill Rate for Jan 1990 \n"
            "? 8\n"
            "Are you sure      8.00 is correct?\n"
            "Y OR N? y\n");
  // Each series grows from its own count: the prime rate gets month 3, while the emptied bill rate
  // gets month 1.
  EXPECT_EQ(s.state.table.count(kPrime), 3);
  EXPECT_EQ(s.state.table.value(kPrime, 3), 0.0f);
  EXPECT_EQ(s.state.table.count(kTBill), 1);
  EXPECT_EQ(s.state.table.value(kTBill, 1), 8.0f);
}

// Choice 3 drops what was entered since the dialogue began, not just the latest round. The second
// round starts on page 10, right after the first closing page, since the title is not shown again.
TEST(MonthlyDataEntry, AnotherMonthThenLeavingDropsBothMonths) {
  TempDir dir;
  TestSession s(sameValuesFrom(1) + "2\r" + sameValuesFrom(1) + "3\r");
  fillTwoMonths(s.state);
  enterMonthlyData(s.state);
  EXPECT_TRUE(s.terminal.allKeysUsed());
  for (SeriesId id = 1; id <= kSeriesCount; ++id) EXPECT_EQ(s.state.table.count(id), 2);
  EXPECT_FALSE(anyDataFile());
  // The second round asks for April.
  EXPECT_TRUE(screenPage(s.screen(), 10).starts_with(
            "\nDATE   S&P 500 CLOSE             \n"
            " \n"
            "Dec 1989        0.00\n"
            "Jan 1990      300.00\n"
            "Feb 1990      300.00\n"
            "Mar 1990      300.00\n"
            "Please input the S&P 500 Close for Apr 1990 \n"));
}

TEST(MonthlyDataEntry, AnotherMonthThenStoringKeepsBothMonths) {
  TempDir dir;
  TestSession s("301\r" + sameValuesFrom(2) + "2\r302.125\r" + sameValuesFrom(2) + "1\r");
  fillTwoMonths(s.state);
  enterMonthlyData(s.state);
  EXPECT_EQ(s.state.table.count(kSP500), 4);
  // Kept as typed in memory, two decimals in the file.
  EXPECT_EQ(s.state.table.value(kSP500, 4), 302.125f);
  // 302.125 is exact in binary and lies midway between two cents. The file shows 302.13, so a tie
  // is rounded up here, where rounding to even would give 302.12.
  EXPECT_EQ(dir.read("SP500"), "   300.00\r\n   300.00\r\n   301.00\r\n   302.13\r\n");
  EXPECT_EQ(dir.read("PRIME"), "    10.00\r\n    10.00\r\n    10.00\r\n    10.00\r\n");
}

// Choice 4 asks for all eight series again and overwrites month 3. Compared with the rejected 400,
// the window would be 360 to 440 and 305 would need a confirmation.
TEST(MonthlyDataEntry, ReenteringAMonthComparesWithTheMonthBeforeIt) {
  TempDir dir;
  // 400 needs a confirmation; re-entered as 305 it passes, compared with 300 again.
  TestSession s("400\rY\r" + sameValuesFrom(2) + "4\r305\r" + sameValuesFrom(2) + "1\r");
  fillTwoMonths(s.state);
  enterMonthlyData(s.state);
  const std::string reentered = screenPage(s.screen(), 10);
  EXPECT_TRUE(reentered.ends_with("Please input the S&P 500 Close for Mar 1990 \n? 305\n")) << reentered;
  // Three, not four: the re-entered month takes the place of the first attempt.
  EXPECT_EQ(s.state.table.count(kSP500), 3);
  EXPECT_EQ(dir.read("SP500"), "   300.00\r\n   300.00\r\n   305.00\r\n");
}

TEST(MonthlyDataEntry, ClosingMenuAsksAgainForAnythingElse) {
  TempDir dir;
  TestSession s(sameValuesFrom(1) + "5\r\r0.4\r99999\r-1\r3\r");
  fillTwoMonths(s.state);
  enterMonthlyData(s.state);
  // A refused choice repeats the prompt line alone, without showing the page again.
  EXPECT_TRUE(s.screen().ends_with(
      "Please choose 1 to 4? 5\n"
      "Please choose 1 to 4? \n"
      "Please choose 1 to 4? 0.4\n"
      "Please choose 1 to 4? 99999\n"
      "Please choose 1 to 4? -1\n"
      "Please choose 1 to 4? 3\n"));
  EXPECT_EQ(s.state.table.count(kSP500), 2);
}

TEST(MonthlyDataEntry, ValueBeyondSinglePrecisionIsAskedAgain) {
  TempDir dir;
  // Single precision ends near 3.4e38, so 1e39 is refused with either sign. The refusal comes in
  // place of the plausibility question, and the same month is asked again.
  TestSession s("1e39\r-1e39\r300\r");
  fillTwoMonths(s.state);
  run(s);
  EXPECT_TRUE(screenPage(s.screen(), 1)
                  .ends_with("? 1e39\n"
                             "THAT NUMBER IS TOO LARGE, TRY AGAIN.\n"
                             "Please input the S&P 500 Close for Mar 1990 \n"
                             "? -1e39\n"
                             "THAT NUMBER IS TOO LARGE, TRY AGAIN.\n"
                             "Please input the S&P 500 Close for Mar 1990 \n"
                             "? 300\n"));
  EXPECT_EQ(s.state.table.count(kSP500), 3);
}

TEST(MonthlyDataEntry, FullTableRefusesTheMonthBeforeAnyValue) {
  TempDir dir;
  TestSession s("\r");
  fillTwoMonths(s.state);
  // One full series is enough to refuse the month, though the others hold two. Setting the count
  // alone does, as no value is looked at.
  s.state.table.setCount(kSPPEM, 400);
  enterMonthlyData(s.state);
  // The whole screen is compared, which shows that no series page was opened; the scripted Enter
  // answers the last line.
  EXPECT_EQ(s.screen(),
            "\f\n     INPUT MONTHLY DATA AND STORE IT\n"
            "NO ROOM FOR ANOTHER MONTH: THE FILES HOLD 400 MONTHS.\n"
            "Press Enter to continue. \n");
  EXPECT_EQ(s.state.table.count(kSP500), 2);
  EXPECT_FALSE(anyDataFile());
}

TEST(MonthlyDataEntry, FullTableAfterAMonthReturnsToTheClosingMenu) {
  TempDir dir;
  // The first round fills month 400, choice 2 is refused, the lone Enter dismisses the message,
  // and 1 stores from the closing menu.
  TestSession s(sameValuesFrom(1) + "2\r\r1\r");
  fillTwoMonths(s.state);
  for (SeriesId id = 1; id <= kSeriesCount; ++id) {
    // 399 leaves room for exactly one month. Repeating the latest value keeps the typed values
    // plausible.
    std::vector<double> values(399, kLatest[id - 1]);
    setSeries(s.state, id, values);
  }
  enterMonthlyData(s.state);
  EXPECT_TRUE(s.terminal.allKeysUsed());
  // After the message the closing page is drawn anew with the month just entered, so that month
  // can still be stored.
  EXPECT_NE(s.screen().find("Please choose 1 to 4? 2\n"
                            "NO ROOM FOR ANOTHER MONTH: THE FILES HOLD 400 MONTHS.\n"
                            "Press Enter to continue. \n"
                            "\f\nS&P 500 CLOSE                  300.00\n"),
            std::string::npos);
  for (SeriesId id = 1; id <= kSeriesCount; ++id) EXPECT_EQ(s.state.table.count(id), 400);
  std::string expected;
  for (int i = 0; i < 400; ++i) expected += "   300.00\r\n";
  EXPECT_EQ(dir.read("SP500"), expected);
}

}  // namespace
}  // namespace oxby
