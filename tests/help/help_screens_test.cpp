/*
 * Drives the help menu and its eight pages with scripted keys and compares the recorded screen
 * text with literal copies kept here. A form feed opens each screen in the transcript, so the
 * helpers cut it there and then into lines, which lets the tests look at the menu, a page and the
 * returning menu separately. The key strings must match the number of pauses exactly: a page takes
 * one Enter per screen, and a closing 9 leaves the help. The page tables are indexed by page
 * number, with an empty entry at 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "help/help_screens.h"
#include "model/maker.h"
#include "output/output_destination.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// A screen opens with a form feed on a line of its own, and its blank lines hold one space; both
// count in the exact comparisons below.
const std::string kMenu =
    "\f\n"
    "          HELP MENU\n"
    " \n"
    "1) INTRODUCTION\n"
    "2) ADDING DATA\n"
    "3) GETTING A FORECAST\n"
    "4) THE ECONOMETRIC MODELS\n"
    "5) ABOUT ASSET ALLOCATION\n"
    "6) HOW TO EDIT DATA FILES\n"
    "7) ADJUST FILE TO NEW BASELINE\n"
    "8) HOW TO PLAY WHAT IF GAMES\n"
    "9) RETURN TO MAIN MENU\n"
    " \n";
// No newline here: the answer is echoed on the same line, so the tests append the answer and "\n"
// themselves.
const std::string kPrompt = "Please Choose (1 to 9) ";
const std::string kPause = "Press Enter to continue.";

// Entry 0 is empty so that a menu choice indexes its heading directly. The leading blanks belong
// to the heading, as whole lines are compared.
const std::string kHeadings[9] = {
    "",
    "     Introduction to OXBY's capabilities",
    "              ADDING DATA",
    "        GETTING A FORECAST",
    "         THE ECONOMETRIC MODELS",
    "          ABOUT ASSET ALLOCATION",
    "           EDITING DATA FILES",
    "          ADJUST FILE TO NEW BASELINE",
    "          HOW TO PLAY WHAT IF GAMES",
};

// Lines of every page screen, from its heading (or first line) to its closing blank.
const std::vector<int> kScreenLines[9] = {{}, {17}, {18, 10}, {15}, {16}, {21}, {14}, {15}, {13}};

// Each piece keeps its form feed and runs up to the next one, or to the end for the last; text
// before the first form feed is dropped. For "\fA\fB" the result is "\fA" and "\fB".
std::vector<std::string> splitScreens(const std::string& transcript) {
  std::vector<std::string> screens;
  std::size_t pos = 0;
  while ((pos = transcript.find('\f', pos)) != std::string::npos) {
    // After the last screen this is npos; `pos` takes it over and the next find fails, which ends
    // the loop.
    const std::size_t next = transcript.find('\f', pos + 1);
    screens.push_back(transcript.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    pos = next;
  }
  return screens;
}

// A newline ends a line and does not start another: "a\n" gives one line and "a\nb" two. The
// unfinished piece at the end is kept, since a prompt may stand there without a newline.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t leadingBlanks(const std::string& line) {
  const std::size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

// The whole transcript is compared, so anything drawn after the 9 would fail here too.
TEST(HelpMenu, DrawsTheMenuAndLeavesOnNine) {
  TestSession s("9\r");
  showHelp(s.state);
  EXPECT_EQ(s.screen(), kMenu + kPrompt + "9\n");
}

TEST(HelpMenu, ChoicesRoundToTheEvenNeighbour) {
  struct Case {
    std::string answer;
    int page;  // 0: the prompt is asked again on the same screen; 9: the help is left
  };
  // 8.5 and 8.6 fall on either side of the way out: the first rounds to page 8, the second to 9.
  // Answers above 9 leave the help just as 9 does, whereas zero, negative, empty and non-numeric
  // ones are asked again.
  const Case cases[] = {
      {"8.5", 8}, {"8.6", 9}, {"0.5", 0}, {"1.5", 2}, {"2.5", 2}, {"3.5", 4}, {"", 0},
      {"0", 0},   {"-3", 0},  {"abc", 0}, {"10", 9},  {"99", 9},  {"1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer \"" + c.answer + "\"");
    if (c.page == 9) {
      // No further keys are supplied, so the help has to return on this answer alone.
      TestSession s(c.answer + "\r");
      showHelp(s.state);
      EXPECT_EQ(s.screen(), kMenu + kPrompt + c.answer + "\n");
    } else if (c.page == 0) {
      TestSession s(c.answer + "\r9\r");
      showHelp(s.state);
      // The menu text appears once and the prompt twice: a refused answer does not redraw the
      // screen.
      EXPECT_EQ(s.screen(), kMenu + kPrompt + c.answer + "\n" + kPrompt + "9\n");
    } else {
      // Two Enters follow the choice because page 2 has two screens. On a page with one screen the
      // second Enter becomes an empty answer at the menu, which asks again and then takes the 9.
      TestSession s(c.answer + "\r\r\r9\r");
      showHelp(s.state);
      const std::vector<std::string> screens = splitScreens(s.screen());
      // At least the menu, one page screen and the menu again; page 2 makes it four.
      ASSERT_GE(screens.size(), 3u);
      EXPECT_EQ(splitLines(screens[1]).at(1), kHeadings[c.page]);
    }
  }
}

// Checks the layout of the pages: number of screens and lines, width, indents and closing blank.
// The wording is compared separately in EveryPageReadsExactlyAsWritten.
TEST(HelpPages, EveryPageIsReachableAndFitsTheScreen) {
  for (int page = 1; page <= 8; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::vector<int>& counts = kScreenLines[page];
    // One Enter for each expected screen: page 2 is driven by "2\r\r\r9\r", the first Enter
    // confirming the choice and the other two passing the pauses.
    TestSession s(std::to_string(page) + "\r" + std::string(counts.size(), '\r') + "9\r");
    showHelp(s.state);
    EXPECT_TRUE(s.terminal.allKeysUsed());

    const std::vector<std::string> screens = splitScreens(s.screen());
    // The page screens plus the menu before and after them. This count is what catches a page with
    // too few pauses: its spare Enter would pass unnoticed as an empty answer at the menu.
    ASSERT_EQ(screens.size(), counts.size() + 2);
    EXPECT_EQ(screens.front(), kMenu + kPrompt + std::to_string(page) + "\n");
    // After a page the help menu comes back, freshly drawn.
    EXPECT_EQ(screens.back(), kMenu + kPrompt + "9\n");

    for (std::size_t k = 0; k < counts.size(); ++k) {
      // Screen 0 is the first menu, hence the k + 1.
      std::vector<std::string> lines = splitLines(screens[k + 1]);
      // Must come before the slice below, which takes off the first and last line and needs both
      // to exist.
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines.front(), "\f");
      EXPECT_EQ(lines.back(), kPause);
      // What remains is the page text with its closing blank line, the same span that kScreenLines
      // counts.
      const std::vector<std::string> text(lines.begin() + 1, lines.end() - 1);
      EXPECT_EQ(static_cast<int>(text.size()), counts[k]);
      // The clearing line, the text and the prompt on a 25-row screen.
      EXPECT_LE(text.size() + 2, 25u);

      // The heading and the blank under it stand on the first screen of a page; a continuation
      // screen starts straight with its body.
      std::size_t first = 0;
      if (k == 0) {
        EXPECT_EQ(text.at(0), kHeadings[page]);
        EXPECT_EQ(text.at(1), " ");
        first = 2;
      }
      EXPECT_EQ(leadingBlanks(text.at(first)), 5u) << "a page body opens a paragraph";
      EXPECT_EQ(text.back(), " ");
      // Stops before the closing blank line, which would fail the trailing-blank check. A blank
      // line inside the body fails it as well, so paragraphs are marked by their indent and not by
      // spacing.
      for (std::size_t i = first; i + 1 < text.size(); ++i) {
        const std::string& line = text[i];
        EXPECT_LE(line.size(), 58u) << line;
        EXPECT_NE(line.back(), ' ') << line;
        const std::size_t blanks = leadingBlanks(line);
        // Body lines start at the margin or, to open a paragraph, after 5 blanks. The 10-blank
        // indent is allowed on page 1 alone, for the address lines.
        EXPECT_TRUE(blanks == 0 || blanks == 5 || (page == 1 && blanks == 10)) << line;
      }
    }
  }
}

// Every page whole, line by line as the user reads it (each screen follows its
// clearing line and ends before its pause prompt): a change of one character
// anywhere in a page fails here.
const std::vector<std::vector<std::string>> kPageScreens[9] = {
    {},
    // 1
    {
        {
            "     Introduction to OXBY's capabilities",
            " ",
            "     OXBY forecasts the stock market, interest rates and",
            "inflation from eight economic series that you enter",
            "every month.",
            "     The econometric models were fitted on the data of",
            "1963 to 1989. Like every forecast, theirs carry no",
            "guarantee: use them as one guide among several.",
            "     From the predictions, the asset allocation routine",
            "derives two portfolios of stocks, bonds and treasury",
            "bills: a conservative one and an aggressive one.",
            "     If you have questions or suggestions, please write",
            "to us at:",
            "          OXBY Software",
            "          100 Example Street",
            "          Springfield, ST 00000",
            " ",
        },
    },
    // 2
    {
        {
            "              ADDING DATA",
            " ",
            "     Enter new data each month with choice 1 of the main",
            "menu. It shows the most recent entries of every file and",
            "then asks for the eight new values. Enter the treasury",
            "bill rate as the discount rate, not as the coupon-",
            "equivalent yield.",
            "     The best time to enter data is the first week of the",
            "month. Consumer prices and unemployment are published",
            "two months later than the other series, so in July you",
            "enter the market values of early July together with",
            "the consumer prices and unemployment of May. The program",
            "keeps these two series two months behind the others.",
            "     A weekly financial newspaper carries all the values",
            "you need: the S&P 500 close, its dividend yield and P/E",
            "ratio, the prime rate, the treasury bill and bond rates,",
            "the consumer price index and the unemployment rate.",
            " ",
        },
        {
            "     Take care to enter the right numbers: wrong data",
            "give wrong forecasts. Check each value before you press",
            "Enter, and correct a mistake with choice 4.",
            "     Now and then an index is moved to a new base year.",
            "When consumer prices were rebased from 1967 to 1982, the",
            "values fell from about 300 to about 100. The old data in",
            "the file must then be adjusted to the new base with",
            "choice 6 of the main menu before new values are added;",
            "otherwise the models would read the drop as a collapse.",
            " ",
        },
    },
    // 3
    {
        {
            "        GETTING A FORECAST",
            " ",
            "     Choice 2 of the main menu runs the econometric",
            "models on the most recent data in the files. They",
            "predict the S&P 500 index, the bond and bill rates and",
            "consumer prices three, six and twelve months ahead. The",
            "asset allocation routine then computes the conservative",
            "and the aggressive portfolio from these predictions.",
            "     The results are shown on the screen and copied to",
            "the printer, device or file you chose at start-up.",
            "Choice 9 changes that choice at any time.",
            "     Choice 5 gives historical forecasts: the models run",
            "as of an earlier month, so you can compare their",
            "predictions with what really happened.",
            " ",
        },
    },
    // 4
    {
        {
            "         THE ECONOMETRIC MODELS",
            " ",
            "     The models were optimized over the 25 years from",
            "1963 to 1989 by stagewise multiple linear regression. A",
            "variable enters an equation only when an F test shows",
            "it significant with 99% confidence. The one-year model",
            "of the stock index has a correlation coefficient of",
            "R=.80.",
            "     The values you enter are transformed into further",
            "predictors: the yield curve (the bill rate over the",
            "bond rate), dividends against bill yields, the P/E",
            "ratio against the earnings of bonds, and moving",
            "averages over periods of up to 4 years.",
            "     Remember that past performance is no guarantee of",
            "future results.",
            " ",
        },
    },
    // 5
    {
        {
            "          ABOUT ASSET ALLOCATION",
            " ",
            "     Asset allocation seeks a good return with the least",
            "risk necessary to earn it. The best mixes of assets lie",
            "on the efficient frontier: no other mix gives a higher",
            "return for the same risk.",
            "     Suppose the expected returns are 15% for stocks,",
            "10% for bonds and 5% for treasury bills. Stocks promise",
            "the most but also swing the most; bills promise the",
            "least but hardly swing at all.",
            "     The conservative portfolio carries the least risk",
            "of any mix of the three assets; it is always over 90%",
            "bills. The aggressive portfolio reaches a return at",
            "least halfway between the two highest yields, at a",
            "higher risk.",
            "     More aggressive still would be to hold 100% of the",
            "highest-yielding asset, or to borrow and buy more of",
            "it (leverage), at a risk far above either portfolio.",
            "     Choose between the two portfolios according to",
            "your own tolerance for risk.",
            " ",
        },
    },
    // 6
    {
        {
            "           EDITING DATA FILES",
            " ",
            "     Choice 4 of the main menu edits the data files.",
            "Choose a file, and the editor lists its most recent",
            "entries. You can then change one entry at a time by",
            "giving its number and the new value; the list is shown",
            "again after each change.",
            "     Only the last entry of a file may be deleted: enter",
            "zero as its new value. The file is updated on the disk",
            "when you quit the editor.",
            "     To rescale a whole file, for instance when an index",
            "moves to a new base year, use the baseline routine of",
            "choice 6 instead (see help topic 7).",
            " ",
        },
    },
    // 7
    {
        {
            "          ADJUST FILE TO NEW BASELINE",
            " ",
            "     Only two files can have sharp breaks of scale: the",
            "consumer price index and the S&P 500 index. The other",
            "files hold percentages or a ratio, which keep their",
            "scale.",
            "     When an index moves to a new base, the new values",
            "no longer match the old ones in the file. Choice 6 of",
            "the main menu asks you for an old number and its",
            "equivalent on the new base, for instance a consumer",
            "price index of about 300 on the old base and 100 on the",
            "new one. It then changes the whole file to the new",
            "base, so old and new values can be compared again.",
            "     Adjust the file before you enter the first new value.",
            " ",
        },
    },
    // 8
    {
        {
            "          HOW TO PLAY WHAT IF GAMES",
            " ",
            "     Choice 3 of the main menu answers questions such",
            "as: what if the prime rate rises by one point, or the",
            "market rallies by 10%? The data files are not changed.",
            "     You add one or more months of values for all eight",
            "series, as you would with new data, and the models",
            "give their predictions for the months you made up.",
            "Pressing Enter at a value re-uses last month's value,",
            "so you need to type only the numbers you want to change.",
            "     When the game is over, your data are just as they",
            "were before.",
            " ",
        },
    },
};

// Builds the complete expected transcript from kPageScreens and compares it in one piece, so a
// stray character between screens fails as well as one inside a page.
TEST(HelpPages, EveryPageReadsExactlyAsWritten) {
  for (int page = 1; page <= 8; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    // The number of screens listed here also sets the number of Enters sent below; a page that
    // gains a screen needs a new inner list here and a new count in kScreenLines.
    const std::vector<std::vector<std::string>>& screens = kPageScreens[page];
    std::string expected = kMenu + kPrompt + std::to_string(page) + "\n";
    for (const std::vector<std::string>& screen : screens) {
      expected += "\f\n";
      for (const std::string& line : screen) expected += line + "\n";
      expected += kPause + "\n";
    }
    // Once the last pause is passed the menu is drawn afresh, and the 9 is answered there.
    expected += kMenu + kPrompt + "9\n";
    TestSession s(std::to_string(page) + "\r" + std::string(screens.size(), '\r') + "9\r");
    showHelp(s.state);
    EXPECT_EQ(s.screen(), expected);
  }
}

// The expected lines come from the maker constants, while kPageScreens spells the same lines out.
// Changing the constants therefore means changing the page and that literal text together.
TEST(HelpPages, IntroductionEndsWithTheMakersAddress) {
  TestSession s("1\r\r9\r");
  showHelp(s.state);
  const std::string indent(10, ' ');
  const std::string address = indent + std::string(kMakerName) + "\n" + indent + std::string(kMakerStreet) + "\n" +
                              indent + std::string(kMakerCity) + "\n \n" + kPause + "\n";
  // The blank line and the pause prompt are part of the searched text, which pins the address to
  // the end of the page.
  EXPECT_NE(s.screen().find(address), std::string::npos);
}

TEST(HelpPages, AddingDataWaitsForEnterOnBothScreens) {
  // The first Enter only turns to the second screen, so the 9 is taken by its pause
  // and the help is still waiting at its menu when the keys run out.
  TestSession s("2\r\r9\r");
  // ProgramExit is thrown when a prompt wants a key and the script has none left.
  EXPECT_THROW(showHelp(s.state), ProgramExit);
  // The menu, both page screens and the menu again: the fourth screen shows that the 9 was spent
  // on the second pause and did not leave the help.
  EXPECT_EQ(splitScreens(s.screen()).size(), 4u);
}

// Goes through all eight pages with copying to a report file switched on, and expects the file to
// stay empty.
TEST(HelpPages, NothingReachesTheReportChannel) {
  TempDir dir;
  // The first two answers, 6 and the file name, belong to chooseOutputDestination; the rest is for
  // the help. Each page number is followed by one Enter per screen, so page 2 has two.
  TestSession s("6\rreport.txt\r1\r\r2\r\r\r3\r\r4\r\r5\r\r6\r\r7\r\r8\r\r9\r");
  chooseOutputDestination(s.state);
  // Without this check an empty report would prove nothing, as copying might never have been on.
  ASSERT_TRUE(s.state.output.copyOn);
  showHelp(s.state);
  // Confirms that the walk reached its final 9, and so that all the pages were shown.
  EXPECT_TRUE(s.terminal.allKeysUsed());
  // The channels are closed before the file is read, so that output still waiting in one could not
  // be missed.
  s.channels.closeAllChannels();
  EXPECT_EQ(dir.read("report.txt"), "");
}

}  // namespace
}  // namespace oxby
