/*
 * Runs the monthly-data editor on scripted keystrokes and checks the screen text, the table in
 * memory and the file left on disk. A test makes a temporary folder, which becomes the current
 * one, then a session holding the keys, then fills every series in memory and calls the editor.
 * Each answer in the keys ends with \r. The fixture writes no files, so a file found afterwards
 * was written by the editor. If the keys run out before the user quits, the editor ends with
 * ProgramExit instead of returning.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/run_time_error.h"
#include "store/series_editor.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// Every series with `count` months from January 1963; month i holds i + 0.25.
void fillSeries(AppState& state, int count) {
  // The start year fixes the dates in the expected screens: 300 months are 25 full years, so month
  // 300 is December 1987 and month 301 is January 1988.
  state.calendar.startYear = 1963;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    for (int i = 1; i <= count; ++i) state.table.setValue(s, i, i + 0.25);
    state.table.setCount(s, count);
  }
}

// The file saveSeries writes for months 1 to `count` of the fixture.
std::string fixtureFile(int count) {
  // Values are right-aligned in nine columns: month 7 gives "7.25", four characters, so five
  // spaces go before it. The subtraction is unsigned, so a value must not be longer than nine
  // characters.
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    std::string v = std::to_string(i) + ".25";
    bytes += std::string(9 - v.size(), ' ') + v + "\r\n";
  }
  return bytes;
}

// Counts overlapping matches too, because the search resumes one character after the last hit.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// The form feed at the start marks a cleared screen, so counting form feeds counts redraws. Titles
// are padded to 26 columns, and the trailing blanks are part of what is compared.
const char* const kSeriesList =
    "\f\n"
    "EDIT FILES OF MONTHLY DATA\n"
    " \n"
    "CHOOSE A FILE TO EDIT.  ENTER 0 TO EXIT NOW.\n"
    " \n"
    " 1  S&P 500 CLOSE             \n"
    " 2  PRIME RATE                \n"
    " 3  90 DAY TREASURY BILL RATE \n"
    " 4  30 YEAR TREASURY BOND RATE\n"
    " 5  CONSUMER PRICE INDEX      \n"
    " 6  PERCENT UNEMPLOYMENT      \n"
    " 7  S&P 500 DIVIDEND %        \n"
    " 8  S&P 500 P/E RATIO         \n"
    " \n";

// The list shows the last 13 observations and then the empty month that may be added: with 300
// months it runs from 300 - 12 = 288 to 301.
const char* const kPrimeScreenAt300 =
    "\f\n"
    "PRIME RATE                \n"
    " \n"
    " #      Date        Value\n"
    "288   Dec  1986     288.25\n"
    "289   Jan  1987     289.25\n"
    "290   Feb  1987     290.25\n"
    "291   Mar  1987     291.25\n"
    "292   Apr  1987     292.25\n"
    "293   May  1987     293.25\n"
    "294   Jun  1987     294.25\n"
    "295   Jul  1987     295.25\n"
    "296   Aug  1987     296.25\n"
    "297   Sep  1987     297.25\n"
    "298   Oct  1987     298.25\n"
    "299   Nov  1987     299.25\n"
    "300   Dec  1987     300.25\n"
    "301   Jan  1988   no data yet\n"
    " \n";

// Months cannot be skipped: after 300 only 301 may be added, so 302 is refused and the prompt
// comes again without a redraw. A negative number quits like 0, and since no observation was
// picked, no file appears.
TEST(SeriesEditor, RefusesAnObservationPastTheNextMonthAndQuitsWithoutSaving) {
  TempDir dir;
  TestSession s("2\r302\r-1\r");
  fillSeries(s.state, 300);
  editSeries(s.state);
  EXPECT_EQ(s.screen(), std::string(kSeriesList) + "1 TO 8? 2\n" + kPrimeScreenAt300 +
                            "ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT 302\n"
                            "# MUST BE 301 OR LESS.\n"
                            "ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT -1\n");
  EXPECT_EQ(s.state.table.count(kPrime), 300);
  EXPECT_FALSE(std::filesystem::exists("PRIME"));
}

// The month being added is shown as 0.00 before its value is typed. An accepted value redraws the
// screen, and the empty answer at the end of the keys quits and saves.
TEST(SeriesEditor, AppendsTheMonthAfterTheLast) {
  TempDir dir;
  TestSession s("2\r301\r412.5\r\r");
  fillSeries(s.state, 300);
  editSeries(s.state);
  EXPECT_NE(s.screen().find("ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT 301\n"
                            " 301       0.00\n"
                            "ENTER THE NEW VALUE. 412.5\n"
                            "\f\n"),
            std::string::npos);
  // The list moves along with the new count, so 302 is now the month open for adding.
  EXPECT_NE(s.screen().find("300   Dec  1987     300.25\n"
                            "301   Jan  1988     412.50\n"
                            "302   Feb  1988   no data yet\n"),
            std::string::npos);
  EXPECT_EQ(s.state.table.count(kPrime), 301);
  EXPECT_EQ(dir.read("PRIME"), fixtureFile(300) + "   412.50\r\n");
}

// A zero for the month after the last appends nothing, yet the pick alone marks the
// series as changed; so does typing a value again unchanged.
TEST(SeriesEditor, PickingAnObservationRewritesTheFileEvenWithoutAChange) {
  struct Case {
    const char* keys;
    int count;
  };
  // In the first case 301 is picked and given 0, so the count stays 300; in the second, month 150
  // gets the 150.25 it already holds. The last 0 in both answers the observation prompt and quits.
  const Case cases[] = {{"2\r301\r0\r0\r", 300}, {"2\r150\r150.25\r0\r", 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    TestSession s(c.keys);
    fillSeries(s.state, 300);
    editSeries(s.state);
    EXPECT_EQ(s.state.table.count(kPrime), c.count);
    EXPECT_EQ(dir.read("PRIME"), fixtureFile(300));
    // Only the series that was picked is written, though all of them are filled in memory.
    EXPECT_FALSE(std::filesystem::exists("SP500"));
  }
}

// Deleting from the middle would shift the date of every later month. A zero for 299 is therefore
// refused while 300 exists, and the value is asked for again; the zero for 300 is accepted and
// leaves 299 months.
TEST(SeriesEditor, ZeroDeletesOnlyTheLastObservation) {
  TempDir dir;
  TestSession s("2\r299\r0\r299.5\r300\r0\r\r");
  fillSeries(s.state, 300);
  editSeries(s.state);
  EXPECT_NE(s.screen().find("ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT 299\n"
                            " 299     299.25\n"
                            "ENTER THE NEW VALUE. 0\n"
                            "ZERO IS ONLY ALLOWED TO DELETE THE LAST OBSERVATION.\n"
                            "ENTER THE NEW VALUE. 299.5\n"),
            std::string::npos);
  EXPECT_EQ(s.state.table.count(kPrime), 299);
  EXPECT_EQ(s.state.table.value(kPrime, 299), 299.5f);
  std::string expected = fixtureFile(298) + "   299.50\r\n";
  EXPECT_EQ(dir.read("PRIME"), expected);
}

// 1e39 is above the largest float, about 3.4e38, so the table could not hold it. A refusal stays
// on the same observation, and the 7 that follows still goes to month 100. Refused negatives are
// echoed as numbers, not as typed, which is why -0.5 shows as -.5.
TEST(SeriesEditor, RefusedValuesAreAskedAgainAndNeverStored) {
  TempDir dir;
  TestSession s("2\r100\r-5\r1e39\r-0.5\r7\r\r");
  fillSeries(s.state, 300);
  editSeries(s.state);
  EXPECT_NE(s.screen().find("ENTER THE NEW VALUE. -5\n"
                            "-5  NEGATIVE NUMBERS NOT ALLOWED, TRY AGAIN.\n"
                            "ENTER THE NEW VALUE. 1e39\n"
                            "THAT NUMBER IS TOO LARGE, TRY AGAIN.\n"
                            "ENTER THE NEW VALUE. -0.5\n"
                            "-.5  NEGATIVE NUMBERS NOT ALLOWED, TRY AGAIN.\n"
                            "ENTER THE NEW VALUE. 7\n"),
            std::string::npos);
  EXPECT_EQ(s.state.table.value(kPrime, 100), 7.0f);
  EXPECT_EQ(s.state.table.count(kPrime), 300);
}

TEST(SeriesEditor, SeriesPromptRoundsToTheNearestSeries) {
  struct Case {
    const char* keys;
    SeriesId chosen;  // 0: the editor is left without a series
  };
  // The range is checked before rounding: 8.5 is refused and 7.6 then picks series 8, while 0.4
  // and 0.5 are refused instead of becoming the 0 that exits. A half goes to the even number, so
  // 2.5 picks series 2. An empty answer and letters count as 0.
  const Case cases[] = {
      {"8.5\r7.6\r", kSPPEM}, {"2.5\r", kPrime},    {"2.4\r", kPrime}, {"-1\r1e39\r0.4\r0.5\r3\r", kTBill},
      {"0\r", 0},             {"\r", 0},            {"abc\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    TestSession s(c.keys);
    fillSeries(s.state, 300);
    bool returned = true;
    try {
      editSeries(s.state);
    } catch (const ProgramExit&) {
      returned = false;  // the keys ran out at the observation prompt
    }
    EXPECT_EQ(returned, c.chosen == 0);
    // Every refused answer repeats the prompt, with no redraw.
    const std::string keys = c.keys;
    EXPECT_EQ(countOf(s.screen(), "1 TO 8? "), countOf(keys, "\r"));
    // One form feed belongs to the menu and a second to the list of the chosen series.
    EXPECT_EQ(countOf(s.screen(), "\f"), c.chosen == 0 ? 1u : 2u);
    if (c.chosen != 0) {
      EXPECT_NE(s.screen().find("\f\n" + std::string(seriesInfo(c.chosen).reportTitle) + "\n \n #      Date"),
                std::string::npos);
    }
  }
}

// With two months the list would start at 2 - 12, below the table, so it starts at 0 instead:
// December 1962, shown as 0.00.
TEST(SeriesEditor, ShortSeriesListsFromTheMonthBeforeTheFirst) {
  TempDir dir;
  TestSession s("5\r");
  fillSeries(s.state, 2);
  // A value too wide for its column shows in the overflow form.
  s.state.table.setValue(kCPI, 2, 12345678);
  EXPECT_THROW(editSeries(s.state), ProgramExit);
  EXPECT_TRUE(s.screen().ends_with("\f\n"
                                   "CONSUMER PRICE INDEX      \n"
                                   " \n"
                                   " #      Date        Value\n"
                                   "  0   Dec  1962       0.00\n"
                                   "  1   Jan  1963       1.25\n"
                                   "  2   Feb  1963 %12345678 \n"
                                   "  3   Mar  1963   no data yet\n"
                                   " \n"
                                   "ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT "));
}

// At 400 months the table is full. Month 401 is still listed, but picking it gets its own message,
// while month 400 can still be changed.
TEST(SeriesEditor, FullSeriesRefusesAnAppendAndAHugeNumberQuits) {
  TempDir dir;
  // 99999 is past the whole-number range and reads as out of range: it quits.
  TestSession s("1\r401\r400\r1000\r99999\r");
  fillSeries(s.state, 400);
  editSeries(s.state);
  EXPECT_NE(s.screen().find("400   Apr  1996     400.25\n"
                            "401   May  1996   no data yet\n"),
            std::string::npos);
  EXPECT_NE(s.screen().find("ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT 401\n"
                            "NO ROOM FOR ANOTHER MONTH: THE FILE HOLDS 400 MONTHS.\n"
                            "ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT 400\n"),
            std::string::npos);
  EXPECT_TRUE(s.screen().ends_with("ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT 99999\n"));
  EXPECT_EQ(s.state.table.count(kSP500), 400);
  EXPECT_EQ(dir.read("SP500"), fixtureFile(399) + "  1000.00\r\n");
}

}  // namespace
}  // namespace oxby

namespace oxby {
namespace {

// When the keyboard input ends inside the editor, the changes already accepted are
// written as quitting would write them; a series only looked at is left alone.
TEST(SeriesEditor, EndOfInputKeepsAcceptedChanges) {
  // The file is checked after the exception has left the editor, so the save must happen on the
  // way out. Picking an observation is enough to cause it, even with no value typed.
  struct Case {
    const char* keys;
    bool written;
    std::string file;
  };
  const Case cases[] = {
      {"2\r301\r412.5\r", true, fixtureFile(300) + "   412.50\r\n"},  // after an append
      {"2\r300\r", true, fixtureFile(300)},                          // picked, no value yet
      {"2\r", false, ""},                                             // only looked at
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestSession s(c.keys);
    fillSeries(s.state, 300);
    EXPECT_THROW(editSeries(s.state), ProgramExit) << c.keys;
    EXPECT_EQ(std::filesystem::exists("PRIME"), c.written) << c.keys;
    if (c.written) {
      EXPECT_EQ(dir.read("PRIME"), c.file) << c.keys;
    }
  }
}

}  // namespace
}  // namespace oxby
