/*
 * Checks the text of the allocation report, character for character, on the two places it can go:
 * the screen and the report channel. One table of cases holds the inputs and a single marked list
 * of lines, and two helpers turn that list into the text expected on each side, so both tests
 * share the same figures. The first test prints with only the screen in use and answers the
 * closing prompt; the second turns the copy on, prints the same inputs and compares the screen and
 * the written file.
 */
#include "allocation/allocation_report.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/allocation_fixtures.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::referenceInputs;

using testing::TempDir;
using testing::TestSession;

// A report as lines; "S|" marks a line that only the screen gets, "C|" one that only
// the report channel gets.
std::string screenText(const std::vector<std::string>& lines) {
  // The screen text opens with a form feed and a line end; the copy has no counterpart, so the two
  // texts differ from the first character.
  std::string text = "\f\n";
  for (const std::string& line : lines) {
    // rfind with position 0 can match only at the start, so this is a prefix test, and a "C|"
    // further along a line would be kept as text.
    if (line.rfind("C|", 0) == 0) continue;
    // The two-character mark is cut off and the rest kept: "S| " becomes a line holding one space,
    // not an empty line.
    text += (line.rfind("S|", 0) == 0 ? line.substr(2) : line) + "\n";
  }
  return text;
}

// The mirror of screenText: it drops the "S|" lines, strips the "C|" mark and ends lines with a
// carriage return and line feed. For the three lines " ", "C| ", "x" the copy has two blank lines
// before x and the screen has one.
std::string copyText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    if (line.rfind("S|", 0) == 0) continue;
    text += (line.rfind("C|", 0) == 0 ? line.substr(2) : line) + "\r\n";
  }
  return text;
}

const std::string kHeading = "                   ASSET ALLOCATION";

// Weights, returns and standard deviations below were worked out separately (see the
// search tests) and rounded to the report's one decimal by hand.
struct ReportCase {
  const char* name;
  // The returns vary from case to case while the standard deviations stay at the fixture's values,
  // which is why every yield block ends in 9.4, 8.0 and 1.0.
  AllocationInputs inputs;
  // Lines carry no line ends, since those differ between screen and copy. An unmarked line is
  // expected on both.
  std::vector<std::string> lines;
};

// Each row leads the report down another path: three assets, two assets, one asset or all cash,
// with the aggressive part either printed or replaced by the "same as above" line. To check a row
// by hand, weight the returns: with 3 and 2 %, 36 % stocks and 64 % bonds give 1.08 + 1.28 = 2.36,
// shown as 2.4. The four three-asset rows share the conservative weights 1, 3 and 96 % although
// their returns differ, because that mix is chosen by risk alone.
std::vector<ReportCase> reportCases() {
  // Spacing inside the strings counts, as the comparison is exact. The aggressive lines for two
  // assets put the percent sign straight after the number (" 50.0%"), unlike the other weight
  // lines (" 64.0 %"). The single asset and all cash rows end in "S| ", so there the copy stops
  // without a closing blank line.
  return {
      {"constant data set: three assets, aggressive above conservative",
       referenceInputs(20.6863174f, 16.9615269f, 5.84211588f),
       {kHeading, " ",
        "Stocks should yield  20.7 % per year with std. dev. of  9.4 %.",
        "Bonds should yield  17.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield   5.8 % per year with std. dev. of  1.0 %.", " ",
        "     Conservative portfolio", " ",
        "  1.0 % S&P 500 STOCKS",
        "  3.0 % 30 YEAR TREASURY BONDS",
        " 96.0 % 3 MONTH TREASURY BILLS",
        "Expected return is  6.3 % per year.",
        "Expected standard deviation is  1.0 % per year.", " ", "C| ",
        "     Aggressive portfolio", " ",
        " 53.0 % S&P 500 STOCKS",
        " 46.0 % 30 YEAR TREASURY BONDS",
        "  1.0 % 3 MONTH TREASURY BILLS",
        "Expected return is 18.8 % per year.",
        "Expected standard deviation is  7.3 % per year.", " "}},
      {"trend data set: the aggressive walk runs to its end",
       referenceInputs(8.74100494f, 11.395854f, 6.4234066f),
       {kHeading, " ",
        "Stocks should yield   8.7 % per year with std. dev. of  9.4 %.",
        "Bonds should yield  11.4 % per year with std. dev. of  8.0 %.",
        "T Bills should yield   6.4 % per year with std. dev. of  1.0 %.", " ",
        "     Conservative portfolio", " ",
        "  1.0 % S&P 500 STOCKS",
        "  3.0 % 30 YEAR TREASURY BONDS",
        " 96.0 % 3 MONTH TREASURY BILLS",
        "Expected return is  6.6 % per year.",
        "Expected standard deviation is  1.0 % per year.", " ", "C| ",
        "     Aggressive portfolio", " ",
        "  0.0 % S&P 500 STOCKS",
        " 73.3 % 30 YEAR TREASURY BONDS",
        " 26.7 % 3 MONTH TREASURY BILLS",
        "Expected return is 10.1 % per year.",
        "Expected standard deviation is  5.8 % per year.", " "}},
      {"three assets, target equal to the conservative return",
       referenceInputs(5, 5, 5),
       {kHeading, " ",
        "Stocks should yield   5.0 % per year with std. dev. of  9.4 %.",
        "Bonds should yield   5.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield   5.0 % per year with std. dev. of  1.0 %.", " ",
        "     Conservative portfolio", " ",
        "  1.0 % S&P 500 STOCKS",
        "  3.0 % 30 YEAR TREASURY BONDS",
        " 96.0 % 3 MONTH TREASURY BILLS",
        "Expected return is  5.0 % per year.",
        "Expected standard deviation is  1.0 % per year.", " ", "C| ",
        "Aggressive portfolio is the same as above.", " "}},
      {"two assets, middle asset listed first",
       referenceInputs(3, 2, 0),
       {kHeading, " ",
        "Stocks should yield   3.0 % per year with std. dev. of  9.4 %.",
        "Bonds should yield   2.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield   0.0 % per year with std. dev. of  1.0 %.", " ",
        "     Conservative portfolio", " ",
        " 64.0 % 30 YEAR TREASURY BONDS",
        " 36.0 % S&P 500 STOCKS",
        "Expected return is  2.4 % per year.",
        "Expected standard deviation is  7.2 % per year.", " ", "C| ",
        "     Aggressive portfolio", " ",
        " 50.0% 30 YEAR TREASURY BONDS",
        " 50.0% S&P 500 STOCKS",
        "Expected return is  2.5 % per year.",
        "Expected standard deviation is  7.3 % per year.", " "}},
      {"two assets, target equal to the conservative return",
       referenceInputs(5, 5, -1),
       {kHeading, " ",
        "Stocks should yield   5.0 % per year with std. dev. of  9.4 %.",
        "Bonds should yield   5.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield  -1.0 % per year with std. dev. of  1.0 %.", " ",
        "     Conservative portfolio", " ",
        " 64.0 % 30 YEAR TREASURY BONDS",
        " 36.0 % S&P 500 STOCKS",
        "Expected return is  5.0 % per year.",
        "Expected standard deviation is  7.2 % per year.", " ", "C| ",
        "Aggressive portfolio is the same as above.", " "}},
      {"single asset",
       referenceInputs(3, 0, -1),
       {kHeading, " ",
        "Stocks should yield   3.0 % per year with std. dev. of  9.4 %.",
        "Bonds should yield   0.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield  -1.0 % per year with std. dev. of  1.0 %.", " ",
        "The Conservative and Aggressive portfolios are identical now.",
        "Hold 100% S&P 500 STOCKS", " ",
        "Expected return is  3.0 % per year.",
        "Expected standard deviation is  9.4 % per year.", "S| "}},
      // A what-if month can make a return not a number: the report still completes,
      // and the fields that cannot show a number say so.
      {"stocks return not a number",
       referenceInputs(std::numeric_limits<float>::quiet_NaN(), 5, 4),
       {kHeading, " ",
        "Stocks should yield %NAN  % per year with std. dev. of  9.4 %.",
        "Bonds should yield   5.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield   4.0 % per year with std. dev. of  1.0 %.", " ",
        "     Conservative portfolio", " ",
        "  1.0 % S&P 500 STOCKS",
        "  3.0 % 30 YEAR TREASURY BONDS",
        " 96.0 % 3 MONTH TREASURY BILLS",
        "Expected return is %NAN  % per year.",
        "Expected standard deviation is  1.0 % per year.", " ", "C| ",
        "     Aggressive portfolio", " ",
        " 50.0 % S&P 500 STOCKS",
        " 50.0 % 30 YEAR TREASURY BONDS",
        "  0.0 % 3 MONTH TREASURY BILLS",
        "Expected return is %NAN  % per year.",
        "Expected standard deviation is  7.3 % per year.", " "}},
      {"all cash",
       referenceInputs(0, -1, -2),
       {kHeading, " ",
        "Stocks should yield   0.0 % per year with std. dev. of  9.4 %.",
        "Bonds should yield  -1.0 % per year with std. dev. of  8.0 %.",
        "T Bills should yield  -2.0 % per year with std. dev. of  1.0 %.", " ",
        "The Conservative and Aggressive portfolios are both 100% cash.",
        "The best yield available is below zero.  Hold cash.", "S| "}},
  };
}

// The copy is left off here, so the report ends with a prompt that waits for Enter.
TEST(AllocationReport, ScreenOnlyEndsWithThePause) {
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    // Keys typed before Enter must not upset the pause: "42" is echoed after the prompt, and the
    // carriage return ends the wait and shows as a line end.
    TestSession s("42\r");
    printAllocationReport(s.state, c.inputs);
    EXPECT_EQ(s.screen(), screenText(c.lines) + "Press Enter to return to menu.42\n");
    // The screen alone would not show a key left unread, which the next prompt in a real session
    // would then pick up.
    EXPECT_TRUE(s.terminal.allKeysUsed());
  }
}

// No keys are supplied, and the expected screen stops at the report's last line, so a prompt
// printed while the copy is on would fail the comparison.
TEST(AllocationReport, CopyGetsItsOwnBlankLinesAndThereIsNoPause) {
  for (const ReportCase& c : reportCases()) {
    SCOPED_TRACE(c.name);
    // Declared before the session so that it is destroyed after it: the folder outlives the
    // channels that write into it.
    TempDir dir;
    TestSession s;
    // The channel is opened before the copy is switched on, so the report has somewhere to write
    // from its first line.
    s.channels.openChannel(ChannelTable::kReportChannel, "report.txt", ChannelMode::Output);
    s.state.output.copyOn = true;
    printAllocationReport(s.state, c.inputs);
    // Closing comes before the file is read back, so that no text is still held in the channel
    // when the comparison is made.
    s.channels.closeChannel(ChannelTable::kReportChannel);
    EXPECT_EQ(s.screen(), screenText(c.lines));
    EXPECT_EQ(dir.read("report.txt"), copyText(c.lines));
  }
}

}  // namespace
}  // namespace oxby
