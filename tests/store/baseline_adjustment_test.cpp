/*
 * Drives adjustBaseline with scripted keys: a menu choice, a number from the old index, its
 * equivalent in the new one, and Enter at the closing pause. The routine multiplies the chosen
 * series by new over old in single precision, updates the table and writes that series' file. Each
 * test fills the table, runs the routine once and compares screen, table and files. An adjustment
 * is applied whole or not at all, so the refused cases check that values are unchanged and that no
 * file was written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "store/baseline_adjustment.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// The first value becomes month 1, since the table counts months from 1. Entries past the new
// count are not cleared.
void setSeries(AppState& state, SeriesId s, const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) state.table.setValue(s, static_cast<int>(i) + 1, values[i]);
  state.table.setCount(s, static_cast<int>(values.size()));
}

// Consumer prices from January 1963: 300, 303, ... 357 (twenty months).
void fillPrices(AppState& state) {
  // The twenty months run to August 1964. All prices are multiples of 3, so going from 300 to 100
  // gives the whole numbers 100 to 119. The stock index gets just two months, to exercise short
  // listings.
  state.calendar.startYear = 1963;
  std::vector<double> values;
  for (int i = 0; i < 20; ++i) values.push_back(300 + 3 * i);
  setSeries(state, kCPI, values);
  setSeries(state, kSP500, {250.5, 300.25});
}

// The text stops at the prompt with no line end, so the echoed answer follows directly, as in
// kMenu + "3\n".
const char* const kMenu =
    "\f\n"
    "     This routine allows you to adjust all\n"
    "numbers in a data file to a new baseline.\n"
    "It should be used to correct for possible\n"
    "changes in the way data is reported.  If\n"
    "Consumer prices change base year, or if\n"
    "the S&P 500 index is changed by a factor\n"
    "of ten or discontinued and you need to\n"
    "use another stock index, this routine will\n"
    "adjust the old numbers to match the new.\n"
    " \n"
    "1) EXIT NOW\n"
    "2) ADJUST STOCK INDEX\n"
    "3) ADJUST CONSUMER PRICES\n"
    "Please choose 1,2, or 3? ";

// Appears between the listing of the old values and the first question.
const char* const kExplanation =
    " \n"
    "     You will enter a number from the old\n"
    "index and a number from the new index.  All\n"
    "numbers in the file will be changed by a \n"
    "multiplier.\n"
    " \n";

// The listing before the change covers the last seven months, index 14 to 20; the one after it
// covers thirteen, index 8 to 20. The last Enter in the keys answers the closing pause.
TEST(BaselineAdjustment, RebasesConsumerPricesAndShowsTheNewValues) {
  TempDir dir;
  TestSession s("3\r300\r100\r\r");
  fillPrices(s.state);
  adjustBaseline(s.state);
  EXPECT_EQ(s.screen(), std::string(kMenu) + "3\n" +
                            "\f\n"
                            "CONSUMER PRICE INDEX      \n"
                            " \n"
                            "Feb 1964    339.00\n"
                            "Mar 1964    342.00\n"
                            "Apr 1964    345.00\n"
                            "May 1964    348.00\n"
                            "Jun 1964    351.00\n"
                            "Jul 1964    354.00\n"
                            "Aug 1964    357.00\n" +
                            kExplanation +
                            "Please enter a number from the old index. 300\n"
                            "Please enter the equivalent new number.   100\n"
                            "\f\n"
                            "CONSUMER PRICE INDEX      \n"
                            "Aug 1963    107.00\n"
                            "Sep 1963    108.00\n"
                            "Oct 1963    109.00\n"
                            "Nov 1963    110.00\n"
                            "Dec 1963    111.00\n"
                            "Jan 1964    112.00\n"
                            "Feb 1964    113.00\n"
                            "Mar 1964    114.00\n"
                            "Apr 1964    115.00\n"
                            "May 1964    116.00\n"
                            "Jun 1964    117.00\n"
                            "Jul 1964    118.00\n"
                            "Aug 1964    119.00\n"
                            " \n"
                            "     Please check these numbers.  If you need\n"
                            "to fix the last ones, use EDIT.  If they are\n"
                            "all wrong, write down one for which you know\n"
                            "the right number and use this routine again.\n"
                            "Press Enter to continue. \n");
  // The single-precision third brings 300 and 330 to exactly 100 and 110.
  EXPECT_EQ(s.state.table.value(kCPI, 1), 100.0f);
  EXPECT_EQ(s.state.table.value(kCPI, 11), 110.0f);
  EXPECT_EQ(s.state.table.count(kCPI), 20);
  // Three blanks pad each six-character number to the nine characters of a stored value.
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "   " + std::to_string(100 + i) + ".00\r\n";
  EXPECT_EQ(dir.read("CPI"), expected);
  // Only the file of the chosen series is written.
  EXPECT_FALSE(std::filesystem::exists("SP500"));
}

// A third is inexact in single precision, and the multiplier is that single value:
// 49153.6 (stored as 49153.6015625) times it is 16384.534342..., which rounds to the
// single 16384.53515625 and is written as 16384.54. Worked out apart from the
// program; the double third would give 16384.533203125, written as 16384.53.
TEST(BaselineAdjustment, MultiplierIsTheSinglePrecisionRatio) {
  TempDir dir;
  TestSession s("2\r300\r100\r\r");
  fillPrices(s.state);
  setSeries(s.state, kSP500, {49153.6, 300.0});
  adjustBaseline(s.state);
  EXPECT_EQ(s.state.table.value(kSP500, 1), 16384.53515625f);
  // The inexact third leaves no trace here: 300 times it is about 100.000003, which is nearer to
  // 100 than to the next single-precision value.
  EXPECT_EQ(s.state.table.value(kSP500, 2), 100.0f);
  EXPECT_EQ(dir.read("SP500"), " 16384.54\r\n   100.00\r\n");
}

// 1000 over 100 gives a multiplier of 10, which is exact, so 250.5 becomes 2505 and 300.25 becomes
// 3002.5 without rounding.
TEST(BaselineAdjustment, RescalesTheStockIndexByTen) {
  TempDir dir;
  TestSession s("2\r100\r1000\r\r");
  fillPrices(s.state);
  adjustBaseline(s.state);
  EXPECT_EQ(s.state.table.value(kSP500, 1), 2505.0f);
  EXPECT_EQ(s.state.table.value(kSP500, 2), 3002.5f);
  EXPECT_EQ(s.state.table.count(kSP500), 2);
  EXPECT_EQ(dir.read("SP500"), "  2505.00\r\n  3002.50\r\n");
  // Consumer prices must not be touched when the stock index is the one adjusted.
  EXPECT_EQ(s.state.table.value(kCPI, 1), 300.0f);
  // Short listings start at index 0, the month before the first.
  EXPECT_NE(s.screen().find("\f\nS&P 500 CLOSE             \n \nDec 1962      0.00\nJan 1963    250.50\nFeb 1963    300.25\n \n"),
            std::string::npos);
  // With two months, going back 12 from the last would start at -10, so the listing is held at
  // index 0. That entry is no observation and shows 0.00 both before and after the change.
  EXPECT_NE(s.screen().find("\f\nS&P 500 CLOSE             \nDec 1962      0.00\nJan 1963   2505.00\nFeb 1963   3002.50\n \n"),
            std::string::npos);
}

// The menu is not asked again: a number out of range, Enter alone or text leaves just as the
// menu's own choice 1 does. One answer is therefore all the keys hold, and the screen must end
// right after its echo.
TEST(BaselineAdjustment, AnyOtherChoiceLeavesAtOnce) {
  for (const char* typed : {"4", "1", "0", "-2", "", "abc", "99999"}) {
    SCOPED_TRACE(typed);
    TempDir dir;
    TestSession s(std::string(typed) + "\r");
    fillPrices(s.state);
    adjustBaseline(s.state);
    EXPECT_EQ(s.screen(), std::string(kMenu) + typed + "\n");
    EXPECT_FALSE(std::filesystem::exists("CPI"));
  }
}

// Equal numbers give a multiplier of 1, an old number of zero cannot be divided by, a new zero
// would wipe out the series, and a negative one would turn its signs. The last case is Enter
// alone.
TEST(BaselineAdjustment, UnusableNumbersChangeNothing) {
  struct Case {
    const char* oldNumber;
    const char* newNumber;
  };
  const Case cases[] = {{"300", "300"}, {"0", "100"}, {"300", "0"}, {"-300", "100"}, {"300", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.oldNumber) + " / " + c.newNumber);
    TempDir dir;
    TestSession s(std::string("3\r") + c.oldNumber + "\r" + c.newNumber + "\r");
    fillPrices(s.state);
    adjustBaseline(s.state);
    // Both questions are asked even when the first answer is already unusable. The routine then
    // returns with no message and no pause, which is why the keys have no extra Enter.
    EXPECT_TRUE(s.screen().ends_with(std::string("Please enter the equivalent new number.   ") + c.newNumber + "\n"));
    EXPECT_EQ(s.state.table.value(kCPI, 1), 300.0f);
    EXPECT_FALSE(std::filesystem::exists("CPI"));
  }
}

// Single precision ends near 3.4e38. In the first case the multiplier is 10 and 3e38 would become
// 3e39; in the second the multiplier itself would be 1e30 / 1e-30 = 1e60.
TEST(BaselineAdjustment, RescalingPastSinglePrecisionChangesNothing) {
  struct Case {
    const char* keys;
  };
  // A value that would overflow, and a multiplier that would.
  const Case cases[] = {{"2\r100\r1000\r\r"}, {"3\r1e-30\r1e30\r\r"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    TestSession s(c.keys);
    fillPrices(s.state);
    // Set in both cases but it matters only in the first, as the second adjusts consumer prices.
    s.state.table.setValue(kSP500, 2, 3e38);
    adjustBaseline(s.state);
    EXPECT_TRUE(s.screen().ends_with("THE NEW NUMBERS WOULD BE OUT OF RANGE, NOTHING WAS CHANGED.\n"
                                     "Press Enter to continue. \n"));
    // Month 1 alone would have fitted, as 2505. Finding 250.5 shows that no value is stored before
    // all of them are known to fit.
    EXPECT_EQ(s.state.table.value(kSP500, 1), 250.5f);
    EXPECT_EQ(s.state.table.value(kCPI, 1), 300.0f);
    EXPECT_FALSE(std::filesystem::exists("SP500"));
    EXPECT_FALSE(std::filesystem::exists("CPI"));
  }
}

// An adjustment that would store a value that is not zero as 0.00 loses the series
// for good, so it is refused whole; a value that is zero already may stay zero.
TEST(BaselineAdjustment, ValuesShrunkToZeroChangeNothing) {
  struct Case {
    const char* keys;
    double third;  // consumer prices of March 1963
    bool refused;
  };
  // What counts is the value as written with two decimals: 0.04 times 0.1 is 0.004 and would be
  // written as 0.00, while 0.06 gives 0.006, written as 0.01.
  const Case cases[] = {
      {"3\r330.21\r0.00001\r\r", 306, true},  // every value to 0.00
      {"3\r330.21\r1e-40\r\r", 306, true},    // a multiplier of less than a float's smallest step
      {"3\r100\r10\r\r", 0.04, true},         // one small value to 0.004
      {"3\r100\r10\r\r", 0.06, false},        // 0.006 is still a cent
      {"3\r100\r10\r\r", 0, false},           // zero stays zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " with " + std::to_string(c.third));
    TempDir dir;
    TestSession s(c.keys);
    fillPrices(s.state);
    // Replaces one price out of twenty, so in the later cases this value alone decides the
    // outcome. 306 is what fillPrices had put there already.
    s.state.table.setValue(kCPI, 3, c.third);
    adjustBaseline(s.state);
    const bool refusedOnScreen = s.screen().ends_with(
        "THE NEW NUMBERS WOULD BE OUT OF RANGE, NOTHING WAS CHANGED.\n"
        "Press Enter to continue. \n");
    // Screen, file and table must tell the same story: a refusal shows the message, writes no file
    // and keeps 300, while an accepted change writes the file and turns 300 into 30.
    EXPECT_EQ(refusedOnScreen, c.refused);
    EXPECT_EQ(std::filesystem::exists("CPI"), !c.refused);
    EXPECT_EQ(s.state.table.value(kCPI, 1), c.refused ? 300.0f : 30.0f);
  }
}

// 1e39 is past the single-precision limit, so the same question comes again at once and takes the
// next answer, 300.
TEST(BaselineAdjustment, TypedNumberBeyondSinglePrecisionIsAskedAgain) {
  TempDir dir;
  TestSession s("3\r1e39\r300\r100\r\r");
  fillPrices(s.state);
  adjustBaseline(s.state);
  EXPECT_NE(s.screen().find("Please enter a number from the old index. 1e39\n"
                            "THAT NUMBER IS TOO LARGE, TRY AGAIN.\n"
                            "Please enter a number from the old index. 300\n"
                            "Please enter the equivalent new number.   100\n"),
            std::string::npos);
  // 357 divided by 3 is 119, so the multiplier came from the second answer and not from the
  // rejected one.
  EXPECT_EQ(s.state.table.value(kCPI, 20), 119.0f);
}

}  // namespace
}  // namespace oxby
